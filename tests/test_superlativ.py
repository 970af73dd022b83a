import builtins
import inspect
import sys
import threading

import pytest
from hypothesis import given, strategies as st

import superlativ as superlativ_module
from reference.superlativ import superlativ as reference
from reasoning_support import Tracked, TrackedSeq, both, outcome, refcounts
from superlativ import superlativ
from support import unready_str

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


BIG = 2**60 + 1  # no double holds it


@pytest.mark.parametrize("liste, modus, expected", [
    ([("a", "pear"), ("b", "apple"), ("c", "pear")], "max", ("a", "pear")),
    ([("a", "pear"), ("b", "apple"), ("c", "apple")], "min", ("b", "apple")),
    ((("a", 2), ("b", 2.5), ("c", -1)), "max", ("b", 2.5)),
    ([["a", 2], ["b", 2.0], ["c", 1]], "max", ["a", 2]),
    ([("a", BIG), ("b", float(BIG)), ("c", BIG + 1)], "max", ("c", BIG + 1)),
    ([("a", float(BIG)), ("b", BIG)], "max", ("b", BIG)),
    ([("a", BIG), ("b", float(BIG))], "min", ("b", float(BIG))),
    ([("a", -BIG), ("b", -(BIG + 1))], "min", ("b", -(BIG + 1))),
    ([("a", 2**53), ("b", 2.0**53 + 2), ("c", 2**53 + 1)], "max", ("b", 2.0**53 + 2)),
    ([("a", 1), ("b", float("inf")), ("c", 10**400)], "max", ("b", float("inf"))),
    ([("a", 1, "x"), ("b", 3), ("c", 3)], "max", ("b", 3)),
])
def test_plain_pairs(liste, modus, expected):
    for fn in (superlativ, reference):
        got = fn(liste, modus)
        assert got == expected and type(got[1]) is type(expected[1])


@pytest.mark.parametrize("liste, modus", [
    ([("a", 1), ("b", "x")], "max"),
    ([("a", "x"), ("b", 1.5)], "min"),
    ([("a", 1), ("b", 2), ("c", None)], "max"),
    ([("a", 1), ("b", 2), ("c",)], "min"),
    ([("a", 1), ("b", 2), 5], "max"),
])
def test_plain_pairs_then_a_failing_one(liste, modus):
    assert outcome(superlativ, liste, modus) == outcome(reference, liste, modus)
    assert outcome(superlativ, liste, modus)[0] == "raised"


plain_values = st.one_of(st.integers(-3, 3), st.integers(2**53 - 2, 2**53 + 2),
                         st.floats(allow_nan=True), st.sampled_from(["a", "b", ""]))


@given(st.lists(st.tuples(st.sampled_from("xy"), plain_values), min_size=1, max_size=8),
       st.sampled_from(["max", "min"]), st.sampled_from([list, tuple]), st.booleans())
def test_plain_pairs_match_reference(pairs, modus, kind, as_lists):
    if as_lists:
        pairs = [list(p) for p in pairs]
    liste = kind(pairs)
    got, want = outcome(superlativ, liste, modus), outcome(reference, liste, modus)
    assert got == want
    if got[0] == "ok":
        assert superlativ(liste, modus) is reference(liste, modus)


def test_strs_not_yet_ready():
    # A str made through the legacy wide-character API has no length or
    # text to compare until it is readied.
    u = unready_str
    pairs = [("a", u("kiwi")), ("b", u("pear")), ("c", u("apple"))]
    assert superlativ(pairs, u("max")) is pairs[1]
    pairs = [("a", u("kiwi")), ("b", u("pear")), ("c", u("apple"))]
    assert superlativ(pairs, u("min")) is pairs[2]
    pairs = [("a", "kiwi"), ("b", u("pear")), ("c", "apple")]
    assert superlativ(pairs, "max") is pairs[1]


def test_a_pair_put_in_by_another_thread_during_the_scan():
    # The scan hands the GIL over at its pending-work check; a pair put in
    # meanwhile is read and compared as the builtin reads and compares it.
    class Big(float):
        def __gt__(self, other):
            log.append(other)
            return True

    for _ in range(3):
        log = []
        liste = [("p", 0.5)] * 2_000_000
        new = ["z", Big(0.25)]
        go = threading.Event()
        worker = threading.Thread(target=lambda: (go.wait(), liste.__setitem__(-1, new)))
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1e-6)
        try:
            worker.start()
            go.set()
            got = superlativ(liste, "max")
        finally:
            sys.setswitchinterval(interval)
            worker.join()
        assert got is new and log == [0.5]
