from gate.kit import Fixture, attacks, call, plain

PARAMS = ("a", "b")

CALLS = [
    plain("duplicates", [1, 2, 2, 3, 1], [1]),
    plain("set", [3, 1, 2], {2}),
    plain("empty-b", [1, 2], []),
    plain("equal-numbers", [1, 1.0, True], [1]),
    plain("strs", "abca", "b"),
    plain("dict", [1, 2], {2: "x"}),
    plain("unhashable-against-list", [[1], [2]], [[1]]),
    call("one-shot-b", lambda: Fixture([1, 2], iter([2, 1]))),
    call("generator-a", lambda: Fixture((x for x in [1, 2, 3]), [2])),
    plain("empty-a", [], 5),
    plain("a-not-iterable", 5, [1]),
    plain("b-not-a-container", [1], 5),
    plain("unhashable-against-set", [[1]], {1}),
    plain("non-str-against-str", [1], "abc"),
]


def against(kind):
    def fixture(s):
        a = s.vs(1, 2, 3, 2, 4)
        known = s.vs(5, 2, 4)
        b = {"list": known, "set": set(known), "seq": s.seq(known, "b")}[kind]
        return Fixture(a, b, targets={
            "a": (a, lambda: s.vs(2, 7)),
            "b": (b, lambda: s.vs(1, 8)),
        })
    return fixture


def sequences(s):
    a = s.seq(s.vs(1, 2, 3), "a")
    b = s.seq(s.vs(3, 1), "b")
    return Fixture(a, b, targets={"a": (a, lambda: s.vs(3, 9)), "b": (b, lambda: s.vs(9))})


def filter_attacks():
    """Shared with freshtriples: the same filter under the same attacks."""
    return (
        attacks("list", against("list"), ["eq"], at=(1, 2, 4))
        + attacks("set", against("set"), ["eq", "hash"], at=(1, 3))
        + attacks("seq", against("seq"), ["eq", "iter", "next"], at=(1, 3))
        + attacks("seqs", sequences, ["iter", "next", "eq"], at=(1, 2))
    )


HOSTILE = filter_attacks()
