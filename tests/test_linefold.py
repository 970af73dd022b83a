import inspect
import math
import sys

import pytest
from hypothesis import given, settings, strategies as st

import linefold as module
from linefold import linefold
from reference.linefold import linefold as reference
from support import outcome, unready_str


@pytest.mark.parametrize("text, width, expected", [
    ("the quick brown fox", 10, ["the quick", "brown fox"]),
    ("ab cd", 5, ["ab cd"]),
    ("ab cd", 4, ["ab", "cd"]),
    ("extraordinary word", 5, ["extraordinary", "word"]),
    ("x extraordinary y", 5, ["x", "extraordinary", "y"]),
    ("a b", 0, ["a", "b"]),
    ("a b", -3, ["a", "b"]),
    ("ab c", 3.5, ["ab", "c"]),
    ("a bb ccc", math.inf, ["a bb ccc"]),
    ("a bb", -math.inf, ["a", "bb"]),
    ("a bb", math.nan, ["a", "bb"]),
    ("a b", 2**80, ["a b"]),
    ("a b", -(2**80), ["a", "b"]),
    ("a b", True, ["a", "b"]),
    ("a  b\tc\nd", 3, ["a b", "c d"]),
    ("a\u00a0b", 10, ["a b"]),
    ("  \t\n ", 10, []),
    ("", None, []),
    (None, None, []),
    ("  a  ", 0, ["a"]),
    ("\u20ac\u00e9 x \U0001f600 y", 4, ["\u20ac\u00e9 x", "\U0001f600 y"]),
])
def test_examples(text, width, expected):
    assert linefold(text, width) == expected
    assert reference(text, width) == expected


SPACES = " \t\n\r\x0b\x0c\x1c\x1d\x1e\x1f\x85\xa0\u1680\u2000\u2028\u3000"
LETTERS = "ab\u00e9\u00df\u20ac\u4e00\U0001f600"


@settings(max_examples=400)
@given(text=st.text(alphabet=SPACES + LETTERS, max_size=60),
       width=st.one_of(st.integers(-3, 30), st.floats(allow_nan=True),
                       st.sampled_from([2**64, -(2**64), 2.0**53, 1e300])),
       subclass=st.booleans())
def test_matches_reference(text, width, subclass):
    # A str subclass goes the general way, through its `split` attribute.
    if subclass:
        text = type("S", (str,), {})(text)
    got = linefold(text, width)
    assert got == reference(text, width)
    # Equal strs of a different storage width would compare unequal above;
    # every line is also an exact str.
    assert all(type(line) is str for line in got)


@pytest.mark.parametrize("filler", ["", "\u00e9\u00e9", "\u20ac\u20ac", "\U0001f600\U0001f600"])
def test_single_word_lines_are_the_words(filler):
    # A text of one word is its own line, as `split` gives it.
    word = "unbreakable" + filler
    assert linefold(word, 3)[0] is word
    # A line of several words is a new str even when it spells the text.
    text = "a " + word
    assert linefold(text, 100) == [text]
    assert linefold(text, 100)[0] is not text
    # One-character words are shared characters exactly where `split` makes
    # them so, for every storage width of the text.
    text = f"x {filler} y\tz"
    for got, want in zip(linefold(text, 0), reference(text, 0)):
        assert got == want
        assert (got is chr(ord(got[0]))) == (want is chr(ord(want[0])))


@pytest.mark.parametrize("text, width", [
    ("the quick brown fox", 10),
    ("a  b\tc\nd\u00a0e", 3),
    ("\u20ac\u00e9 x \U0001f600 y", 4),
    ("\u00e9t\u00e9 au bord", 7),
    ("unbreakable", 3),
    ("  \u3000 ", 5),
])
def test_text_not_yet_ready(text, width):
    # A text made through the legacy wide-character API wraps as its ready
    # twin does.
    assert linefold(unready_str(text), width) == reference(text, width)


def test_bytes_text():
    assert linefold(b"ab  cd", 2) == [b"ab", b"cd"] == reference(b"ab  cd", 2)
    assert outcome(linefold, b"ab cd", 10) == outcome(reference, b"ab cd", 10)
    assert outcome(linefold, b"ab cd", 10)[1] is TypeError


@pytest.mark.parametrize("text, width", [
    (5, 10),                  # no split attribute
    ("a b", None),
    ("a b", "10"),
    ("a", object()),
    (b"x", None),
])
def test_errors_match_reference(text, width):
    got = outcome(linefold, text, width)
    assert got[0] == "raised"
    assert got == outcome(reference, text, width)


def test_width_not_examined_without_words():
    for text in ("", None, " \n\t ", b"", b"  "):
        assert linefold(text, None) == []


class Log(list):
    def add(self, *entry):
        self.append(entry)


