import builtins
import datetime as dt
import importlib.util
import inspect
import sys

import pytest
from hypothesis import given, settings, strategies as st

import agespan as native_module
import reference.agespan as reference_module
from support import outcome

native = native_module.agespan
reference = reference_module.agespan
MODULES = pytest.mark.parametrize("module", [native_module, reference_module],
                                  ids=["native", "reference"])




@pytest.mark.parametrize(
    "start, end, years",
    [
        ("2000-06-15", "2000-06-15", 0),
        ("2000-06-15", "2010-06-14", 9),
        ("2000-06-15", "2010-06-15", 10),
        ("1990-01-01", "2000-06-15", 10),
        ("2000-02-29", "2001-02-28", 0),
        ("2000-02-29", "2001-03-01", 1),
        ("2000-02-29", "2004-02-29", 4),
        ("2000-01-02", "2000-01-01", -1),
        ("2000-06-15", "1999-06-15", -1),
        ("2000-06-15", "1999-06-16", -1),
        ("2000-06-15", "1990-01-01", -11),
        ("1990-01-01", "2000-06-15", 10),
        ("2000-01-01", "1990-06-15", -10),
        ("1990-06-15", "2000-01-01", 9),
        ("1999-06-16", "2000-06-15", 0),
        ("2000-1-5", "2001-01-05", 1),
        ("0001-01-01", "9999-12-31", 9998),
    ],
)
def test_years(start, end, years):
    got = native(start, end)
    assert type(got) is int and got == years
    assert reference(start, end) == years


@settings(max_examples=500, deadline=None)
@given(st.dates(), st.dates(), st.booleans())
def test_matches_reference(d1, d2, short):
    def text(d):
        return f"{d.year:04d}-{d.month}-{d.day}" if short else d.isoformat()

    assert native(text(d1), text(d2)) == reference(text(d1), text(d2))


@pytest.mark.parametrize(
    "datum1, datum2, exc",
    [
        ("2000-01-01 ", "2001-01-01", ValueError),
        (" 2000-01-01", "2001-01-01", ValueError),
        ("2000-01-01T10:00", "2001-01-01", ValueError),
        ("2000/01/01", "2001-01-01", ValueError),
        ("200-01-01", "2001-01-01", ValueError),
        ("2000-13-01", "2001-01-01", ValueError),
        ("2001-02-29", "2001-01-01", ValueError),
        ("2000-04-31", "2001-01-01", ValueError),
        ("0000-01-01", "2001-01-01", ValueError),
        ("2000-01-01", "2001-01-01 ", ValueError),
        (20000101, "2001-01-01", TypeError),
        ("2000-01-01", None, TypeError),
        ("x", "y", ValueError),  # datum1 is reported
        ("x", 5, ValueError),
        (b"2000-01-01", "2001-01-01", TypeError),
    ],
)
def test_bad_text_matches_reference(datum1, datum2, exc):
    got = outcome(native, datum1, datum2)
    assert got[:2] == ("raised", exc)
    assert got == outcome(reference, datum1, datum2)
    if datum1 == "x":
        assert "'x'" in got[2]


# --- the module global `datetime` ------------------------------------------


class Num:
    """An int stand-in that logs what is done with it."""

    def __init__(self, log, tag, value):
        self.log, self.tag, self.value = log, tag, value

    def __sub__(self, other):
        self.log.append(("sub", self.tag, other.tag))
        return Num(self.log, f"{self.tag}-{other.tag}", self.value - other.value)

    def __isub__(self, other):
        self.log.append(("isub", self.tag, other))
        return ("decremented", self.value - other)

    def __eq__(self, other):
        self.log.append(("eq", self.tag, other.tag))
        return self.value == other.value

    def __lt__(self, other):
        self.log.append(("lt", self.tag, other.tag))
        return self.value < other.value

    __hash__ = None


class Parsed:
    def __init__(self, log, tag, y, m, d):
        self.log, self.tag = log, tag
        self.values = {"year": y, "month": m, "day": d}

    def __getattr__(self, name):
        self.log.append(("get", self.tag, name))
        return Num(self.log, f"{self.tag}.{name}", self.values[name])


class StandIn:
    def __init__(self, log, dates, swap_to=None, module=None):
        self.log, self.dates, self.swap_to, self.module = log, dates, swap_to, module
        self.formats = []

    def strptime(self, text, fmt):
        self.log.append(("strptime", id(self), text))
        self.formats.append(fmt)
        if self.swap_to is not None:
            self.module.datetime = self.swap_to
        return Parsed(self.log, text, *self.dates[text])


