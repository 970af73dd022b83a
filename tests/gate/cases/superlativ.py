from gate.kit import Fixture, attacks, call, plain

PARAMS = ("liste", "modus")

NAN = float("nan")
PAIRS = [("a", 1), ("b", 3), ("c", 2), ("d", 3)]

CALLS = [
    plain("empty", [], "max"),
    plain("none", None, 5),
    plain("max", PAIRS, "max"),
    plain("min", PAIRS, "min"),
    plain("not-max", PAIRS, " max"),
    plain("nan-first", [("a", NAN), ("b", 1)], "max"),
    plain("not-iterable", 5, "max"),
    call("exhausted", lambda: Fixture(iter([]), "max")),
    plain("short-pair", [("a",)], "min"),
    plain("not-subscriptable", [5], "max"),
    plain("unorderable-max", [("a", 1), ("b", "x")], "max"),
    plain("unorderable-min", [("a", 1), ("b", "x")], "min"),
    plain("plain-strs", [("a", "kiwi"), ["b", "pear"], ("c", "apple"), ("d", "pear")], "max"),
    plain("plain-numbers", ((1, 2**60 + 1), (2, float(2**60)), (3, -1.5), (4, 2**60 + 1)), "min"),
    plain("plain-then-unorderable", [("a", 1), ("b", 2.5), ("c", "x")], "min"),
]


def pairs_in_a_sequence(modus):
    def fixture(s):
        liste = s.seq([s.seq(s.vs("a", 1), "p1"), s.seq(s.vs("b", 3), "p2"), s.seq(s.vs("c", 2), "p3")],
                      "liste")
        return Fixture(liste, s.v(modus), targets={
            "liste": (liste, lambda: [s.seq(s.vs("d", 9), "new"), s.seq(s.vs("e", 0), "new2")]),
        })
    return fixture


def tuples_in_a_list(s):
    liste = [("a", s.v(2)), ("b", s.v(1)), ("c", s.v(3)), ("d", s.v(1))]
    return Fixture(liste, "min", targets={
        "liste": (liste, lambda: [("x", s.v(0)), ("y", s.v(-1))]),
    })


def plain_then_hostile(s):
    # Plain pairs, which may be scanned in place, before a pair that runs
    # code: the builtin's own loop.
    liste = [("a", 2), ["b", 2.5], ("c", 1), ("d", s.v(3)), ("e", 1)]
    return Fixture(liste, "max", targets={
        "liste": (liste, lambda: [("x", 9), ("y", s.v(-1))]),
    })


HOSTILE = (
    attacks("max", pairs_in_a_sequence("max"), {"len": (1,), "eq": (1,), "iter": (1,), "next": (1, 2), "getitem": (1, 2), "gt": (1, 2)})
    + attacks("min", pairs_in_a_sequence("min"), {"eq": (1,), "lt": (1, 2)})
    + attacks("tuples", tuples_in_a_list, ["lt"], at=(1, 2, 3))
    + attacks("plain-first", plain_then_hostile, ["gt"], at=(1,))
)
