from decimal import Decimal

from gate.kit import Fixture, attacks, plain

PARAMS = ("x", "y", "h")

CALLS = [
    plain("ints", 1, 1, 3),
    plain("zeros", 0, 0, 0),
    plain("floats", 1.5, 2, 2.5),
    plain("bools", True, False, True),
    plain("str-height", 1, 1, "ab"),
    plain("none-x", None, 1, 1),
    plain("str-x", "a", 1, 1),
    plain("none-y", 1, None, 1),
    plain("none-h", 1, 1, None),
    plain("decimal-x", Decimal(1), 1, 1),
    plain("too-large-for-float", 10 ** 400, 1, 1),
]


def units(s):
    return Fixture(s.v(1), s.v(2), s.v(3))


HOSTILE = attacks("units", units, {"mul": (1, 2, 3), "sub": (1, 2)}, mutate=False)
