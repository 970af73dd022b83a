import builtins
import functools
import inspect
import sys
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, settings, strategies as st

import recallgap as module
from recallgap import recallgap
from reference.recallgap import recallgap as reference
import support

NAN = float("nan")
INF = float("inf")


# What a call gives: its value with its type, or its exception.
outcome = functools.partial(support.outcome, picture=support.exact)


@pytest.mark.parametrize(
    "letztes_intervall, ef, qualitaet, expected",
    [
        (0, 2.5, 5, 1),
        (1, 2.5, 5, 6),
        (6, 2.5, 4, 15),
        (15, 2.5, 3, 38),  # 37.5 to the even neighbour
        (5, 2.5, 3, 12),  # 12.5 to the even neighbour
        (3, 2.5, 3, 8),
        (6, 1.3, 3, 8),
        (6, 2, 3, 12),
        (6, 2.5, 2, 1),
        (6, 2.5, 2.99, 1),
        (100, 2.5, 0, 1),
        (2.5, 2.5, 4, 6),
        (-2, 2.5, 4, -5),
        (6, 2.5, True, 1),
        (0.0, 2.5, 3, 1),
        (False, 2.5, 3, 1),
        (1.0, 2.5, 3, 6),
        (True, 2.5, 3, 6),
        (0, None, 5, 1),
        (1, "x", 5, 6),
        ("1", None, 1, 1),
        (10**30, 3, 4, 3 * 10**30),
        (7, Fraction(1, 2), 4, 4),
        (Decimal("2.5"), 3, 4, 8),
        (6, 2.5, 10, 15),
    ],
)
def test_intervals(letztes_intervall, ef, qualitaet, expected):
    got = recallgap(letztes_intervall, ef, qualitaet)
    assert (type(got), got) == (type(expected), expected)
    assert outcome(recallgap, letztes_intervall, ef, qualitaet) == outcome(
        reference, letztes_intervall, ef, qualitaet
    )


@pytest.mark.parametrize(
    "args, error, message",
    [
        ((6, 2.5, None), TypeError, "'<' not supported between instances of 'NoneType' and 'int'"),
        ((6, 2.5, "5"), TypeError, "'<' not supported between instances of 'str' and 'int'"),
        # the quality is tested before the interval is looked at
        ((None, None, None), TypeError, "'<' not supported between instances of 'NoneType' and 'int'"),
        # a text interval equals neither 0 nor 1 and reaches the product
        (("0", 2, 5), TypeError, "type str doesn't define __round__ method"),
        ((6, None, 5), TypeError, "unsupported operand type(s) for *: 'int' and 'NoneType'"),
        ((NAN, 2.5, 4), ValueError, "cannot convert float NaN to integer"),
        ((6, NAN, 4), ValueError, "cannot convert float NaN to integer"),
        ((INF, 2.5, 4), OverflowError, "cannot convert float infinity to integer"),
        ((2, -INF, 4), OverflowError, "cannot convert float infinity to integer"),
        ((10**400, 2.5, 4), OverflowError, "int too large to convert to float"),
        ((6, [1], 4), TypeError, "type list doesn't define __round__ method"),
    ],
)
def test_errors(args, error, message):
    assert outcome(recallgap, *args) == ("raised", error, message) == outcome(reference, *args)


numbers = st.one_of(
    st.integers(-1000, 1000),
    st.integers(),
    st.floats(),
    st.floats(min_value=-1e6, max_value=1e6),
    st.booleans(),
    st.fractions(max_denominator=50),
)


@settings(max_examples=1500, deadline=None)
@given(numbers, numbers, st.one_of(st.integers(-2, 7), st.floats(0, 5), numbers))
def test_matches_the_plain_function(letztes_intervall, ef, qualitaet):
    assert outcome(recallgap, letztes_intervall, ef, qualitaet) == outcome(
        reference, letztes_intervall, ef, qualitaet
    )


@settings(max_examples=1500, deadline=None)
@given(st.integers(-(2**53), 2**53) | st.floats(-1e17, 1e17), st.integers(-4, 4).map(lambda k: k / 2) | st.floats(-4, 4))
def test_halfway_products_round_to_even(letztes_intervall, ef):
    assert outcome(recallgap, letztes_intervall, ef, 5) == outcome(reference, letztes_intervall, ef, 5)


class Logged:
    """An operand that logs its comparisons, products and rounding."""

    def __init__(self, name, log, **answers):
        self.name, self.log, self.answers = name, log, answers

    def _op(self, op, other):
        self.log.append((self.name, op, type(other).__name__, repr(other)))
        answer = self.answers.get(op, NotImplemented)
        if isinstance(answer, Exception):
            raise answer
        return answer

    def __lt__(self, other):
        return self._op("lt", other)

    def __gt__(self, other):
        return self._op("gt", other)

    def __eq__(self, other):
        return self._op("eq", other)

    def __mul__(self, other):
        return self._op("mul", other)

    def __rmul__(self, other):
        return self._op("rmul", other)

    def __round__(self, *args):
        self.log.append((self.name, "round", args))
        return self.answers["round"]

    def __bool__(self):
        self.log.append((self.name, "bool"))
        answer = self.answers["bool"]
        if isinstance(answer, Exception):
            raise answer
        return answer

    __hash__ = None


def run_logged(fn, make):
    log = []
    args = make(log)
    try:
        result = fn(*args)
    except LookupError as exc:
        result = ("raised", exc.args)
    return result, log


