from gate.kit import Fixture, attacks, call, plain

PARAMS = ("fakten", "startknoten", "relationskette")

CALLS = [
    plain("two-steps", [("a", "p", "b"), ("b", "q", "c")], "a", ["p", "q"]),
    plain("no-match", [("a", "p", "b")], "a", ["q", "p"]),
    plain("empty-chain", None, "a", []),
    plain("duplicate-paths", [("a", "r", "b"), ("a", "r", "b"), ("b", "r", "a")], "a", "rrr"),
    plain("unhashable-intermediate", [["a", "r", ["x"]], [["x"], "s", "b"]], "a", ["r", "s"]),
    call("generator-facts", lambda: Fixture((f for f in [("a", "r", "b"), ("b", "r", "c")]), "a", ["r", "r"])),
    call("iterator-chain", lambda: Fixture([("a", "r", "b")], "a", iter(["r", "x", "y"]))),
    plain("chain-not-iterable", [], "a", 5),
    plain("facts-not-iterable", 5, "a", ["r"]),
    plain("fact-not-subscriptable", [5], "a", ["r"]),
    plain("fact-too-short", [("a",)], "a", ["r"]),
    plain("fact-without-object", [["a", "r"]], "a", ["r"]),
    plain("unhashable-result", [("a", "r", [1])], "a", ["r"]),
    plain("unhashable-start", [], [1], []),
    plain("unorderable-result", [("a", "r", 1), ("a", "r", "x")], "a", ["r"]),
    plain("one-plain-node", [("a", "r", 5), ("b", "r", 6)], "a", ("r",)),
    plain("chain-as-tuple", [("a", "p", "b"), ("b", "q", "c"), ("b", "q", "d")], "a", ("p", "q")),
]


def facts_as_sequences(s):
    fakten = [s.seq(s.vs("a", "r", "b"), "f1"), s.seq(s.vs("b", "r", "c"), "f2"),
              s.seq(s.vs("a", "r", "c"), "f3"), s.seq(s.vs("c", "r", "a"), "f4")]
    chain = s.seq(s.vs("r", "r"), "chain")
    return Fixture(fakten, s.v("a"), chain, targets={
        "fakten": (fakten, lambda: [s.seq(s.vs("a", "r", "z"), "new"), s.seq(s.vs("z", "r", "y"), "new2")]),
        "chain": (chain, lambda: s.vs("r", "s")),
    })


def tuples_with_some_hostile_items(s):
    # Plain tuples and strs that the tool may read without running code,
    # mixed with values that run code in the middle of the scan.
    fakten = [("a", "r", "b"), (s.v("a"), "r", s.v("c")), ("b", "r", 4), ("c", s.v("r"), s.v(5)),
              (s.v("b"), "r", 6)]
    chain = ["r", "r"]
    return Fixture(fakten, "a", chain, targets={
        "fakten": (fakten, lambda: [("a", "r", s.v("z")), (s.v("z"), "r", "y")]),
        "chain": (chain, lambda: ["r", "x"]),
    })


HOSTILE = (
    attacks("seqs", facts_as_sequences, {"eq": (1, 2, 5), "getitem": (1, 2, 5), "iter": (1,), "next": (1, 2), "hash": (1, 2), "lt": (1,)})
    + attacks("tuples", tuples_with_some_hostile_items, {"eq": (1, 2, 4), "hash": (1,), "lt": (1,), "gt": (1,)})
)
