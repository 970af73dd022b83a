from collections import Counter

from gate.kit import Fixture, attacks, call, cell_attacks, logged_counter, plain

PARAMS = ("eintraege",)

NAN = float("nan")


class Again:
    """Iterable again and again, with no length."""

    def __init__(self, items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


CALLS = [
    plain("single", [("v", 1)]),
    plain("support-from-lower-ranks", [("a", 2), ("b", 2), ("b", 1)]),
    plain("frequent-only-below", [("a", 3), ("b", 1), ("b", 1)]),
    plain("first-of-equal-counts", [("a", 2), ("b", 2)]),
    plain("equal-keys-counted-together", [(1, 5), (True, 1)]),
    plain("equal-ranks-of-two-types", [("a", 1), ("b", 1.0), ("b", 0)]),
    plain("tuple", (("a", 1, "x"), ("b", 1))),
    plain("empty", []),
    call("generator", lambda: Fixture((e for e in [("a", 1)]))),
    plain("nan-first-rank", [("a", NAN), ("b", 1)]),
    plain("unhashable-value", [([1], 1)]),
    plain("no-rank", [("a",)]),
    plain("not-subscriptable", [5]),
    plain("unorderable-ranks", [("a", 1), ("b", "x")]),
    plain("not-iterable", 5),
    call("no-length", lambda: Fixture(Again([("a", 1), ("b", 1)]))),
]


def entries_as_sequences(s):
    eintraege = [s.seq(s.vs("a", 2), "e1"), s.seq(s.vs("b", 2), "e2"), s.seq(s.vs("b", 1), "e3"),
                 s.seq(s.vs("c", 2), "e4")]
    return Fixture(eintraege, targets={
        "eintraege": (eintraege, lambda: [s.seq(s.vs("c", 3), "new"), s.seq(s.vs("d", 1), "new2")]),
    })


def tuples_in_a_sequence(s):
    eintraege = s.seq([(s.v("a"), 2), ("b", s.v(2)), (s.v("b"), 1), ("a", s.v(1))], "eintraege")
    return Fixture(eintraege, targets={
        "eintraege": (eintraege, lambda: [(s.v("z"), 2), ("y", s.v(5))]),
    })


def plain_entries(s):
    eintraege = [("a", 2), ("b", 2), ("b", 1), ("c", 2)]
    return Fixture(eintraege, targets={"eintraege": (eintraege, lambda: [("d", 3), ("d", 1)])})


HOSTILE = (
    # Counter is imported at every call: a replaced collections.Counter is used.
    attacks("counter", plain_entries, {"cget": (1, 2, 4), "cset": (1, 3)},
            patch=lambda s: {"collections:Counter": logged_counter(s)})
    + attacks("seqs", entries_as_sequences, ["getitem", "hash", "eq", "gt"], at=(1, 3))
    + attacks("tuples", tuples_in_a_sequence,
              {"iter": (1, 3), "next": (1, 3), "len": (1,), "hash": (1, 3), "eq": (1, 3), "gt": (1, 2)})
)


# wert_counter lives in the lambda's closure cell: caller code that empties or
# rebinds it is seen at the next read, by the lambda and by
# `stuetzen = wert_counter[gewinner_wert]`.
LAMBDA = "claimsettle.<locals>.<lambda>"
CELL_REBINDS = {
    "counter": lambda: Counter({"c": 7, "b": 1}),
    "dict": lambda: {"a": 1, "c": 0},
    "list": lambda: [1, 2],
    "none": lambda: None,
}
HOSTILE += (
    cell_attacks("counter", plain_entries, LAMBDA, {"cget": range(1, 5)}, CELL_REBINDS,
                 patch=lambda s: {"collections:Counter": logged_counter(s)})
    + cell_attacks("seqs", entries_as_sequences, LAMBDA,
                   {"getitem": range(12, 17), "hash": range(4, 10), "eq": range(1, 6)}, CELL_REBINDS)
    + cell_attacks("tuples", tuples_in_a_sequence, LAMBDA, {"hash": range(4, 10), "eq": range(1, 8)},
                   CELL_REBINDS)
)
