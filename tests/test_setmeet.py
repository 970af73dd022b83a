import builtins
import inspect
import sys

import pytest
from hypothesis import given, strategies as st

import setmeet as module
from setmeet import setmeet
from reference.setmeet import setmeet as reference
from support import outcome, unready_str


@pytest.mark.parametrize("a, b, expected", [
    ([1, 2, 2, 3], [2, 3, 4], {2, 3}),
    ([], [1], set()),
    ([1], [], set()),
    ([1, 2], [3, 4], set()),
    ("abca", "cad", {"a", "c"}),
    ({1: "x", 2: "y"}, {2: "z", 3: "w"}, {2}),
    ((1, 2), frozenset({2}), {2}),
    ({5}, (x for x in [5, 6]), {5}),
])
def test_examples(a, b, expected):
    got = setmeet(a, b)
    assert type(got) is list
    assert len(got) == len(expected) and set(got) == expected


def test_one_iterator_as_both_arguments():
    it = iter([1, 2, 3])
    assert setmeet(it, it) == []


@pytest.mark.parametrize("a, b, winner", [
    ([1], [1.0], "b"),         # equal sizes: the object of b
    ([1, 2], [1.0], "b"),      # b's set is smaller
    ([1.0], [1, 2], "a"),      # a's set is smaller
    ([True], [1], "b"),
    ([1, 1.0], [True], "b"),   # the first of equal objects stays in a's set
])
def test_which_equal_object_is_kept(a, b, winner):
    (got,) = setmeet(a, b)
    source = a if winner == "a" else b
    assert got is source[0]


hashables = st.one_of(st.integers(-5, 5), st.floats(-3, 3).map(round),
                      st.booleans(), st.sampled_from(["a", "b", "", (1,), (1, 2)]),
                      st.integers(-3, 3).map(float))


@given(st.lists(hashables, max_size=12), st.lists(hashables, max_size=12))
def test_matches_reference_object_for_object(a, b):
    got, want = setmeet(a, b), reference(a, b)
    # Both build the same sets in the same process, so even the order and
    # the identity of every element agree.
    assert got == want
    assert [id(x) for x in got] == [id(x) for x in want]


class Key:
    """A hashable object logging its __hash__ and __eq__ calls."""

    def __init__(self, log, name, value):
        self.log, self.name, self.value = log, name, value

    def __hash__(self):
        self.log.append(("hash", self.name))
        return hash(self.value)

    def __eq__(self, other):
        self.log.append(("eq", self.name, getattr(other, "name", other)))
        return isinstance(other, Key) and self.value == other.value


def test_hash_and_eq_calls_match_reference():
    runs = []
    for fn in (setmeet, reference):
        log = []
        a = [Key(log, "a1", 1), Key(log, "a2", 2), Key(log, "a1'", 1)]
        b = [Key(log, "b2", 2), Key(log, "b3", 3)]
        runs.append(([x.name for x in fn(a, b)], log))
    assert runs[0] == runs[1]


def logging_iter(log, name, items):
    for x in items:
        log.append((name, x))
        yield x


@pytest.mark.parametrize("a_items, b", [
    ([1, [2], 3], [1]),        # unhashable element in a: b is never looked at
    ([1, 2], 5),               # b not iterable, after a is consumed
    ([1, 2], [[1]]),           # unhashable element in b
])
def test_errors_match_reference(a_items, b):
    runs = []
    for fn in (setmeet, reference):
        log = []
        b_arg = logging_iter(log, "b", b) if isinstance(b, list) else b
        runs.append((outcome(fn, logging_iter(log, "a", a_items), b_arg), log))
    assert runs[0] == runs[1]
    assert runs[0][0][1] is TypeError
    if a_items[1] == [2]:
        assert ("b", 1) not in runs[0][1]


def test_errors_of_plain_arguments():
    for args in [(5, [1]), ([1], 5), ([[1]], [1]), ([1], [{}])]:
        got = outcome(setmeet, *args)
        assert got[0] == "raised" and got == outcome(reference, *args)


def test_the_set_and_list_types_are_not_looked_up():
    saved = builtins.set, builtins.list
    builtins.set = builtins.list = None
    try:
        result = setmeet([1, 2], [2])
    finally:
        builtins.set, builtins.list = saved
    assert result == [2]


def test_no_references_leak():
    a = [object() for _ in range(5)]
    b = a[2:] + [object()]
    counts = [sys.getrefcount(x) for x in a + b]
    for _ in range(50):
        setmeet(a, b)
        with pytest.raises(TypeError):
            setmeet(a, b + [[]])
    assert [sys.getrefcount(x) for x in a + b] == counts
    result = setmeet(a, b)
    assert sorted(map(id, result)) == sorted(map(id, a[2:]))


def test_introspection():
    assert module.__doc__ is None
    assert setmeet.__name__ == setmeet.__qualname__ == "setmeet"
    assert setmeet.__module__ == "setmeet"
    assert setmeet.__doc__ is None and setmeet.__defaults__ is None
    assert str(inspect.signature(setmeet)) == "(a, b)"
    assert setmeet(b=[1], a=[1]) == [1]


@pytest.mark.parametrize("n", [0, 1, 2, 3, 8, 17])
def test_result_has_the_room_list_gives_it(n):
    got, want = setmeet(range(n), list(range(n))), reference(range(n), list(range(n)))
    assert sorted(got) == sorted(want)
    assert sys.getsizeof(got) == sys.getsizeof(want)


def test_strs_not_yet_ready():
    # Legacy wide-character strs, not yet ready, are hashed and compared by
    # value as any other str.
    got = setmeet([unready_str("pear"), unready_str("kiwi")], [unready_str("apple"), unready_str("pear")])
    assert got == ["pear"]
