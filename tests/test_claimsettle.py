import builtins
import collections
import inspect

import pytest
from hypothesis import given, strategies as st

import claimsettle as claimsettle_module
from claimsettle import claimsettle
from reference.claimsettle import claimsettle as reference
from reasoning_support import Tracked, TrackedSeq, both, outcome, refcounts

NAN = float("nan")


@pytest.mark.parametrize("entries, expected", [
    ([("v", 7)], ["v", 1, 1]),
    ([("a", 2), ("b", 2), ("b", 1)], ["b", 2, 3]),   # support counts every rank
    ([("a", 3), ("b", 1), ("b", 1)], ["a", 1, 3]),   # frequent only below the top
    ([("a", 2), ("b", 2)], ["a", 1, 2]),             # equal counts: the first wins
    ([("a", 1), ("b", 1.0), ("b", True)], ["b", 2, 3]),
    ([(1, 5), (True, 1)], [1, 2, 2]),
    ([(True, 5), (1, 1)], [True, 2, 2]),
    ([("a", 1, "s"), ("b", 0, "t")], ["a", 1, 2]),   # further items are ignored
    ((("a", 2), ("b", 2), ("b", 1)), ["b", 2, 3]),   # a tuple gives a list too
    ([["x", 1], ["y", 2]], ["y", 1, 2]),
    ([("a", 1), ("b", NAN)], ["a", 1, 2]),           # a later NaN is never top rank
    (["ab", "cd", "ce"], ["c", 2, 3]),               # str entries: characters 0 and 1
])
def test_examples(entries, expected):
    for fn in (claimsettle, reference):
        result = fn(entries)
        assert result == expected
        assert [type(r) for r in result] == [type(e) for e in expected]


def test_winner_is_read_again_from_its_entry():
    one, other = 1000 + int("1"), 1000 + int("1")
    assert one is not other
    for fn in (claimsettle, reference):
        assert fn([(one, 1), (other, 2)])[0] is other  # not the Counter's key


class NoLen:
    def __init__(self, entries):
        self.entries = entries

    def __iter__(self):
        return iter(self.entries)


@pytest.mark.parametrize("entries, exc, message", [
    ([], ValueError, "max() arg is an empty sequence"),
    ((e for e in [("a", 1)]), ValueError, "max() arg is an empty sequence"),
    ([("a", NAN), ("b", 1)], ValueError, "max() arg is an empty sequence"),
    ([(["a"], 1)], TypeError, "unhashable type: 'list'"),
    ([("a", 1), 5], TypeError, "'int' object is not subscriptable"),
    ([("a", 1), ["b"]], IndexError, "list index out of range"),
    ([("a", 1), ()], IndexError, "tuple index out of range"),
    ([("a", 1), ("b", "x")], TypeError, "'>' not supported between instances of 'str' and 'int'"),
    (5, TypeError, "'int' object is not iterable"),
    (NoLen([("a", 1)]), TypeError, "object of type 'NoLen' has no len()"),
])
def test_errors(entries, exc, message):
    for fn in (claimsettle, reference):
        if hasattr(entries, "__next__"):  # a fresh generator for each side
            entries = (e for e in [("a", 1)])
        with pytest.raises(exc) as info:
            fn(entries)
        assert str(info.value) == message


@given(st.lists(st.tuples(st.sampled_from(["a", "b", 1, 1.0, True, 0, (1,)]),
                          st.sampled_from([0, 1, 2, 1.0, True, 2.0, NAN])), max_size=8),
       st.sampled_from([list, tuple]))
def test_matches_reference(entries, kind):
    assert outcome(claimsettle, kind(entries)) == outcome(reference, kind(entries))


def _tracked_entries(log, ranks=(2, 1, 2, 2)):
    names = ["a", "b", "b", "a"]
    return ([TrackedSeq([Tracked(v, log, f"v{i}"), Tracked(r, log, f"r{i}")], log, f"e{i}")
             for i, (v, r) in enumerate(zip(names, ranks))],)


