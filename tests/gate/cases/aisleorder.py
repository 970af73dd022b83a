from gate.kit import Fixture, attacks, boom_value, call, plain

PARAMS = ("items", "kategorie_reihenfolge")

ITEMS = [("milk", "dairy"), ("bread", "bakery"), ("cheese", "dairy"), ("soap", "household")]


class NoLength:
    """An order that finds nothing and has no length."""

    def index(self, kategorie):
        raise ValueError("absent")


class Unorderable:
    """An order whose positions cannot be compared with one another."""

    def index(self, kategorie):
        return 1 if kategorie == "a" else "x"


CALLS = [
    plain("example", ITEMS, ["bakery", "dairy"]),
    plain("empty-items", [], None),
    plain("empty-order", ITEMS, []),
    plain("listed-twice", ITEMS, ["dairy", "bakery", "dairy"]),
    plain("two-char-strs", ["ab", "cd"], ["d", "b"]),
    plain("str-order", [("x", "bc"), ("y", "zz"), ("z", "")], "abc"),
    plain("empty-str-order", [("x", "q"), ("y", "")], ""),
    call("generator", lambda: Fixture((i for i in ITEMS), ["dairy"])),
    plain("not-iterable", 5, []),
    plain("item-not-iterable", [5], []),
    plain("item-with-one-value", [("a",)], []),
    plain("item-with-three-values", [("a", "b", "c")], []),
    call("one-shot-item", lambda: Fixture([iter(("a", "b"))], ["b"])),
    plain("order-without-index", ITEMS, {}),
    plain("non-str-in-str-order", [("a", 1)], "abc"),
    call("order-without-length", lambda: Fixture(ITEMS, NoLength())),
    call("unorderable-positions", lambda: Fixture([("n", "a"), ("m", "b")], Unorderable())),
]


def sequences(s):
    items = [s.seq(s.vs("milk", "dairy"), "i1"), s.seq(s.vs("bread", "bakery"), "i2"),
             s.seq(s.vs("cheese", "dairy"), "i3"), s.seq(s.vs("soap", "house"), "i4")]
    order = s.seq(s.vs("bakery", "dairy"), "order")
    return Fixture(items, order, targets={
        "items": (items, lambda: [s.seq(s.vs("tea", "drinks"), "new")]),
        "order": (order, lambda: s.vs("house", "drinks")),
    })


def plain_lists(s):
    items = [("milk", s.v("dairy")), ("bread", s.v("bakery")), ("soap", s.v("house")),
             ("cheese", s.v("dairy"))]
    order = ["bakery", s.v("dairy")]
    return Fixture(items, order, targets={
        "items": (items, lambda: [("tea", s.v("drinks"))]),
        "order": (order, lambda: [s.v("house"), "bakery"]),
    })


HOSTILE = (
    attacks("seqs", sequences, {"iter": (1, 2), "next": (1, 2), "index": (1, 2), "eq": (1, 2), "len": (1,)})
    + attacks("seqs-valueerror", sequences, ["index", "eq"], mutate=False, truth=False, raising=boom_value)
    + attacks("lists", plain_lists, ["eq"], at=(1, 2, 4))
    + attacks("lists-valueerror", plain_lists, ["eq"], at=(1, 3), mutate=False, truth=False,
              raising=boom_value)
)
