"""The filter that freshtriples and setminus share, tested once for both
(each table runs against both functions), and freshtriples' own function
object.  setminus' own checks are in test_setminus.py."""
import inspect

import pytest
from hypothesis import given, strategies as st

from freshtriples import freshtriples
from reference.freshtriples import freshtriples as reference_freshtriples
from reference.setminus import setminus as reference_setminus
from reasoning_support import Tracked, TrackedSeq, both, outcome, refcounts
from setminus import setminus
from support import unready_str

TOOLS = [pytest.param(freshtriples, reference_freshtriples, id="freshtriples"),
         pytest.param(setminus, reference_setminus, id="setminus")]

T1, T2 = ("a", "ist", "b"), ("b", "ist", "c")


@pytest.mark.parametrize("fn, reference", TOOLS)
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
    ([1, 2], lambda: iter([2, 1]), [2]),          # the tests consume the iterator
    ([1, True, 1.0, 2], [1], [2]),
    (lambda: iter([T1, T2]), [T2], [T1]),
    (lambda: (t for t in [T1, T2, T1]), {T1}, [T2]),
    ([1, 2, 2, 3, 1], [1], [2, 2, 3]),
    ([3, 1, 2], {2}, [3, 1]),
    ([1, 2], [2, 3, 4], [1]),
    ([1, 1.0, True], [1], []),
    ("abca", "b", ["a", "c", "a"]),
    ([1, 2], {2: "x"}, [1]),
    ([[1], [2]], [[1]], [[2]]),
    (lambda: (x for x in [4, 5, 4]), (5,), [4, 4]),
    ([1, 2], frozenset(), [1, 2]),
    # Plain elements against entries that only the protocol settles.
    ([1, 2, 3], [2.0, "x", (1,), True], [3]),
    ([("a", 1), ("a", 2), ("b", 1)], [("a", 1.0), ("a", True, 5), ["b", 1]], [("a", 2), ("b", 1)]),
    ([("a", 2), ("a", 1)], [("a", True)], [("a", 2)]),
    ([("a", "b"), ("a",), ("a", "b", "c")], [("a", "b")], [("a",), ("a", "b", "c")]),
    ([(1, 2), (1, 2.0), (1, (2,))], [(1, 2)], [(1, (2,))]),
    ([10**30, -5, 0], [10**30 + 0, 0, -5.0], []),
    (["", "é", "ab", "€€"], ("ab", "€€", ""), ["é"]),
])
def test_examples(fn, reference, new, known, expected):
    fresh = lambda x: x() if callable(x) else x  # a one-shot iterator for each call  # noqa: E731
    assert fn(fresh(new), fresh(known)) == expected
    assert reference(fresh(new), fresh(known)) == expected


@pytest.mark.parametrize("fn, reference", TOOLS)
@pytest.mark.parametrize("new, known, message", [
    (5, [], "'int' object is not iterable"),
    (None, 5, "'NoneType' object is not iterable"),   # first argument first
    ([T1], 5, "argument of type 'int' is not iterable"),
    ([["a", "b", "c"]], {T1}, "unhashable type: 'list'"),
    ([T1, ["a"]], {T2}, "unhashable type: 'list'"),
    (["a", 1], "abc", "'in <string>' requires string as left operand, not int"),
    ([[1]], {1}, "unhashable type: 'list'"),
    ([{}], {1: 2}, "unhashable type: 'dict'"),
])
def test_errors(fn, reference, new, known, message):
    for f in (fn, reference):
        with pytest.raises(TypeError) as info:
            f(new, known)
        assert str(info.value) == message


@pytest.mark.parametrize("fn, reference", TOOLS)
def test_new_list_of_the_callers_objects(fn, reference):
    new = [("a",), ["b"], object()]
    result = fn(new, [])
    assert result == new and result is not new
    assert all(r is n for r, n in zip(result, new))


@pytest.mark.parametrize("fn, reference", TOOLS)
@pytest.mark.parametrize("kind", [list, tuple])
def test_nan_identity(fn, reference, kind):
    nan, other = float("nan"), float("nan")
    for f in (fn, reference):
        result = f([nan, other, (nan,), (other,)], kind([nan, (nan,)]))  # identity, then ==
        assert len(result) == 2 and result[0] is other and result[1][0] is other


