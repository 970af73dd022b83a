from gate.kit import Fixture, attacks, call, plain

PARAMS = ("pairs", "a", "b", "c")

CALLS = [
    plain("found", [(1, 2), (3, 4)], 1, 2, 3),
    plain("partner-before-known-pair", [(3, 4), (1, 2)], 1, 2, 3),
    plain("no-known-pair", [(1, 5), (3, 4)], 1, 2, 3),
    plain("known-pair-but-no-partner", [(1, 2), (3, 4)], 1, 2, 9),
    plain("two-char-strs", ["ab", "cd"], "a", "b", "c"),
    call("one-shot-iterator", lambda: Fixture(iter([(3, 4), (1, 2), (3, 5)]), 1, 2, 3)),
    plain("empty", [], 1, 2, 3),
    plain("not-iterable", 5, 1, 2, 3),
    plain("item-not-iterable", [(1, 2), 5], 1, 2, 3),
    plain("item-with-no-value", [()], 1, 2, 3),
    plain("short-item-in-inner-scan", [(1, 2), (3, 4), (5,)], 1, 2, 7),
    plain("long-item", [(1, 2), (3, 4, 5)], 1, 2, 3),
]


def pairs_as_sequences(s):
    pairs = [s.seq(s.vs(3, 4), "p1"), s.seq(s.vs(1, 2), "p2"), s.seq(s.vs(5, 6), "p3"),
             s.seq(s.vs(7, 8), "p4")]
    return Fixture(pairs, s.v(1), s.v(2), s.v(7), targets={
        "pairs": (pairs, lambda: [s.seq(s.vs(1, 2), "new"), s.seq(s.vs(7, 9), "new2")]),
    })


def tuples_in_a_sequence(s):
    pairs = s.seq([(s.v(3), 4), (1, s.v(2)), (s.v(7), "x"), (1, 2)], "pairs")
    return Fixture(pairs, 1, 2, s.v(7), targets={
        "pairs": (pairs, lambda: [(s.v(1), 2), (7, s.v("y"))]),
    })


HOSTILE = (
    attacks("seqs", pairs_as_sequences, ["eq", "iter", "next"])
    + attacks("tuples", tuples_in_a_sequence, ["eq", "iter", "next"])
)
