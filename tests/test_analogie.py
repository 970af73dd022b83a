import inspect

import pytest
from hypothesis import given, strategies as st

from analogie import analogie
from reference.analogie import analogie as reference
from reasoning_support import Tracked, TrackedSeq, both, outcome, refcounts


@pytest.mark.parametrize("pairs, a, b, c, expected", [
    ([], 1, 2, 3, ""),
    ([(1, 2), (3, 4)], 1, 2, 3, 4),
    ([(3, 4), (1, 2)], 1, 2, 3, 4),             # the partner may stand first
    ([(1, 2), (3, 4), (3, 5)], 1, 2, 3, 4),     # the first pair with c wins
    ([(1, 9), (1, 2)], 1, 2, 1, 9),             # c equal to a
    ([(1, 5), (3, 4)], 1, 2, 3, ""),            # no known pair
    ([(1, 2), (5, 6)], 1, 2, 3, ""),            # no pair begins with c
    ([(1, 2), (3, 4), (5,)], 1, 2, 3, 4),       # the short pair is never reached
    (["ab", "cd"], "a", "b", "c", "d"),
    ([[1, 2], [3, None]], 1, 2, 3, None),
    ([(1, 2), (3, "")], 1, 2, 3, ""),
    ([(True, 2.0), (1.0, "x")], 1, 2, 1, 2.0),
    (((1, 2), (3, 4)), 1, 2, 3, 4),
    ({(1, 2): 0}, 1, 2, 1, 2),
])
def test_examples(pairs, a, b, c, expected):
    for fn in (analogie, reference):
        result = fn(pairs, a, b, c)
        assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize("pairs, a, b, c, message", [
    ([(1, 2), (3, 4), (5,)], 1, 2, 7, "not enough values to unpack (expected 2, got 1)"),
    ([(1, 2), (3, 4), (5,)], 9, 2, 3, "not enough values to unpack (expected 2, got 1)"),
    ([(1, 2), ()], 1, 2, 7, "not enough values to unpack (expected 2, got 0)"),
    ([(1, 2), (3, 4, 5)], 1, 2, 3, "too many values to unpack (expected 2)"),
    ([(1, 2), [3, 4, 5]], 1, 2, 3, "too many values to unpack (expected 2)"),
    ([(1, 2), "abc"], 1, 2, 3, "too many values to unpack (expected 2)"),
    ([(1, 2), 7], 1, 2, 3, "cannot unpack non-iterable int object"),
    ([None], 1, 2, 3, "cannot unpack non-iterable NoneType object"),
    (5, 1, 2, 3, "'int' object is not iterable"),
])
def test_errors(pairs, a, b, c, message):
    for fn in (analogie, reference):
        with pytest.raises((ValueError, TypeError)) as info:
            fn(pairs, a, b, c)
        assert str(info.value) == message


def test_one_shot_iterator():
    # the inner scan goes on from the outer iterator's position
    for fn in (analogie, reference):
        assert fn(iter([(3, 4), (1, 2), (3, 5)]), 1, 2, 3) == 5
        assert fn((p for p in [(3, 4), (1, 2), (7, 8)]), 1, 2, 3) == ""
        rest = iter([(1, 2), (9, 9), (3, 4), (5, 6)])
        assert fn(rest, 1, 2, 3) == 4
        assert next(rest) == (5, 6)  # nothing after the partner is read


def test_nan_never_matches_itself():
    nan = float("nan")
    for fn in (analogie, reference):
        assert fn([(nan, 2), (3, 4)], nan, 2, 3) == ""
        assert fn([(1, 2), (nan, 4)], 1, 2, nan) == ""


def test_partner_is_the_callers_object():
    partner = [1, 2]
    for pairs in ([(1, 2), (3, partner)], [[1, 2], [3, partner]]):
        assert analogie(pairs, 1, 2, 3) is partner


values = st.sampled_from([0, 1, 2, 1.0, True, "a", None])
pair = st.one_of(
    st.tuples(values, values),
    st.lists(values, min_size=2, max_size=2),
    st.sampled_from(["ab", "a1", (1,), (1, 2, 3), 4]),  # odd and malformed items
)


