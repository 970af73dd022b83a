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


def plain_around_hostile(kind):
    # Plain ints, strs and tuples of them, which the filter may compare in
    # place, beside entries that run code in the middle of the scan.
    def fixture(s):
        a = [1, "b", ("t", 1), 4, s.v(5), 9, ("t", 2)]
        known = [7, s.v(4), "b", ("t", s.v(2)), 5, ("t", 1)]
        b = known if kind == "list" else tuple(known)
        targets = {"a": (a, lambda: [4, ("t", 2)])}
        if kind == "list":
            targets["b"] = (b, lambda: [s.v(9), ("t", 2)])
        return Fixture(a, b, targets=targets)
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
        + attacks("plain-list", plain_around_hostile("list"), ["eq"], at=(1, 2, 4, 6))
        + attacks("plain-tuple", plain_around_hostile("tuple"), ["eq"], at=(1, 3, 5))
    )


HOSTILE = filter_attacks()
