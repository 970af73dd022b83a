import types

from gate.kit import DELETE, Case, Fixture, attacks, plain

PARAMS = ("datum1", "datum2")

CALLS = [
    plain("same-day", "2000-06-15", "2000-06-15"),
    plain("day-before-anniversary", "2000-06-15", "2010-06-14"),
    plain("leap-day", "2000-02-29", "2001-02-28"),
    plain("earlier-end", "2000-06-15", "1990-01-01"),
    plain("one-digit-fields", "2000-1-5", "2001-01-05"),
    plain("trailing-blank", "2000-01-01 ", "2001-01-01"),
    plain("month-13", "2000-13-01", "2001-01-01"),
    plain("no-such-day", "2001-02-29", "2002-01-01"),
    plain("int-date", 2000, "2001-01-01"),
    plain("bad-second-date", "2000-01-01", "x"),
    Case("datetime-deleted", lambda s: Fixture("2000-01-01", "2001-01-01"),
         patch=lambda s: {"datetime": DELETE}),
]


class Date:
    def __init__(self, year, month, day):
        self.year, self.month, self.day = year, month, day


def stand_in_datetime(s):
    """A `datetime` whose parse gives dates made of hostile values."""
    def strptime(text, fmt):
        s.hit("strptime", text)
        y, m, d = (int(p) for p in text.split("-"))
        return Date(s.v(y), s.v(m), s.v(d))
    return {"datetime": types.SimpleNamespace(strptime=strptime)}


def dates(d1, d2):
    def fixture(s):
        return Fixture(d1, d2)
    return fixture


HOSTILE = (
    attacks("before", dates("2000-06-15", "2010-06-14"), {"strptime": (1, 2), "sub": (1, 2), "eq": (1, 2), "lt": (1,)},
            patch=stand_in_datetime)
    + attacks("after", dates("2000-06-15", "2010-07-01"), {"eq": (1,), "lt": (1,)}, patch=stand_in_datetime)
)
