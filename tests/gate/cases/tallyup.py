import itertools

from gate.kit import Fixture, attacks, call, plain

PARAMS = ("antworten", "loesungen")

NAN = float("nan")

CALLS = [
    plain("empty", [], []),
    plain("no-answers", [], "abc"),
    plain("no-solutions", [1, 2], []),
    plain("surplus-answer", [1, 2, 3], [1, 2]),
    plain("surplus-solutions", [1, 2], [1, 2, 3]),
    plain("interpreter-equality", [1, "1", "A", " a"], [1.0, 1, "a", "a"]),
    plain("same-nan", [NAN], [NAN]),
    plain("strs", "abc", "abd"),
    call("infinite-solutions", lambda: Fixture([1, 2], itertools.count(1))),
    call("generator-solutions", lambda: Fixture([1, 2], (x for x in [1, 3]))),
    call("generator-answers", lambda: Fixture((x for x in [1, 2]), [1, 2])),
    plain("answers-not-iterable", 5, []),
    plain("solutions-not-iterable", [], 5),
]


def lists(s):
    antworten = s.vs(1, 2, 3, 4)
    loesungen = s.vs(1, 0, 3, 5)
    return Fixture(antworten, loesungen, targets={
        "antworten": (antworten, lambda: s.vs(0, 0)),
        "loesungen": (loesungen, lambda: s.vs(0)),
    })


def sequences(s):
    antworten = s.seq(s.vs(1, 2, 3), "antworten")
    loesungen = s.seq(s.vs(1, 0, 3, 4), "loesungen")
    return Fixture(antworten, loesungen, targets={
        "antworten": (antworten, lambda: s.vs(7)),
        "loesungen": (loesungen, lambda: s.vs(7, 7)),
    })


HOSTILE = (
    attacks("lists", lists, ["eq"], at=(1, 2, 4))
    + attacks("seqs", sequences, {"iter": (1, 2), "next": (1, 3), "eq": (1, 3), "len": (1,)})
)
