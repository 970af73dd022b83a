import inspect
import math
import sys

import pytest
from hypothesis import given, strategies as st

import setminus as module
from setminus import setminus
from reference.setminus import setminus as reference
from support import outcome


@pytest.mark.parametrize("a, b, expected", [
    ([1, 2, 2, 3, 1], [1], [2, 2, 3]),
    ([3, 1, 2], {2}, [3, 1]),
    ([], 5, []),
    ([1, 2], [2, 3, 4], [1]),
    ([1, 1.0, True], [1], []),
    ("abca", "b", ["a", "c", "a"]),
    (["ab", "x"], "abc", ["x"]),
    ([1, 2], {2: "x"}, [1]),
    ([[1], [2]], [[1]], [[2]]),
    ([("a", "b", "c")], [["a", "b", "c"]], [("a", "b", "c")]),
    ((x for x in [4, 5, 4]), (5,), [4, 4]),
    ([1, 2], iter([2, 1]), [2]),   # the tests consume the iterator
    ([1, 2], frozenset(), [1, 2]),
])
def test_examples(a, b, expected):
    assert setminus(a, b) == expected


def test_result_is_a_new_list_of_the_same_objects():
    a = [object(), object()]
    got = setminus(a, [])
    assert got == a and got is not a
    assert all(x is y for x, y in zip(got, a))


def test_nan_is_left_out_only_by_identity():
    nan = math.nan
    other = float("nan")
    got = setminus([nan, other], [nan])
    assert len(got) == 1 and got[0] is other


values = st.one_of(st.integers(-4, 4), st.integers(-4, 4).map(float), st.booleans(),
                   st.sampled_from(["a", "b", "ab", ""]))


@given(st.lists(values, max_size=15), st.lists(values, max_size=8),
       st.sampled_from([list, tuple, set, frozenset, dict.fromkeys, "".join]))
def test_matches_reference(a, b, container):
    if container == "".join:
        a = [x for x in a if isinstance(x, str)]
        b = [x for x in b if isinstance(x, str)]
    b = container(b)
    got, want = setminus(a, b), reference(a, b)
    assert got == want
    assert [id(x) for x in got] == [id(x) for x in want]


class Item:
    """An element logging its __eq__ and __hash__ calls."""

    def __init__(self, log, name, value):
        self.log, self.name, self.value = log, name, value

    def __eq__(self, other):
        self.log.append(("eq", self.name, getattr(other, "name", other)))
        return isinstance(other, Item) and self.value == other.value

    def __hash__(self):
        self.log.append(("hash", self.name))
        return hash(self.value)


@pytest.mark.parametrize("container", [list, set])
def test_operations_match_reference(container):
    runs = []
    for fn in (setminus, reference):
        log = []
        a = [Item(log, "a1", 1), Item(log, "a2", 2), Item(log, "a3", 1)]
        b = container([Item(log, "b2", 2), Item(log, "b1", 1)])
        log.clear()
        runs.append(([x.name for x in fn(a, b)], log))
    assert runs[0] == runs[1]


def test_second_argument_shrinking_during_eq():
    b = [0, 1, 2, 3]

    class Shrinker:
        def __eq__(self, other):
            if b:
                b.pop()
            return False

    a = [Shrinker() for _ in range(3)]
    got = setminus(a, b)
    assert len(got) == 3 and b == []


class Raising:
    def __init__(self, log, name, exc=None):
        self.log, self.name, self.exc = log, name, exc

    def __eq__(self, other):
        self.log.append(self.name)
        if self.exc:
            raise self.exc
        return False

    __hash__ = object.__hash__


def test_exception_at_the_first_element_that_reaches_it():
    runs = []
    for fn in (setminus, reference):
        log = []
        a = [Raising(log, "ok"), Raising(log, "bad", KeyError("x")), Raising(log, "later")]
        runs.append((outcome(fn, a, [0]), log))
    assert runs[0] == runs[1] == (("raised", KeyError, "'x'"), ["ok", "bad"])


@pytest.mark.parametrize("a, b", [
    (5, [1]),
    (5, 5),
    ([1], 5),
    ([[1]], {1}),
    ([1], "abc"),
    ([{}], {1: 2}),
])
def test_errors_match_reference(a, b):
    got = outcome(setminus, a, b)
    assert got[0] == "raised" and got == outcome(reference, a, b)


def test_first_argument_is_iterated_before_the_second_is_looked_at():
    class Container:
        def __contains__(self, x):
            raise AssertionError("looked at")
    with pytest.raises(TypeError, match="'int' object is not iterable"):
        setminus(5, Container())


def test_no_references_leak():
    a = [object() for _ in range(4)]
    b = a[:2]
    counts = [sys.getrefcount(x) for x in a]
    for _ in range(50):
        setminus(a, b)
        with pytest.raises(TypeError):
            setminus(a + [[]], set(b))
    assert [sys.getrefcount(x) for x in a] == counts


def test_introspection():
    assert module.__doc__ is None
    assert setminus.__name__ == setminus.__qualname__ == "setminus"
    assert setminus.__module__ == "setminus"
    assert setminus.__doc__ is None and setminus.__defaults__ is None
    assert str(inspect.signature(setminus)) == "(a, b)"
    assert setminus(b=[1], a=[1, 2]) == [2]
