from gate.kit import Fixture, attacks, call, plain

PARAMS = ("a", "b")

CALLS = [
    plain("common", [1, 2, 2, 3], [2, 3, 4]),
    plain("empty", [], [1]),
    plain("disjoint", [1], [2]),
    plain("strs", "abc", "bcd"),
    plain("dicts", {1: 0, 2: 0}, {2: 0}),
    plain("equal-objects-same-size", [1], [1.0]),
    plain("equal-objects-smaller-a", [1.0], [1, 2]),
    call("one-iterator-twice", lambda: (lambda it: Fixture(it, it))(iter([1, 2]))),
    plain("unhashable-in-a", [[1]], [1]),
    plain("unhashable-in-b", [1], [[1]]),
    plain("a-not-iterable", 5, [1]),
    plain("b-not-iterable", [1], 5),
]


def lists(s):
    a = s.vs(1, 2, 3, 2)
    b = s.vs(2, 3, 4)
    return Fixture(a, b, targets={"a": (a, lambda: s.vs(4, 5)), "b": (b, lambda: s.vs(1, 6))})


def sequences(s):
    a = s.seq(s.vs(1, 2, 3), "a")
    b = s.seq(s.vs(3, 1), "b")
    return Fixture(a, b, targets={"a": (a, lambda: s.vs(3, 9)), "b": (b, lambda: s.vs(9))})


HOSTILE = (
    attacks("lists", lists, {"hash": (1, 2, 5), "eq": (1, 2)})
    + attacks("seqs", sequences, {"iter": (1, 2), "next": (1, 3), "hash": (1, 3)})
)
