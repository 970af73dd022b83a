import inspect
import sys
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, settings, strategies as st

import bingauge as module
from bingauge import bingauge
from reference.bingauge import bingauge as reference
from support import list_outcome as outcome


@pytest.mark.parametrize(
    "args, expected",
    [
        ((1, 1, 3), [41.5, 41.5, 21]),
        ((2, 3, 6), [83.5, 125.5, 42]),
        ((0, 0, 0), [-0.5, -0.5, 0]),
        ((-1, 1, 1), [-42.5, 41.5, 7]),
        ((1.5, 2, 2.5), [62.5, 83.5, 17.5]),
        ((True, False, True), [41.5, -0.5, 7]),
        ((1, 1, "ab"), [41.5, 41.5, "ab" * 7]),
        ((1, 1, [0]), [41.5, 41.5, [0] * 7]),
        ((Fraction(1, 2), 1, Fraction(1, 3)), [20.5, 41.5, Fraction(7, 3)]),
        ((2**47, -(2**47), 2**62), [float(2**47 * 42) - 0.5, float(-(2**47) * 42) - 0.5, 2**62 * 7]),
        ((2**53, 1, 2**60 - 1), [float(2**53 * 42) - 0.5, 41.5, (2**60 - 1) * 7]),
        ((1, 1, -(2**60) + 1), [41.5, 41.5, (-(2**60) + 1) * 7]),
        ((-0.0, float("inf"), float("nan")), [-0.5, float("inf"), float("nan")]),
    ],
)
def test_dimensions(args, expected):
    got = bingauge(*args)
    assert type(got) is list and len(got) == 3
    assert [(type(v), repr(v)) for v in got] == [(type(e), repr(e)) for e in expected]
    assert outcome(bingauge, *args) == outcome(reference, *args)


@pytest.mark.parametrize(
    "args, error, message",
    [
        ((None, 1, 1), TypeError, "unsupported operand type(s) for *: 'NoneType' and 'int'"),
        (("a", 1, 1), TypeError, "unsupported operand type(s) for -: 'str' and 'float'"),
        ((Decimal(1), 1, 1), TypeError, "unsupported operand type(s) for -: 'decimal.Decimal' and 'float'"),
        ((10**400, 1, 1), OverflowError, "int too large to convert to float"),
        # x is looked at before y, y before h
        ((None, "b", None), TypeError, "unsupported operand type(s) for *: 'NoneType' and 'int'"),
        ((1, "b", None), TypeError, "unsupported operand type(s) for -: 'str' and 'float'"),
        ((1, 1, None), TypeError, "unsupported operand type(s) for *: 'NoneType' and 'int'"),
        ((1, 1, {}), TypeError, "unsupported operand type(s) for *: 'dict' and 'int'"),
    ],
)
def test_errors(args, error, message):
    with pytest.raises(error) as info:
        bingauge(*args)
    assert str(info.value) == message
    assert outcome(bingauge, *args) == outcome(reference, *args)


units = st.one_of(
    st.integers(-(2**50), 2**50),
    st.integers(),
    st.floats(),
    st.booleans(),
    st.fractions(max_denominator=100),
)


@settings(max_examples=1000, deadline=None)
@given(units, units, units)
def test_matches_the_plain_function(x, y, h):
    assert outcome(bingauge, x, y, h) == outcome(reference, x, y, h)


class Unit:
    """A unit count that logs each operation and its operand."""

    def __init__(self, name, log, fail=None):
        self.name, self.log, self.fail = name, log, fail

    def __mul__(self, other):
        self.log.append((self.name, "mul", type(other), other))
        if self.fail == "mul":
            raise LookupError(self.name)
        return Unit(self.name + "*", self.log, self.fail)

    def __sub__(self, other):
        self.log.append((self.name, "sub", type(other), other))
        if self.fail == "sub":
            raise LookupError(self.name)
        return self.name + "-"

    def __rmul__(self, other):
        raise AssertionError("reflected")

    __rsub__ = __rmul__

    def __repr__(self):
        return self.name


@pytest.mark.parametrize("fail", [None, "mul", "sub"])
def test_order_of_operations(fail):
    def run(fn):
        log = []
        try:
            result = repr(fn(Unit("x", log), Unit("y", log, fail), Unit("h", log)))
        except LookupError as exc:
            result = ("raised", str(exc))
        return result, log

    got, want = run(bingauge), run(reference)
    assert got == want
    if fail is None:
        assert got[1] == [
            ("x", "mul", int, 42),
            ("x*", "sub", float, 0.5),
            ("y", "mul", int, 42),
            ("y*", "sub", float, 0.5),
            ("h", "mul", int, 7),
        ]


@pytest.mark.parametrize(
    "args",
    [(1000, 2000, 3000), (1.5, 2.5, 3.5), (10**30, 10**31, 10**32), (Fraction(1, 3), 2000, "ab"), (1000, None, 1), (10**400, 1, 1)],
)
def test_references_are_kept_balanced(args):
    before = [sys.getrefcount(a) for a in args]
    for _ in range(3):
        try:
            result = bingauge(*args)
        except (TypeError, OverflowError):
            continue
        assert sys.getrefcount(result) == 2
        assert [sys.getrefcount(v) for v in result] == [3, 3, 3]  # list, loop name, argument
        del result
    assert [sys.getrefcount(a) for a in args] == before


def test_function_object_and_binding():
    assert module.__doc__ is None
    assert bingauge.__name__ == bingauge.__qualname__ == "bingauge"
    assert bingauge.__doc__ is None and bingauge.__defaults__ is None
    assert str(inspect.signature(bingauge)) == "(x, y, h)"
    assert bingauge(h=1, y=2, x=3) == bingauge(3, 2, 1) == [125.5, 83.5, 7]
    for args, kwargs, message in [
        ((1,), {}, "bingauge() missing 2 required positional arguments: 'y' and 'h'"),
        ((1, 2, 3, 4), {}, "bingauge() takes 3 positional arguments but 4 were given"),
        ((1, 2), {"x": 1, "h": 3}, "bingauge() got multiple values for argument 'x'"),
        ((1, 2, 3), {"z": 1}, "bingauge() got an unexpected keyword argument 'z'"),
    ]:
        with pytest.raises(TypeError) as info:
            bingauge(*args, **kwargs)
        assert str(info.value) == message