@pytest.mark.parametrize("fn, reference", TOOLS)
@given(st.lists(st.sampled_from([0, 1, 2, 1.0, True, "a", (1, 2), (1, 2.0)]), max_size=10),
       st.lists(st.sampled_from([0, 2, 1.0, "a", "b", (1, 2)]), max_size=5),
       st.sampled_from([list, tuple, set, frozenset, dict.fromkeys, iter]),
       st.sampled_from([list, iter]))
def test_matches_reference(fn, reference, new, known, kind, first):
    assert outcome(fn, first(new), kind(known)) == outcome(reference, first(new), kind(known))


values = st.one_of(st.integers(-4, 4), st.integers(-4, 4).map(float), st.booleans(),
                   st.sampled_from(["a", "b", "ab", ""]))
plain = st.one_of(st.integers(-3, 3), st.integers(2**62, 2**62 + 2), st.sampled_from(["a", "b", "é", ""]))


@pytest.mark.parametrize("fn, reference", TOOLS)
@given(st.lists(values, max_size=15), st.lists(values, max_size=8),
       st.sampled_from([list, tuple, set, frozenset, dict.fromkeys, "".join]))
def test_same_objects_as_reference(fn, reference, a, b, container):
    if container == "".join:
        a = [x for x in a if isinstance(x, str)]
        b = [x for x in b if isinstance(x, str)]
    b = container(b)
    got, want = fn(a, b), reference(a, b)
    assert got == want
    assert [id(x) for x in got] == [id(x) for x in want]


@pytest.mark.parametrize("fn, reference", TOOLS)
@given(st.lists(st.one_of(plain, st.tuples(plain, plain), st.tuples(plain, values)), max_size=12),
       st.lists(st.one_of(plain, values, st.tuples(plain, plain), st.tuples(plain, values),
                          st.tuples(plain)), max_size=8),
       st.sampled_from([list, tuple]))
def test_plain_elements_against_lists_and_tuples(fn, reference, a, b, container):
    b = container(b)
    got, want = fn(a, b), reference(a, b)
    assert [id(x) for x in got] == [id(x) for x in want]


@pytest.mark.parametrize("fn, reference", TOOLS)
@pytest.mark.parametrize("kind", [list, tuple])
def test_strs_not_yet_ready(fn, reference, kind):
    # A str made through the legacy wide-character API has no length or
    # text to compare until it is readied; two such strs are not equal
    # for that.
    u = unready_str
    new = [u("apple"), (u("pear"), "x"), u("kiwi"), "x"]
    known = kind([u("pear"), ("pear", u("y")), (u("fig"), u("x")), u("kiwi"), u("y")])
    assert fn(new, known) == ["apple", ("pear", "x"), "x"]
    assert fn(["", ("", "x")], kind([u("pear"), (u("fig"), u("x"))])) == ["", ("", "x")]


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


@pytest.mark.parametrize("fn, reference", TOOLS)
@pytest.mark.parametrize("make", [
    lambda log: _tracked(log, lambda k, log: k),
    lambda log: _tracked(log, lambda k, log: tuple(k)),
    lambda log: _tracked(log, lambda k, log: set(k)),
    lambda log: _tracked(log, lambda k, log: dict.fromkeys(k)),
    lambda log: _tracked(log, Container),
    lambda log: _tracked(log, lambda k, log: iter(k)),
    lambda log: _tracked(log, lambda k, log: TrackedSeq(k, log, "known")),
    lambda log: (TrackedSeq([1, 2, 3], log, "new"), [2]),
    # Plain elements and entries around entries that log their compares.
    lambda log: ([1, "a", ("a", 1), 2], [0, Tracked(2, log, "k2"), "a", ("a", Tracked(1, log, "k1"))]),
    lambda log: ([1, "a", ("a", 1), 2], (0, Tracked(2, log, "k2"), "b", ("a", Tracked(1, log, "k1")))),
], ids=["list", "tuple", "set", "dict", "contains", "iterator", "sequence", "first-iterated",
        "plain-list", "plain-tuple"])
def test_order_of_operations(fn, reference, make):
    both(fn, reference, make)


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


