import builtins
import inspect
import signal
import sys
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, settings, strategies as st

import slicearc as module
from slicearc import slicearc
from reference.slicearc import slicearc as reference
from support import list_outcome as outcome


@pytest.mark.parametrize(
    "werte, expected",
    [
        ([1, 1, 1], [120.0, 120.0, 120.0]),
        ([1, 3], [90.0, 270.0]),
        ([1, 2, 3], [60.0, 120.0, 180.0]),
        ([1] * 7, [51.4] * 7),
        # divided before multiplied: 7 / 160 * 360 is stored just below 15.75
        ([7, 153], [15.7, 344.2]),
        # exact ties go to the even digit
        ([1, 31], [11.2, 348.8]),
        ([1, 1439], [0.2, 359.8]),
        ([3, -1], [540.0, -180.0]),
        ([], []),
        ((0.5, 1.5), [90.0, 270.0]),
        (range(1, 4), [60.0, 120.0, 180.0]),
        ({1: "a", 3: "b"}, [90.0, 270.0]),
        ([True, 1.0], [180.0, 180.0]),
        ([-0.01, 1000.0], [-0.0, 360.0]),
    ],
)
def test_angles(werte, expected):
    got = slicearc(werte)
    assert type(got) is list
    assert [(type(a), repr(a)) for a in got] == [(float, repr(e)) for e in expected]
    assert outcome(slicearc, werte) == outcome(reference, werte)


def test_other_number_types_keep_their_own_arithmetic():
    assert slicearc([Fraction(1), Fraction(2)]) == [Fraction(120), Fraction(240)]
    assert all(type(a) is Fraction for a in slicearc([Fraction(1, 3), 2]))
    got = slicearc([Decimal(1), Decimal(3)])
    assert [(type(a), str(a)) for a in got] == [(Decimal, "90.0"), (Decimal, "270.0")]


def test_generator_is_spent_by_the_sum():
    assert slicearc(v for v in [1, 2, 3]) == []
    assert slicearc(iter([0, 0])) == []  # the zero sum never reaches a division


@pytest.mark.parametrize(
    "werte, error",
    [
        ([0, 0], ZeroDivisionError),
        ([0], ZeroDivisionError),
        ([1, -1], ZeroDivisionError),
        ([0.0, -0.0], ZeroDivisionError),
        ([1.5, -1.5], ZeroDivisionError),
        (["a"], TypeError),
        ([1, None], TypeError),
        (5, TypeError),
        (None, TypeError),
        ([10**400, 1.0], OverflowError),
        ([1, 10**400, -(10**400)], OverflowError),
        ([10**400, -(10**400)], ZeroDivisionError),
        ([1, "ab"], TypeError),
        ([[1], [2]], TypeError),
    ],
)
def test_errors_match_the_interpreter(werte, error):
    with pytest.raises(error):
        slicearc(werte)
    assert outcome(slicearc, werte) == outcome(reference, werte)