@pytest.mark.parametrize("make", [
    # every subscript, hash and comparison, in order: all values are
    # counted before any rank is read, each value hashed as soon as read
    _tracked_entries,
    lambda log: _tracked_entries(log, ranks=(1, 1, 1, 1)),
    lambda log: (TrackedSeq([("a", 1), ("b", 2)], log, "entries"),),
], ids=["tracked", "all-top", "iterated-three-times"])
def test_order_of_operations(make):
    both(claimsettle, reference, make)


def test_builtin_max_and_the_objects_it_is_given(monkeypatch):
    seen = {}
    real_max = builtins.max

    def spy(*args, **kwargs):
        arg = args[0]
        key = kwargs.get("key")
        seen[current].append((
            len(args), sorted(kwargs), type(arg).__name__, getattr(arg, "__qualname__", None),
            key and key.__qualname__, key and key.__name__,
            key and type(key.__closure__[0].cell_contents).__name__,
            key and key(("b", 0)),
        ))
        return real_max(*args, **kwargs)

    monkeypatch.setattr(builtins, "max", spy)
    # a module attribute of that name does not replace the builtin
    monkeypatch.setattr(claimsettle_module, "max", None, raising=False)
    entries = [("a", 2), ("b", 2), ("b", 1)]
    for current, fn in (("native", claimsettle), ("reference", reference)):
        seen[current] = []
        assert fn(entries) == ["b", 2, 3]
    assert seen["native"] == seen["reference"]
    assert seen["native"][0][3] == "claimsettle.<locals>.<genexpr>"
    assert seen["native"][1][4] == "claimsettle.<locals>.<lambda>"


def test_counter_imported_at_every_call(monkeypatch):
    made = []

    class Spy(collections.Counter):
        def __init__(self, iterable):
            made.append(type(iterable).__name__)
            super().__init__(iterable)

    monkeypatch.setattr(collections, "Counter", Spy)
    assert claimsettle([("a", 1)]) == ["a", 1, 1] == reference([("a", 1)])
    assert made == ["generator", "generator"]

    monkeypatch.delattr(collections, "Counter")
    for fn in (claimsettle, reference):
        with pytest.raises(ImportError) as info:
            fn([])  # the import comes before anything else
        assert str(info.value).startswith("cannot import name 'Counter' from 'collections' (")
    assert outcome(claimsettle, []) == outcome(reference, [])


def test_stop_iteration_inside_the_generator():
    class Counting:
        reads = 0

        def __getitem__(self, i):
            Counting.reads += 1
            if Counting.reads == 2:
                raise StopIteration  # inside a generator: a RuntimeError
            return "v"

    for fn in (claimsettle, reference):
        Counting.reads = 0
        with pytest.raises(RuntimeError, match="^generator raised StopIteration$") as info:
            fn([Counting(), Counting(), Counting()])
        assert type(info.value.__cause__) is StopIteration
        assert Counting.reads == 2


class Mutating:
    def __init__(self, entries, change):
        self.entries, self.change = entries, change

    def __eq__(self, other):
        self.change(self.entries)
        return True

    def __hash__(self):
        return 0


@pytest.mark.parametrize("change", [
    list.clear,
    lambda e: e.append(("z", 1)) if len(e) < 30 else None,
])
def test_entries_changed_by_the_rank_test(change):
    results = []
    for fn in (claimsettle, reference):
        entries = [("a", 1), ("b", 1)]
        entries.append(("c", Mutating(entries, change)))
        results.append(outcome(fn, entries))
    assert results[0] == results[1]


def test_references():
    v, entries, bad = "wert" * 3, None, [("a", 1), (["x"], 1)]
    entries = [(v, 1), ("b", 2), (v, 2)]
    before = refcounts(v, entries, bad)
    for _ in range(100):
        assert claimsettle(entries) == [v, 2, 3]
        with pytest.raises(TypeError):
            claimsettle(bad)
        with pytest.raises(ValueError):
            claimsettle([])
    after = refcounts(v, entries, bad)
    assert after == before


def test_function_object():
    assert claimsettle.__name__ == claimsettle.__qualname__ == "claimsettle"
    assert claimsettle.__doc__ is None and claimsettle.__defaults__ is None
    assert str(inspect.signature(claimsettle)) == "(eintraege)"