class Width:
    """A width that only compares by its reflected __ge__ (int <= Width)."""

    def __init__(self, log, limit):
        self.log, self.limit = log, limit

    def __ge__(self, other):
        self.log.add("ge", type(other).__name__, other)
        return Truthy(self.log, other <= self.limit)


class Truthy:
    def __init__(self, log, value):
        self.log, self.value = log, value

    def __bool__(self):
        self.log.add("bool", self.value)
        return self.value


def test_width_object_sees_the_int_sums_in_order():
    runs = []
    for fn in (linefold, reference):
        log = Log()
        result = fn("aa b ccc dd", Width(log, 4))
        runs.append((result, log))
    assert runs[0] == runs[1]
    assert [e[2] for e in runs[0][1] if e[0] == "ge"] == [2, 4, 8, 6]


class Word:
    """A word object logging every protocol call the wrap makes on it."""

    def __init__(self, log, name, length, truth=True):
        self.log, self.name, self.length, self.truth = log, name, length, truth

    def __len__(self):
        self.log.add("len", self.name)
        return self.length

    def __bool__(self):
        self.log.add("bool", self.name)
        return self.truth

    def __radd__(self, other):
        self.log.add("radd", repr(other), self.name)
        return Word(self.log, other + self.name, self.length + len(other))

    def __iadd__(self, other):
        self.log.add("iadd", self.name, other.name)
        self.name += other.name
        self.length += other.length
        return self

    def __eq__(self, other):
        return isinstance(other, Word) and self.name == other.name

    def __repr__(self):
        return f"Word({self.name!r})"


def custom_text(log, words, **kinds):
    class Text(str):
        def __bool__(self):
            log.add("text bool")
            return True

        def split(self, *args):
            log.add("split", args)
            return [Word(log, w, kinds.get(w, len(w))) if isinstance(w, str) else w
                    for w in words]
    return Text("unused")


@pytest.mark.parametrize("words, width", [
    (["ab", "c", "defg", "h", "ij"], 4),
    (["ab", "c"], 0),
    (["", "", "a", "", "b"], 3),       # empty words are falsy but have a length
])
def test_protocol_calls_match_reference(words, width):
    runs = []
    for fn in (linefold, reference):
        log = Log()
        result = fn(custom_text(log, words), width)
        runs.append((result, log))
    assert runs[0] == runs[1]


def test_huge_lengths_are_summed_exactly():
    # Two lengths of sys.maxsize and the blank overflow a machine word, and a
    # sum of 2**53 + 1 is not exactly a float.
    big = sys.maxsize
    for lengths, width in [((big, big), 2 * big), ((big, big), 2 * big + 1),
                           ((2**53, 0), 2.0**53), ((2**53, 0), 2.0**53 + 2)]:
        words = [f"w{i}" for i in range(len(lengths))]
        kinds = dict(zip(words, lengths))
        got = linefold(custom_text(Log(), words, **kinds), width)
        assert got == reference(custom_text(Log(), words, **kinds), width)


def test_str_subclass_split_and_words():
    class Loud(str):
        def split(self):
            return [Loud("x"), Loud("y")]

        def __radd__(self, other):
            return Loud("<" + str.__add__(other, self) + ">")

    got = linefold(Loud("ignored"), 10)
    assert got == reference(Loud("ignored"), 10) == ["x< y>"]


def test_mutating_the_word_list_during_the_loop():
    shared = ["a", "b", "c", "d"]

    class Shrinking(str):
        def __len__(self):
            if shared:
                shared.pop()
            return 1

    class Text(str):
        def split(self):
            shared[:] = [Shrinking(c) for c in "abcd"]
            return shared

    assert linefold(Text("t"), 3) == reference(Text("t"), 3)


def test_no_references_leak():
    text = "alpha beta gamma delta " * 20
    width = 1000.5
    before = sys.getrefcount(text), sys.getrefcount(width)
    for _ in range(100):
        linefold(text, width)
        with pytest.raises(TypeError):
            linefold(text, None)
    assert (sys.getrefcount(text), sys.getrefcount(width)) == before

    words = ["solo", "wide words here"]
    counts = [sys.getrefcount(w) for w in words]

    class Text(str):
        def split(self):
            return list(words)
    for _ in range(100):
        result = linefold(Text("t"), 4)
    # Each word is a line of its own: held once more, by the result.
    assert [sys.getrefcount(w) for w in words] == [c + 1 for c in counts]
    del result
    assert [sys.getrefcount(w) for w in words] == counts


def test_introspection():
    assert module.__doc__ is None
    assert linefold.__name__ == linefold.__qualname__ == "linefold"
    assert linefold.__module__ == "linefold"
    assert linefold.__doc__ is None and linefold.__defaults__ is None
    assert str(inspect.signature(linefold)) == "(text, max_breite)"
    assert linefold(max_breite=4, text="ab cd") == ["ab", "cd"]
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'max_breite'"):
        linefold("a")
