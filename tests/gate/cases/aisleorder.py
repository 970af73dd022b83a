from gate.kit import Fixture, attacks, boom_value, call, cell_attacks, plain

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


class OrderOf:
    """A caller's order with its own index and length, not a list."""

    def __init__(self, cats):
        self.cats = cats

    def index(self, kategorie):
        return self.cats.index(kategorie)

    def __len__(self):
        return len(self.cats)


# The order lives in sort_key's closure cell: caller code that empties or
# rebinds the cell is seen at the next read, by sort_key and by the sort.
CELL_REBINDS = {
    "list": lambda: ["house", "bakery"],
    "empty-list": lambda: [],
    "tuple": lambda: ("dairy",),
    "own-order": lambda: OrderOf(["house", "dairy"]),
    "none": lambda: None,
}
def plain_categories(s, kind=list):
    """Exact str categories against an order whose elements compare through
    caller code."""
    items = [("milk", "dairy"), ("bread", "bakery"), ("soap", "house"), ("cheese", "dairy")]
    order = kind([s.v("bakery"), s.v("dairy")])
    return Fixture(items, order, targets={"items": (items, lambda: [("tea", "drinks")])})


HOSTILE += (
    cell_attacks("seqs", sequences, "aisleorder.<locals>.sort_key",
                 {"iter": range(1, 6), "next": range(1, 6), "index": range(1, 5), "eq": range(1, 7),
                  "len": (1,)}, CELL_REBINDS)
    + cell_attacks("lists", plain_lists, "aisleorder.<locals>.sort_key", {"eq": range(1, 7)},
                   CELL_REBINDS)
    + cell_attacks("str-categories", plain_categories, "aisleorder.<locals>.sort_key",
                   {"eq": range(1, 8)}, CELL_REBINDS)
    + cell_attacks("str-categories-tuple", lambda s: plain_categories(s, tuple),
                   "aisleorder.<locals>.sort_key", {"eq": range(1, 8)}, CELL_REBINDS)
)
