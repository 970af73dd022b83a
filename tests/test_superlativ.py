import builtins
import inspect

import pytest
from hypothesis import given, strategies as st

import superlativ as superlativ_module
from reference.superlativ import superlativ as reference
from reasoning_support import Tracked, TrackedSeq, both, outcome, refcounts
from superlativ import superlativ

NAN = float("nan")
PAIRS = [("a", 3), ("b", 7), ("c", 1), ("d", 7), ("e", 1)]


@pytest.mark.parametrize("modus, expected", [
    ("max", ("b", 7)),     # ties go to the first pair in both modes
    ("min", ("c", 1)),
    ("MAX", ("c", 1)),
    ("Max", ("c", 1)),
    (" max", ("c", 1)),
    ("max ", ("c", 1)),
    (None, ("c", 1)),
    (1, ("c", 1)),
    (type("S", (str,), {})("max"), ("b", 7)),
])
def test_mode(modus, expected):
    for fn in (superlativ, reference):
        assert fn(PAIRS, modus) == expected


class Unequal:
    def __eq__(self, other):
        raise AssertionError("modus compared")


@pytest.mark.parametrize("liste", [[], (), None, 0, "", {}])
def test_false_liste_returns_none_before_the_mode(liste):
    assert superlativ(liste, Unequal()) is None


@pytest.mark.parametrize("liste, modus, expected", [
    ([("x", 5)], "max", ("x", 5)),
    ([("x", 5)], "min", ("x", 5)),
    ([("x", 1, 99), ("y", 2, -5)], "min", ("x", 1, 99)),  # further items ignored
    ([("z", 1), ("a", 1)], "max", ("z", 1)),              # labels are not compared
    ([("n", NAN), ("a", 1), ("b", 9)], "max", ("n", NAN)),
    ([("n", NAN), ("a", 1), ("b", 9)], "min", ("n", NAN)),
    ([("a", 1), ("n", NAN), ("b", 9)], "max", ("b", 9)),
    ([("a", 1), ("b", True), ("c", 1.0)], "max", ("a", 1)),
    (["ab", "cd"], "max", "cd"),                          # characters as pairs
    ({("a", 1): 0, ("b", 2): 0}, "max", ("b", 2)),
])
def test_examples(liste, modus, expected):
    for fn in (superlativ, reference):
        assert outcome(fn, liste, modus) == outcome(lambda: expected)


def test_returns_the_callers_pair():
    pairs = [["a", 1], ["b", 2]]
    assert superlativ(pairs, "max") is pairs[1]
    assert superlativ(pairs, "min") is pairs[0]


@pytest.mark.parametrize("liste, modus, exc, message", [
    (5, "max", TypeError, "'int' object is not iterable"),
    (iter([]), "max", ValueError, "max() arg is an empty sequence"),
    (iter([]), "min", ValueError, "min() arg is an empty sequence"),
    ([("a",)], "max", IndexError, "tuple index out of range"),
    ([["a"]], "min", IndexError, "list index out of range"),
    ([5], "max", TypeError, "'int' object is not subscriptable"),
    ([("a", 1), ("b", "x")], "max", TypeError,
     "'>' not supported between instances of 'str' and 'int'"),
    ([("a", 1), ("b", "x")], "min", TypeError,
     "'<' not supported between instances of 'str' and 'int'"),
])
def test_errors(liste, modus, exc, message):
    for fn in (superlativ, reference):
        if hasattr(liste, "__next__"):  # a fresh iterator for each side
            liste = iter([])
        with pytest.raises(exc) as info:
            fn(liste, modus)
        assert str(info.value) == message


@given(st.lists(st.tuples(st.sampled_from("abc"),
                          st.sampled_from([0, 1, 2, 1.0, True, -1.5, NAN])), max_size=8),
       st.sampled_from(["max", "min", "Max", None]),
       st.sampled_from([list, tuple, iter]))
def test_matches_reference(pairs, modus, kind):
    assert outcome(superlativ, kind(pairs), modus) == outcome(reference, kind(pairs), modus)


class Liste(TrackedSeq):
    def __bool__(self):
        self.log.append(("bool", self.name))
        return bool(self.items)


@pytest.mark.parametrize("make", [
    lambda log: (Liste([TrackedSeq(["l", Tracked(v, log, f"v{i}")], log, f"p{i}")
                        for i, v in enumerate([3, 7, 1, 7])], log, "liste"),
                 Tracked("max", log, "modus")),
    lambda log: (Liste([(i, Tracked(v, log, f"v{i}")) for i, v in enumerate([3, 1, 1])], log,
                       "liste"), Tracked("min", log, "modus")),
    lambda log: (Liste([], log, "liste"), Tracked("max", log, "modus")),
], ids=["max", "min", "empty"])
def test_order_of_operations(make):
    both(superlativ, reference, make)


def test_builtins_at_each_use_and_the_key(monkeypatch):
    seen = []

    def spy(name):
        real = getattr(builtins, name)

        def call(*args, **kwargs):
            key = kwargs["key"]
            seen.append((name, len(args), sorted(kwargs), key.__name__, key.__qualname__,
                         key.__closure__, key.__defaults__, key(("l", 4, 5)),
                         str(inspect.signature(key))))
            return real(*args, **kwargs)
        return call

    monkeypatch.setattr(builtins, "max", spy("max"))
    monkeypatch.setattr(builtins, "min", spy("min"))
    monkeypatch.setattr(superlativ_module, "max", None, raising=False)
    for fn in (superlativ, reference):
        assert fn(PAIRS, "max") == ("b", 7)
        assert fn(PAIRS, "min") == ("c", 1)
    assert seen[:2] == seen[2:]
    assert seen[0][:5] == ("max", 1, ["key"], "<lambda>", "superlativ.<locals>.<lambda>")
    assert seen[1][0] == "min"


def test_references():
    pairs = [("a", 1), ("b", 2)]
    bad = [("a", 1), ("b",)]
    before = refcounts(pairs, pairs[1], bad)
    for _ in range(100):
        superlativ(pairs, "max")
        with pytest.raises(IndexError):
            superlativ(bad, "min")
    after = refcounts(pairs, pairs[1], bad)
    assert after == before


def test_function_object():
    assert superlativ.__name__ == superlativ.__qualname__ == "superlativ"
    assert superlativ.__doc__ is None and superlativ.__defaults__ is None
    assert str(inspect.signature(superlativ)) == "(liste, modus)"
