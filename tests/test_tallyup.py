import inspect
import itertools
import math
import sys

import pytest
from hypothesis import given, strategies as st

import tallyup as module
from tallyup import tallyup
from reference.tallyup import tallyup as reference
from support import outcome


@pytest.mark.parametrize("antworten, loesungen, expected", [
    ([], [], [0, 0]),
    ([], iter([1, 2]), [0, 0]),
    (["a", "b"], [], [0, 2]),
    ([1, 2, 3], [1, 2], [2, 3]),
    ([1, 2], [1, 2, 3], [2, 2]),
    ([1, 1, 1, "a", "a"], [1.0, "1", True, "A", " a"], [2, 5]),
    ("abc", "abd", [2, 3]),
    ((1, 2), (x for x in [1, 2]), [2, 2]),
    ([0, 1, 2], itertools.count(), [3, 3]),
])
def test_examples(antworten, loesungen, expected):
    got = tallyup(antworten, loesungen)
    assert got == expected and type(got) is list
    assert all(type(n) is int for n in got)


def test_same_nan_object_is_not_counted():
    nan = math.nan
    assert tallyup([nan], [nan]) == [0, 1]


values = st.one_of(st.integers(-3, 3), st.integers(-3, 3).map(float), st.booleans(),
                   st.sampled_from(["a", "b", "1", math.nan, None, (1,)]))


@given(st.lists(values, max_size=12), st.lists(values, max_size=12),
       st.sampled_from([list, tuple, iter]))
def test_matches_reference(antworten, loesungen, wrap):
    assert tallyup(antworten, wrap(loesungen)) == reference(antworten, wrap(loesungen))


class Logged:
    """An iterable logging iter(), next() and len(), with logging items."""

    def __init__(self, log, name, items, length=None):
        self.log, self.name, self.items, self.length = log, name, items, length

    def __iter__(self):
        self.log.append(("iter", self.name))
        return self._gen()

    def _gen(self):
        # Only the pairing holds this generator: its `finally` shows when the
        # pairing lets it go.
        try:
            for x in self.items:
                self.log.append(("next", self.name))
                yield Value(self.log, f"{self.name}{x}", x)
            self.log.append(("end", self.name))
        finally:
            self.log.append(("released", self.name))

    def __len__(self):
        self.log.append(("len", self.name))
        return len(self.items) if self.length is None else self.length


class Value:
    def __init__(self, log, name, value):
        self.log, self.name, self.value = log, name, value

    def __eq__(self, other):
        self.log.append(("eq", self.name, other.name))
        if self.value == "boom":
            raise ValueError("boom")
        return Truth(self.log, self.value == other.value)


class Truth:
    def __init__(self, log, value):
        self.log, self.value = log, value

    def __bool__(self):
        self.log.append(("bool", self.value))
        if self.value == "bad":
            raise RuntimeError("bad truth")
        return self.value


@pytest.mark.parametrize("answers, solutions", [
    ([1, 2, 3], [1, 5]),         # answers outlast the solutions
    ([1, 2], [1, 2, 3]),         # no solution asked past the last answer
    ([], [1]),                   # both iterators taken even with no answers
    ([1, "boom", 3], [1, 2, 3]),  # an exception from __eq__ stops the pairing
])
def test_order_of_operations_matches_reference(answers, solutions):
    runs = []
    for fn in (tallyup, reference):
        log = []
        result = outcome(fn, Logged(log, "a", answers), Logged(log, "l", solutions))
        runs.append((result, log))
    assert runs[0] == runs[1]


def test_truth_test_of_the_comparison_result():
    class Odd:
        def __eq__(self, other):
            return Truth([], "bad")
    runs = [outcome(fn, [Odd()], [1]) for fn in (tallyup, reference)]
    assert runs[0] == runs[1] == ("raised", RuntimeError, "bad truth")


@pytest.mark.parametrize("antworten, loesungen", [
    (5, [1]),
    ([1], 5),
    (None, None),
    ((x for x in [1, 1]), [1, 1]),   # counted, then len() fails
])
def test_errors_match_reference(antworten, loesungen):
    got = outcome(tallyup, antworten, loesungen)
    assert got[0] == "raised" and got == outcome(reference, antworten, loesungen)


def test_length_is_asked_after_the_count():
    log = []
    result = tallyup(Logged(log, "a", [1, 2], length=7), Logged(log, "l", [1, 2]))
    assert result == [2, 7] and log[-1] == ("len", "a")


def test_lists_changed_during_eq():
    answers = [0, 1, 2, 3, 4]
    solutions = [0, 1, 2, 3, 4]

    class Mutator(int):
        def __eq__(self, other):
            answers.pop()
            solutions.append(9)
            return True

    answers[0] = Mutator(0)
    copies = list(answers), list(solutions)
    got = tallyup(answers, solutions)
    answers[:], solutions[:] = copies
    assert got == reference(answers, solutions)


def test_no_references_leak():
    items = [object() for _ in range(4)]
    counts = [sys.getrefcount(x) for x in items]
    for _ in range(50):
        tallyup(items, items[::-1])
        with pytest.raises(TypeError):
            tallyup(iter(items), items)
    assert [sys.getrefcount(x) for x in items] == counts


def test_introspection():
    assert module.__doc__ is None
    assert tallyup.__name__ == tallyup.__qualname__ == "tallyup"
    assert tallyup.__module__ == "tallyup"
    assert tallyup.__doc__ is None and tallyup.__defaults__ is None
    assert str(inspect.signature(tallyup)) == "(antworten, loesungen)"
    assert tallyup(loesungen=[1], antworten=[1]) == [1, 1]


def test_unready_strs_compare_by_their_text():
    import ctypes

    from support import unready_str

    probe = unready_str("apple")
    # The str is not ready: the state's "ready" bit of a PyASCIIObject is clear.
    assert not (ctypes.c_uint.from_address(id(probe) + 32).value >> 7) & 1
    for a, b, count in [("apple", "pear", 0), ("apple", "apple", 1), ("pear", "pea", 0)]:
        for fn in (tallyup, reference):
            assert fn([unready_str(a)], [unready_str(b)]) == [count, 1]
            assert fn([unready_str(a)], [b]) == [count, 1]