# Exact ties and near-ties of the rounding to tenths, from small int sums
# whose shares times 360 land on or next to a hundredth of 5.
@pytest.mark.parametrize("summe", [8, 16, 32, 64, 80, 160, 320, 1440, 2880, 7200, 1 << 20])
def test_every_share_of_a_sum_rounds_as_the_interpreter(summe):
    for k in range(0, summe + 1, max(1, summe // 4096)):
        werte = [k, summe - k]
        assert outcome(slicearc, werte) == outcome(reference, werte), werte
        werte = [float(k), float(summe - k)]
        assert outcome(slicearc, werte) == outcome(reference, werte), werte


numbers = st.one_of(
    st.floats(),
    st.floats(min_value=-1e6, max_value=1e6),
    st.integers(-1000, 1000),
    st.integers(-(2**70), 2**70),
    st.booleans(),
)


@settings(max_examples=800, deadline=None)
@given(st.lists(numbers, max_size=8))
def test_matches_the_plain_function(werte):
    assert outcome(slicearc, werte) == outcome(reference, werte)


@settings(max_examples=800, deadline=None)
@given(st.floats(allow_nan=False, allow_infinity=False), st.floats(min_value=1e-300, max_value=1e300))
def test_rounding_over_the_whole_float_range(w, rest):
    # Shares from the tiniest to products far beyond the machine-word range.
    for werte in ([w, rest], [w, -rest], [w, w + rest]):
        assert outcome(slicearc, werte) == outcome(reference, werte)


class Value:
    """A number that logs every operation done with it."""

    def __init__(self, name, number, log):
        self.name, self.number, self.log = name, number, log

    def _num(self, other):
        return other.number if isinstance(other, Value) else other

    def __add__(self, other):
        self.log.append(("add", self.name, repr(other)))
        return Value(f"({self.name}+)", self.number + self._num(other), self.log)

    def __radd__(self, other):
        self.log.append(("radd", self.name, repr(other)))
        return Value(f"(+{self.name})", self._num(other) + self.number, self.log)

    def __truediv__(self, other):
        self.log.append(("truediv", self.name, repr(other)))
        return Value(f"({self.name}/)", self.number / self._num(other), self.log)

    def __mul__(self, other):
        self.log.append(("mul", self.name, repr(other)))
        return Value(f"({self.name}*)", self.number * self._num(other), self.log)

    def __round__(self, *args):
        self.log.append(("round", self.name, args))
        return round(self.number, *args)

    def __repr__(self):
        return self.name

    def __iter__(self):
        raise AssertionError("not iterated")


def run_logged(fn):
    log = []
    werte = [Value("a", 1, log), Value("b", 3, log)]
    result = fn(werte)
    return result, log


def test_order_of_operations_and_operands():
    got, got_log = run_logged(slicearc)
    want, want_log = run_logged(reference)
    assert got == want == [90.0, 270.0]
    assert got_log == want_log
    # the sum starts from the int 0, then every angle: divide, multiply by
    # the int 360, round to one place
    assert got_log[0] == ("radd", "a", "0")
    assert got_log[2:5] == [("truediv", "a", "((+a)+)"), ("mul", "(a/)", "360"), ("round", "((a/)*)", (1,))]


def test_sum_fails_before_any_angle():
    log = []
    werte = [Value("a", 1, log), "x", Value("b", 2, log)]
    with pytest.raises(TypeError):
        slicearc(werte)
    assert log == [("radd", "a", "0"), ("add", "(+a)", "'x'")]


def test_list_changed_during_the_angles_is_seen_as_the_interpreter_sees_it():
    def run(fn):
        werte = []

        class Shrink(float):
            def __truediv__(self, other):
                del werte[1:]
                return float(self) / other

        werte.extend([1.0, Shrink(2.0), 3.0, 4.0])
        return outcome(fn, werte)

    assert run(slicearc) == run(reference)


def test_round_comes_from_builtins_at_each_value(monkeypatch):
    calls = []

    def fake_round(number, digits):
        calls.append((number, digits))
        return "r"

    monkeypatch.setattr(module, "round", lambda *a: "module", raising=False)
    assert slicearc([1.0, 3.0]) == [90.0, 270.0]  # a module global is ignored

    monkeypatch.setattr(builtins, "round", fake_round)
    assert slicearc([1.0, 3]) == ["r", "r"]
    assert calls == [(90.0, 1), (270.0, 1)]
    assert all(type(n) is float and type(d) is int for n, d in calls)


def test_round_replaced_in_the_middle_of_the_loop(monkeypatch):
    original = builtins.round

    class Swap(float):
        def __truediv__(self, other):
            builtins.round = lambda number, digits: ("fake", number)
            return float(self) / other

    results = []
    for fn in (slicearc, reference):
        monkeypatch.setattr(builtins, "round", original)
        results.append(fn([1.0, Swap(1.0), 2.0]))
    # round is taken before the division that swaps it
    assert results[0] == results[1] == [90.0, 90.0, ("fake", 180.0)]
    builtins.round = original
    assert slicearc([1.0, 3.0]) == [90.0, 270.0]


def test_missing_round_is_a_name_error(monkeypatch):
    monkeypatch.delattr(builtins, "round")
    with pytest.raises(NameError, match="name 'round' is not defined"):
        slicearc([1.0])
    assert slicearc([]) == []


def test_sum_is_not_looked_up(monkeypatch):
    monkeypatch.setattr(builtins, "sum", lambda *a: 1 / 0)
    assert slicearc([1, 3]) == [90.0, 270.0]


# Values of no shared cache (ints above 256), so their counts are their own.
@pytest.mark.parametrize(
    "werte",
    [[1.5, 2000, 3.25], [1000, 2000, 3000], [Fraction(1, 2), 2000], [1000, -1000], [1000, "a"], [2000, None]],
)
def test_references_are_kept_balanced(werte):
    items = list(werte)
    before = [sys.getrefcount(werte)] + [sys.getrefcount(v) for v in items]
    for _ in range(3):
        try:
            result = slicearc(werte)
        except (TypeError, ZeroDivisionError):
            continue
        # the list and its angles are owned by the caller alone
        assert sys.getrefcount(result) == 2
        assert all(sys.getrefcount(a) == 3 for a in result)
        del result
    after = [sys.getrefcount(werte)] + [sys.getrefcount(v) for v in items]
    assert before == after


def test_signal_ends_a_long_call():
    class Alarm(Exception):
        pass

    def handler(signum, frame):
        raise Alarm

    werte = [0.25] * 3_000_000
    old = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.005)
        with pytest.raises(Alarm):
            slicearc(werte)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


def test_function_object_and_binding():
    assert module.__doc__ is None
    assert slicearc.__name__ == slicearc.__qualname__ == "slicearc"
    assert slicearc.__doc__ is None and slicearc.__defaults__ is None
    assert str(inspect.signature(slicearc)) == "(werte)"
    assert slicearc(werte=[1, 3]) == [90.0, 270.0]
    for args, kwargs, message in [
        (([1], [2]), {}, "slicearc() takes 1 positional argument but 2 were given"),
        ((), {}, "slicearc() missing 1 required positional argument: 'werte'"),
        ((), {"wert": [1]}, "slicearc() got an unexpected keyword argument 'wert'"),
        (([1],), {"werte": [1]}, "slicearc() got multiple values for argument 'werte'"),
    ]:
        with pytest.raises(TypeError) as info:
            slicearc(*args, **kwargs)
        assert str(info.value) == message
