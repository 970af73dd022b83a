from gate.kit import Fixture, Text, attacks, plain

PARAMS = ("text", "max_breite")

CALLS = [
    plain("example", "the quick brown fox", 10),
    plain("exact-fit", "ab cd", 5),
    plain("long-word", "x extraordinary y", 5),
    plain("zero-width", "a b", 0),
    plain("float-width", "ab c", 3.5),
    plain("whitespace", "a  b\tc\nd\u00a0e", 3),
    plain("empty", "", None),
    plain("blank-only", "   ", None),
    plain("width-none", "a b", None),
    plain("width-str", "a", "5"),
    plain("no-split", 5, 3),
    plain("bytes", b"ab cd", 10),
]


def words(s):
    text = Text(s, "aa bb cc dd ee", "text")
    return Fixture(text, s.v(5), targets={"worte": (text.words, lambda: ["xxxx", "y", "zz"])})


def words_in_a_sequence(s):
    # What `split` returns is only iterated: it need not be a list.
    text = Text(s, "aa bb cc dd ee", "text")
    text.words = s.seq(text.words, "worte")
    return Fixture(text, 5, targets={"worte": (text.words, lambda: ["xxxx", "y", "zz"])})


HOSTILE = (
    attacks("words", words, {"bool": (1,), "split": (1,), "ge": (1, 2, 4)})
    + attacks("seq", words_in_a_sequence, {"iter": (1,), "next": (1, 3)})
)
