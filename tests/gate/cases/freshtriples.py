from gate.cases.setminus import filter_attacks
from gate.kit import Fixture, call, plain

PARAMS = ("neue_tripletts", "vorhandene_tripletts")

T1, T2 = ("a", "b", "c"), ("d", "e", "f")

CALLS = [
    plain("known", [T1, T2, T1], [T1]),
    plain("nothing-known", [T1, T2, T1], []),
    plain("tuple-not-in-lists", [T1], [list(T1)]),
    plain("list-triples", [list(T1), list(T2)], [list(T1)]),
    plain("set", [T1, T2], {T2}),
    plain("dict", [T1, T2], {T1: 1}),
    plain("substring", ["ab", "x"], "abc"),
    call("one-shot-known", lambda: Fixture([1, 2], iter([2, 1]))),
    call("generator-new", lambda: Fixture((t for t in [T1, T2]), [T2])),
    plain("empty-new", [], 5),
    plain("new-not-iterable", 5, [T1]),
    plain("known-not-a-container", [T1], 5),
    plain("unhashable-against-set", [list(T1)], {T1}),
    plain("non-str-against-str", [1], "abc"),
    plain("plain-triples-in-a-tuple", [T1, T2, ("a", "b"), (1, 2.0, "c")], (("a", "b", "c", "d"), (1, 2, "c"), T1)),
    plain("plain-against-protocol", [T1, 1, "x", (1, True)], [1.0, ("a", "b", "c", 0), (1, 1), "x"]),
]

HOSTILE = filter_attacks()
