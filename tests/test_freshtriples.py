import inspect

import pytest
from hypothesis import given, strategies as st

from freshtriples import freshtriples
from reference.freshtriples import freshtriples as reference
from reasoning_support import Tracked, TrackedSeq, both, outcome, refcounts

T1, T2 = ("a", "ist", "b"), ("b", "ist", "c")


@pytest.mark.parametrize("new, known, expected", [
    ([], 5, []),                                  # the known side is never looked at
    ([T1, T2, T1], [T1], [T2]),
    ([T1, T2, T1], [], [T1, T2, T1]),
    ([T1, T2], set(), [T1, T2]),
    ([T1, T2], {T2: 0}, [T1]),                    # a dict by its keys
    ([T1, T2], frozenset([T1]), [T2]),
    ([T1, T2], (T2,), [T1]),
    ([("a", "b", "c")], [["a", "b", "c"]], [("a", "b", "c")]),
    ([["a", "b", "c"], ["d", "e", "f"]], [["a", "b", "c"]], [["d", "e", "f"]]),
    (["ab", "x"], "abc", ["x"]),                  # substring test
    ([1, 2], iter([2, 1]), [2]),                  # the tests consume the iterator
    ([1, True, 1.0, 2], [1], [2]),
    (iter([T1, T2]), [T2], [T1]),
    ((t for t in [T1, T2, T1]), {T1}, [T2]),
])
def test_examples(new, known, expected):
    assert freshtriples(new, known) == expected


@pytest.mark.parametrize("new, known, message", [
    (5, [], "'int' object is not iterable"),
    (None, 5, "'NoneType' object is not iterable"),   # first argument first
    ([T1], 5, "argument of type 'int' is not iterable"),
    ([["a", "b", "c"]], {T1}, "unhashable type: 'list'"),
    ([T1, ["a"]], {T2}, "unhashable type: 'list'"),
    (["a", 1], "abc", "'in <string>' requires string as left operand, not int"),
])
def test_errors(new, known, message):
    for fn in (freshtriples, reference):
        with pytest.raises(TypeError) as info:
            fn(new, known)
        assert str(info.value) == message


def test_new_list_of_the_callers_objects():
    new = [("a",), ["b"]]
    result = freshtriples(new, [])
    assert result == new and result is not new
    assert all(r is n for r, n in zip(result, new))


def test_nan_identity():
    nan, other = float("nan"), float("nan")
    for fn in (freshtriples, reference):
        result = fn([nan, other], [nan])  # identity first, then equality
        assert len(result) == 1 and result[0] is other


@given(st.lists(st.sampled_from([0, 1, 2, 1.0, True, "a", (1, 2), (1, 2.0)]), max_size=10),
       st.lists(st.sampled_from([0, 2, 1.0, "a", "b", (1, 2)]), max_size=5),
       st.sampled_from([list, tuple, set, frozenset, dict.fromkeys, iter]),
       st.sampled_from([list, iter]))
def test_matches_reference(new, known, kind, first):
    assert (outcome(freshtriples, first(new), kind(known))
            == outcome(reference, first(new), kind(known)))


class Container:
    """A second argument with its own containment method."""

    def __init__(self, items, log):
        self.items, self.log = items, log

    def __contains__(self, x):
        self.log.append(("contains", x.name if isinstance(x, Tracked) else x))
        return x in self.items


def _tracked(log, known_kind):
    t = [Tracked(v, log, f"t{i}") for i, v in enumerate([1, 2, 3, 2])]
    known = [Tracked(2, log, "k2"), Tracked(9, log, "k9")]
    return t, known_kind(known, log)


@pytest.mark.parametrize("make", [
    lambda log: _tracked(log, lambda k, log: k),
    lambda log: _tracked(log, lambda k, log: tuple(k)),
    lambda log: _tracked(log, lambda k, log: set(k)),
    lambda log: _tracked(log, lambda k, log: dict.fromkeys(k)),
    lambda log: _tracked(log, Container),
    lambda log: _tracked(log, lambda k, log: iter(k)),
    lambda log: _tracked(log, lambda k, log: TrackedSeq(k, log, "known")),
    lambda log: (TrackedSeq([1, 2, 3], log, "new"), [2]),
], ids=["list", "tuple", "set", "dict", "contains", "iterator", "sequence", "first-iterated"])
def test_order_of_operations(make):
    both(freshtriples, reference, make)


class Mutating:
    def __init__(self, known, change):
        self.known, self.change = known, change

    def __eq__(self, other):
        self.change(self.known)
        return False

    __hash__ = object.__hash__


@pytest.mark.parametrize("change", [
    list.clear,
    lambda k: k.extend([1, 2]) if len(k) < 40 else None,
    lambda k: k.pop() if k else None,
])
def test_known_list_changed_by_eq(change):
    results = []
    for fn in (freshtriples, reference):
        known = [1, 2, 3]
        new = [Mutating(known, change), 2, Mutating(known, change), 3]
        r = fn(new, known)
        results.append([x if isinstance(x, int) else "m" for x in r])
    assert results[0] == results[1]


def test_references():
    t = ("x", "y", "z")
    new, known, bad = [t, T1], [T1], [["a"]]
    before = refcounts(t, new, known, bad)
    for _ in range(100):
        assert freshtriples(new, known) == [t]
        with pytest.raises(TypeError):
            freshtriples(bad, {T1})
    after = refcounts(t, new, known, bad)
    assert after == before


def test_function_object():
    assert freshtriples.__name__ == freshtriples.__qualname__ == "freshtriples"
    assert freshtriples.__doc__ is None and freshtriples.__defaults__ is None
    assert str(inspect.signature(freshtriples)) == "(neue_tripletts, vorhandene_tripletts)"
