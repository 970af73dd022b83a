from gate.kit import Fixture, attacks, plain

PARAMS = ("letztes_intervall", "ef", "qualitaet")

NAN = float("nan")

CALLS = [
    plain("first", 0, 2.5, 5),
    plain("second", 1, 2.5, 5),
    plain("later", 15, 2.5, 3),
    plain("int-product", 6, 2, 3),
    plain("failed", 6, None, 2),
    plain("float-interval", 2.5, 2.5, 4),
    plain("no-factor-needed", 1.0, None, 4),
    plain("quality-none", 6, 2.5, None),
    plain("str-product", "a", 2, 4),
    plain("infinite", 2, float("inf"), 4),
    plain("nan", NAN, 2.5, 4),
    plain("no-product", 6, None, 4),
]


def review(interval):
    def fixture(s):
        return Fixture(s.v(interval), s.v(2.5), s.v(4))
    return fixture


HOSTILE = (
    attacks("later", review(6), {"lt": (1,), "eq": (1, 2), "mul": (1,), "round": (1,)}, mutate=False)
    + attacks("second", review(1), {"lt": (1,), "eq": (1, 2)}, mutate=False)
)
