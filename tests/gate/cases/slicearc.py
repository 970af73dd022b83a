from decimal import Decimal
from fractions import Fraction

from gate.kit import Fixture, attacks, call, plain

PARAMS = ("werte",)


class RaddRaises(int):
    """An int whose reflected addition raises: the builtin sum adds it to a
    float partial sum by value, and to an int one through its __radd__."""

    def __radd__(self, other):
        raise ArithmeticError("__radd__ of an int subclass")

CALLS = [
    plain("thirds", [1, 1, 1]),
    plain("rounded-one-by-one", [1] * 7),
    plain("divide-first", [7, 153]),
    plain("ties-to-even", [1, 31]),
    plain("empty", []),
    call("generator", lambda: Fixture((x for x in [1, 2]))),
    plain("dict", {1: "a", 3: "b"}),
    plain("negative", [3, -1]),
    plain("fractions", [Fraction(1), Fraction(2)]),
    plain("decimals", (Decimal("1.5"), Decimal("0.5"))),
    plain("zero-sum", [1, -1]),
    plain("str-value", ["a"]),
    plain("none-after-numbers", [1, None]),
    plain("not-iterable", 5),
    plain("unroundable", [1j, 1]),
    plain("int-subclass-after-float", [1.5, RaddRaises(2)]),
    plain("int-subclass-first", [RaddRaises(2), 1.5]),
    plain("int-overflow-then-float", [2**62, 2**62, 1.5]),
    plain("bools-and-floats", [True, 2.5, False]),
    plain("long-ints-in-float-run", [0.5, 2**61 + 1, -(2**61)]),
]


def values(container):
    def fixture(s):
        werte = s.vs(1, 2, 3, 4)
        if container == "seq":
            werte = s.seq(werte, "werte")
        return Fixture(werte, targets={"werte": (werte, lambda: s.vs(5, 5))})
    return fixture


HOSTILE = (
    attacks("list", values("list"), ["add", "div", "mul", "round"], at=(1, 2, 4))
    + attacks("seq", values("seq"), {"iter": (1, 2), "next": (1, 2, 6)})
)