@pytest.mark.parametrize(
    "make, expected_log",
    [
        # a failed review: nothing but the quality is asked, and its answer is truth-tested
        (
            lambda log: (Logged("i", log), Logged("ef", log), Logged("q", log, lt=Logged("t", log, bool=True))),
            [("q", "lt", "int", "3"), ("t", "bool")],
        ),
        # the interval is compared with 0, then with 1, then multiplied by ef and rounded
        (
            lambda log: (
                Logged("i", log, eq=False, mul=Logged("p", log, round=9)),
                Logged("ef", log),
                Logged("q", log, lt=False),
            ),
            [
                ("q", "lt", "int", "3"),
                ("i", "eq", "int", "0"),
                ("i", "eq", "int", "1"),
                ("i", "mul", "Logged", "<ef>"),
                ("p", "round", ()),
            ],
        ),
        # an exception from the first equality test ends the call
        (
            lambda log: (Logged("i", log, eq=LookupError("eq")), Logged("ef", log), Logged("q", log, lt=False)),
            [("q", "lt", "int", "3"), ("i", "eq", "int", "0")],
        ),
        # ... and one from the truth test of the quality comparison
        (
            lambda log: (Logged("i", log), Logged("ef", log), Logged("q", log, lt=Logged("t", log, bool=LookupError()))),
            None,
        ),
    ],
)
def test_order_of_operations(make, expected_log):
    got = run_logged(recallgap, make)
    want = run_logged(reference, make)
    # the logged reprs carry addresses; compare the shapes only
    strip = lambda log: [tuple(x if not str(x).startswith("<") else "<obj>" for x in e) for e in log]
    assert (got[0], strip(got[1])) == (want[0], strip(want[1]))
    if expected_log is not None:
        assert strip(got[1]) == strip(expected_log)


def test_round_is_the_builtin_at_each_call(monkeypatch):
    monkeypatch.setattr(module, "round", lambda x: "module", raising=False)
    assert recallgap(6, 2.5, 4) == 15
    calls = []
    monkeypatch.setattr(builtins, "round", lambda x: calls.append(x) or "fake")
    for args in [(6, 2.5, 4), (6, 2, 4), (2.5, 4.0, 3), (Fraction(1, 2), 3, 4)]:
        assert recallgap(*args) == "fake"
    assert calls == [15.0, 12, 10.0, Fraction(3, 2)]
    assert [type(c) for c in calls] == [float, int, float, Fraction]
    # the fixed outcomes never take it
    assert (recallgap(0, 2.5, 4), recallgap(1, 2.5, 4), recallgap(6, 2.5, 1)) == (1, 6, 1)
    assert len(calls) == 4
    monkeypatch.delattr(builtins, "round")
    with pytest.raises(NameError, match="name 'round' is not defined"):
        recallgap(6, 2.5, 4)


@pytest.mark.parametrize("fakes", [{}, {"round": "fake", "__import__": "fake"}])
@pytest.mark.parametrize("args", [(6, 2.5, 4), (6, 2, 4), (Fraction(1, 2), 3, 4), (0, None, 4)])
def test_callers_builtins_are_not_used(fakes, args):
    # A caller's own __builtins__ (here without `round`, or with a fake one)
    # is not where the function finds `round`: as for a function of a normal
    # module, it is the interpreter's builtins module.
    calls = []
    fake = lambda *a, **k: calls.append(a) or "fake"  # noqa: E731
    for fn in (recallgap, reference):
        namespace = {"__builtins__": {"f": fn, **{name: fake for name in fakes}}}
        assert outcome(eval, "f(*args)", {**namespace, "args": args}) == outcome(fn, *args)
    assert calls == []


@pytest.mark.parametrize(
    "args", [(6000, 2.5, 4000), (6000, 3000, 4000), (10**30, 10**40, 4000), (0.0, None, 4000), (6000, None, 4000), (1.5, NAN, 4000)]
)
def test_references_are_kept_balanced(args):
    # objects of their own, not constants shared with other code
    args = tuple(type(a)(str(a)) if type(a) in (int, float) else a for a in args)
    counted = [a for a in args if a is not None]
    before = [sys.getrefcount(a) for a in counted]
    for _ in range(3):
        try:
            result = recallgap(*args)
        except (TypeError, ValueError):
            continue
        assert sys.getrefcount(result) == 2 or result in (1, 6)
        del result
    assert [sys.getrefcount(a) for a in counted] == before


def test_function_object_and_binding():
    assert module.__doc__ is None
    assert recallgap.__name__ == recallgap.__qualname__ == "recallgap"
    assert recallgap.__doc__ is None and recallgap.__defaults__ is None
    assert str(inspect.signature(recallgap)) == "(letztes_intervall, ef, qualitaet)"
    assert recallgap(qualitaet=4, ef=2.5, letztes_intervall=6) == 15
    for args, kwargs, message in [
        ((), {}, "recallgap() missing 3 required positional arguments: 'letztes_intervall', 'ef', and 'qualitaet'"),
        ((6, 2.5), {}, "recallgap() missing 1 required positional argument: 'qualitaet'"),
        ((6, 2.5, 4, 1), {}, "recallgap() takes 3 positional arguments but 4 were given"),
        ((6, 2.5, 4), {"ef": 2.5}, "recallgap() got multiple values for argument 'ef'"),
        ((6, 2.5, 4), {"quality": 4}, "recallgap() got an unexpected keyword argument 'quality'"),
    ]:
        with pytest.raises(TypeError) as info:
            recallgap(*args, **kwargs)
        assert str(info.value) == message