@given(st.lists(pair, max_size=8), values, values, values,
       st.sampled_from([list, tuple, iter]))
def test_matches_reference(pairs, a, b, c, kind):
    assert outcome(analogie, kind(pairs), a, b, c) == outcome(reference, kind(pairs), a, b, c)


class Pair:
    """A pair whose iteration is logged."""

    def __init__(self, items, log, name):
        self.items, self.log, self.name = items, log, name

    def __iter__(self):
        self.log.append(("iter", self.name))
        return self._values()

    def _values(self):
        for v in self.items:
            self.log.append(("next", self.name))
            yield v


def _tracked_pairs(log, kind=list, found=True):
    t = lambda v, n: Tracked(v, log, n)  # noqa: E731
    pairs = [(t(5, "x0"), t(6, "y0")), [t(1, "x1"), t(2, "y1")],
             Pair([t(3, "x2"), t(4, "y2")], log, "p2"), (t(1, "x3"), t(2, "y3"))]
    return kind(pairs), t(1, "a"), t(2, "b"), t(3 if found else 8, "c")


@pytest.mark.parametrize("make", [
    _tracked_pairs,
    lambda log: _tracked_pairs(log, found=False),
    lambda log: _tracked_pairs(log, kind=iter),
    lambda log: _tracked_pairs(log, kind=lambda p: TrackedSeq(p, log, "pairs")),
    lambda log: ([Pair([1, 2, 3, 4], log, "long")], 1, 2, 3),  # asks for 3 values, no more
    lambda log: ([("a", "b"), ("c", "d")], Tracked("a", log, "a"), "b", Tracked("c", log, "c")),
], ids=["tracked", "not-found", "iterator", "sequence", "too-many", "reflected"])
def test_order_of_operations(make):
    both(analogie, reference, make)


class Mutating:
    """Equal to nothing; changes the scanned list when compared."""

    def __init__(self, pairs, change):
        self.pairs, self.change = pairs, change

    def __eq__(self, other):
        self.change(self.pairs)
        return False


@pytest.mark.parametrize("change", [
    list.clear,
    lambda p: p.extend([(3, 4)]) if len(p) < 50 else None,
    lambda p: p.pop(0) if p else None,
])
def test_list_changed_during_scan(change):
    results = []
    for fn in (analogie, reference):
        pairs = [(1, 2), (7, 7), (1, 2), (3, 9)]
        results.append(outcome(fn, pairs, 1, 2, Mutating(pairs, change)))
        pairs = [(1, 2), (7, 7), (1, 2), (3, 9)]
        results.append(outcome(fn, pairs, Mutating(pairs, change), 2, 3))
    assert results[:2] == results[2:]


def test_references():
    partner = object()
    pairs = [(1, 2), ("c", partner)]
    bad = [(1, 2), (3,)]
    before = refcounts(pairs, partner, bad)
    for _ in range(100):
        assert analogie(pairs, 1, 2, "c") is partner
        assert analogie(pairs, 1, 3, "c") == ""
        with pytest.raises(ValueError):
            analogie(bad, 1, 2, "c")
    after = refcounts(pairs, partner, bad)
    assert after == before


def test_function_object():
    assert analogie.__name__ == analogie.__qualname__ == "analogie"
    assert analogie.__doc__ is None and analogie.__defaults__ is None
    assert str(inspect.signature(analogie)) == "(pairs, a, b, c)"


@pytest.mark.parametrize(
    "case",
    [
        # (pairs, a, b, c) made afresh: a str is ready once it is used
        lambda u: ([(u("apple"), "v")], u("pear"), "v", "x"),
        lambda u: ([("k", "v"), (u("apple"), "w")], "k", "v", u("pear")),
        lambda u: ([("k", "v"), (u("pear"), "w")], "k", "v", u("pear")),
        lambda u: ([("k", u("vase")), ("p", "w")], "k", u("vast"), "p"),
    ],
)
def test_unready_strs_compare_by_their_text(case):
    from support import unready_str

    assert analogie(*case(unready_str)) == reference(*case(unready_str))