@pytest.mark.parametrize("fn, reference", TOOLS)
@pytest.mark.parametrize("container", [list, set])
def test_operations_match_reference(fn, reference, container):
    runs = []
    for f in (fn, reference):
        log = []
        a = [Item(log, "a1", 1), Item(log, "a2", 2), Item(log, "a3", 1)]
        b = container([Item(log, "b2", 2), Item(log, "b1", 1)])
        log.clear()
        runs.append(([x.name for x in f(a, b)], log))
    assert runs[0] == runs[1]


class Mutating:
    def __init__(self, known, change):
        self.known, self.change = known, change

    def __eq__(self, other):
        self.change(self.known)
        return False

    __hash__ = object.__hash__


CHANGES = [
    list.clear,
    lambda k: k.extend([1, 2]) if len(k) < 40 else None,
    lambda k: k.pop() if k else None,
    lambda k: k.insert(0, 3) if len(k) < 40 else None,
]


@pytest.mark.parametrize("fn, reference", TOOLS)
@pytest.mark.parametrize("change", CHANGES)
def test_known_list_changed_by_eq(fn, reference, change):
    results = []
    for f in (fn, reference):
        known = [1, 2, 3]
        new = [Mutating(known, change), 2, Mutating(known, change), 3]
        r = f(new, known)
        results.append(([x if isinstance(x, int) else "m" for x in r], known))
    assert results[0] == results[1]


@pytest.mark.parametrize("fn, reference", TOOLS)
@pytest.mark.parametrize("change", CHANGES)
def test_known_list_changed_by_an_entry_during_a_plain_scan(fn, reference, change):
    # A plain element is compared in place with the plain entries; the
    # entry that runs code may change the list under the scan.
    results = []
    for f in (fn, reference):
        known = [5, 6]
        known[1:1] = [Mutating(known, change)]
        new = [7, 1, 3, 2, ("t", 1), 6]
        results.append((f(new, known), len(known)))
    assert results[0] == results[1]


@pytest.mark.parametrize("fn, reference", TOOLS)
def test_known_list_shrinking_during_eq(fn, reference):
    b = [0, 1, 2, 3]

    class Shrinker:
        def __eq__(self, other):
            if b:
                b.pop()
            return False

    a = [Shrinker() for _ in range(3)]
    got = fn(a, b)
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


@pytest.mark.parametrize("fn, reference", TOOLS)
def test_exception_at_the_first_element_that_reaches_it(fn, reference):
    runs = []
    for f in (fn, reference):
        log = []
        a = [Raising(log, "ok"), Raising(log, "bad", KeyError("x")), Raising(log, "later")]
        runs.append((outcome(f, a, [0]), log))
    assert runs[0] == runs[1] == (("raised", KeyError, "'x'"), ["ok", "bad"])


@pytest.mark.parametrize("fn, reference", TOOLS)
def test_exception_from_an_entry_during_a_plain_scan(fn, reference):
    for f in (fn, reference):
        log = []
        with pytest.raises(KeyError):
            f([1, 2], [1, Raising(log, "bad", KeyError("x")), 2])
        assert log == ["bad"]


@pytest.mark.parametrize("fn, reference", TOOLS)
def test_first_argument_is_iterated_before_the_second_is_looked_at(fn, reference):
    class Known:
        def __contains__(self, x):
            raise AssertionError("looked at")
    with pytest.raises(TypeError, match="'int' object is not iterable"):
        fn(5, Known())


@pytest.mark.parametrize("fn, reference", TOOLS)
def test_references(fn, reference):
    t = ("x", "y", "z")
    objs = [object() for _ in range(4)]
    new, known, bad = [t, T1] + objs, [T1] + objs[:2], [["a"]]
    before = refcounts(t, new, known, bad, *objs)
    for _ in range(100):
        assert fn(new, known) == [t] + objs[2:]
        assert fn([1, "a", t], [2, 1.0, "b", t]) == ["a"]
        with pytest.raises(TypeError):
            fn(bad, {T1})
        with pytest.raises(TypeError):
            fn(objs + [[]], set(objs[:2]))
    after = refcounts(t, new, known, bad, *objs)
    assert after == before


def test_function_object():
    assert freshtriples.__name__ == freshtriples.__qualname__ == "freshtriples"
    assert freshtriples.__doc__ is None and freshtriples.__defaults__ is None
    assert str(inspect.signature(freshtriples)) == "(neue_tripletts, vorhandene_tripletts)"
    assert freshtriples(vorhandene_tripletts=[T1], neue_tripletts=[T1, T2]) == [T2]