@MODULES
def test_stand_in_used_without_type_test(module, monkeypatch):
    log = []
    stand_in = StandIn(log, {"a": (2000, 6, 15), "b": (2010, 6, 14)})
    monkeypatch.setattr(module, "datetime", stand_in)
    assert module.agespan("a", "b") == ("decremented", 9)
    assert log == [
        ("strptime", id(stand_in), "a"), ("strptime", id(stand_in), "b"),
        ("get", "b", "year"), ("get", "a", "year"), ("sub", "b.year", "a.year"),
        ("get", "b", "month"), ("get", "b", "day"), ("get", "a", "month"), ("get", "a", "day"),
        ("eq", "b.month", "a.month"), ("eq", "b.day", "a.day"), ("lt", "b.day", "a.day"),
        ("isub", "b.year-a.year", 1),
    ]
    first, second = stand_in.formats
    assert first == "%Y-%m-%d" and first is second


@MODULES
def test_month_decides_and_equal_dates_skip_the_decrement(module, monkeypatch):
    log = []
    dates = {"a": (2000, 6, 15), "b": (2010, 5, 20), "c": (2010, 6, 15)}
    monkeypatch.setattr(module, "datetime", StandIn(log, dates))
    result = module.agespan("a", "b")
    assert result == ("decremented", 9)
    assert log[-3:] == [("eq", "b.month", "a.month"), ("lt", "b.month", "a.month"),
                        ("isub", "b.year-a.year", 1)]
    log.clear()
    result = module.agespan("a", "c")
    assert result.value == 10 and log[-2:] == [("eq", "c.month", "a.month"),
                                               ("eq", "c.day", "a.day")]


@MODULES
def test_global_read_before_each_parse(module, monkeypatch):
    log = []
    dates = {"2000-01-01": (2000, 1, 1), "2005-01-01": (2005, 1, 1)}
    second = StandIn(log, dates)
    first = StandIn(log, dates, swap_to=second, module=module)
    monkeypatch.setattr(module, "datetime", first)
    assert module.agespan("2000-01-01", "2005-01-01").value == 5
    assert [e for e in log if e[0] == "strptime"] == [
        ("strptime", id(first), "2000-01-01"), ("strptime", id(second), "2005-01-01")]


@MODULES
def test_strptime_looked_up_each_parse(module, monkeypatch):
    looked = []

    class Cls:
        def __getattr__(self, name):
            looked.append(name)
            return dt.datetime.strptime

    monkeypatch.setattr(module, "datetime", Cls())
    assert module.agespan("2000-01-01", "2001-01-01") == 1
    assert looked == ["strptime", "strptime"]


@MODULES
def test_name_error_without_datetime(module, monkeypatch):
    monkeypatch.delattr(module, "datetime")
    with pytest.raises(NameError, match=r"^name 'datetime' is not defined$") as info:
        module.agespan(1, 2)  # raised before any argument is looked at
    assert info.value.name == "datetime"
    # The builtins are the fallback.
    monkeypatch.setattr(builtins, "datetime", dt.datetime, raising=False)
    assert module.agespan("2000-01-01", "2001-01-01") == 1


def test_error_from_stand_in_after_first_parse(monkeypatch):
    class Half:
        calls = 0

        def strptime(self, text, fmt):
            Half.calls += 1
            if Half.calls == 2:
                raise LookupError(text)
            return dt.datetime.strptime(text, fmt)

    monkeypatch.setattr(native_module, "datetime", Half())
    with pytest.raises(LookupError, match="second"):
        native("2000-01-01", "second")


@pytest.mark.parametrize("args", [("2000-01-01", "2010-06-15"), ("2000-01-01", "bad"),
                                  (5, "2000-01-01")])
def test_no_references_leak(args):
    datum1, datum2 = args
    before = sys.getrefcount(datum1), sys.getrefcount(datum2)
    for _ in range(5):
        outcome(native, datum1, datum2)
    assert (sys.getrefcount(datum1), sys.getrefcount(datum2)) == before


def test_module_and_signature():
    fresh = importlib.util.module_from_spec(native_module.__spec__)
    fresh.__spec__.loader.exec_module(fresh)
    assert fresh.datetime is dt.datetime and fresh.__doc__ is None
    assert [k for k in vars(fresh) if not k.startswith("__")] == ["datetime", "agespan"]
    assert native.__name__ == native.__qualname__ == "agespan"
    assert native.__doc__ is None and native.__defaults__ is None
    assert str(inspect.signature(native)) == "(datum1, datum2)"
    assert native(datum2="2010-06-15", datum1="2000-06-15") == 10
