import collections
import gc
import math
import re
import types

from gate.kit import DELETE, Case, Fixture, Text, V, attacks, logged_counter, plain

PARAMS = ("frage", "dokumente", "n")
DEFAULTS = 1

DOCS = ["Der Hund bellt", "Die Katze schläft", "Hund und Katze"]


def deleted(name):
    return Case(f"{name}-deleted", lambda s: Fixture("Hund", DOCS), patch=lambda s: {name: DELETE})


CALLS = [
    plain("example", "Hund", DOCS, 2),
    plain("default-n", "Katze, Hund!", DOCS),
    plain("no-tokens", "", ["", None, "!!!"]),
    plain("documents-without-tokens", "hund", ["", None, "Hund"]),
    plain("str-documents", "a", "ab"),
    plain("n-none", "a", ["a b", "a c"], None),
    plain("n-negative", "b", ["a b", "a c", "b"], -1),
    plain("false-documents", 5, [], "x"),
    plain("n-float", "a", ["a"], 2.0),
    plain("element-without-lower", "a", ["a", 5]),
    plain("question-without-lower", 5, ["a"]),
    plain("bytes-document", "a", [b"a"]),
    plain("not-iterable", "a", 5),
    plain("set-of-documents", "a", {"a b"}),
    deleted("_toks"),
    deleted("re"),
    deleted("Counter"),
    deleted("math"),
]


def documents(container):
    def fixture(s):
        texts = [Text(s, "Der Hund bellt", "d1"), Text(s, "", "d2"), Text(s, "Hund und Katze", "d3")]
        dokumente = s.seq(texts, "docs") if container == "seq" else texts
        return Fixture(Text(s, "Katze Hund", "frage"), dokumente, s.v(2), targets={
            "dokumente": (dokumente, lambda: [Text(s, "Katze", "new"), Text(s, "Maus", "new2")]),
        })
    return fixture


def plain_documents(s):
    dokumente = list(DOCS)
    return Fixture("Katze Hund", dokumente, 2, targets={
        "dokumente": (dokumente, lambda: ["Katze", "Maus"]),
    })


def stand_in_re(s):
    """A `re` whose findall gives token sequences that report to `s`."""
    def findall(pattern, text):
        s.hit("findall", text)
        return s.seq(re.findall(pattern, text), "toks")
    return {"re": types.SimpleNamespace(findall=findall)}


def stand_in_math(s):
    def log(x):
        s.hit("log", repr(x))
        return math.log(x)

    def sqrt(x):
        s.hit("sqrt", repr(x))
        return math.sqrt(x)
    return {"math": types.SimpleNamespace(log=log, sqrt=sqrt)}


# The module globals a caller can replace: the call must use what it finds.
# The order of the terms of a document's set is the implementer's, and with it
# the order in which the document frequencies and the idf table are made.
HOSTILE = (
    attacks("counter", plain_documents, {"cget": (1, 2, 5), "cset": (1, 3), "items": (1, 2)},
            patch=lambda s: {"Counter": logged_counter(s)}, unordered=True)
    + attacks("re", plain_documents, {"findall": (1, 2), "iter": (1, 3), "next": (1, 3), "len": (1, 2)},
              patch=stand_in_re)
    + attacks("math", plain_documents, {"log": (1, 2), "sqrt": (1, 2)}, patch=stand_in_math,
              unordered=True)
    + attacks("seq", documents("seq"), {"bool": (1, 2), "lower": (1, 2), "iter": (1,), "next": (1, 2), "len": (1, 2), "getitem": (1, 2), "idx": (1,)})
    + attacks("list", documents("list"), {"bool": (1, 3), "lower": (1, 3), "idx": (1,)})
)


# The idf table lives in the cell that vec closes over.  Caller code reaches
# that cell through vec.__closure__ and may empty it or rebind it to another
# table (fitting) or to an object of another kind (unfitting); every later
# read of idf must see what the cell holds then.
def _vec_cell():
    gc.collect()  # a vec of an earlier call, kept by a traceback, is gone
    for o in gc.get_objects():
        if callable(o) and getattr(o, "__qualname__", None) == "docscout.<locals>.vec":
            return o.__closure__[0]
    return None


def _other_table(cell):
    cell.cell_contents = {w: 2.0 for w in cell.cell_contents}


CELL_CHANGES = {
    "emptied": lambda cell: delattr(cell, "cell_contents"),
    "rebound-dict": _other_table,
    "rebound-list": lambda cell: setattr(cell, "cell_contents", sorted(cell.cell_contents, key=repr)),
    "rebound-none": lambda cell: setattr(cell, "cell_contents", None),
}


def change_cell(change):
    def make(targets):
        def act(op, n):
            cell = _vec_cell()
            if cell is not None:
                change(cell)
        return act
    return make


def counting_counter(s):
    """Counter, reporting each call: the first makes df, each later one a tf."""
    def counter(*args):
        s.hit("counter", repr(args)[:40])
        return collections.Counter(*args)
    return {"Counter": counter}


def token_objects(s):
    """A `re` whose tokens are objects with the hash of their text and its
    equality, reporting every __hash__ and __eq__ (keys of df and idf that
    collide with the question's terms)."""
    def findall(pattern, text):
        s.hit("findall", text)
        return [V(s, w) for w in re.findall(pattern, text)]
    return {"re": types.SimpleNamespace(findall=findall)}


def mixed_tokens(s):
    """Document tokens as objects, question tokens as plain str."""
    def findall(pattern, text):
        s.hit("findall", text)
        words = re.findall(pattern, text)
        return words if text == "katze hund" else [V(s, w) for w in words]
    return {"re": types.SimpleNamespace(findall=findall)}


# The hook, the uses at which it changes the cell (each after vec was made,
# while the question's or a document's vector is built or compared), and
# whether the order of its log is the implementer's (math.log runs in the
# key order of df).
CELL_HOOKS = [
    ("counter", counting_counter, "counter", (2, 3, 4), False),
    ("sqrt", stand_in_math, "sqrt", (1, 2, 3), True),
    ("findall", stand_in_re, "findall", (4,), False),
    ("hash", token_objects, "hash", (45, 60, 80), False),
    ("eq", token_objects, "eq", (9, 12), False),
    ("mixed-hash", mixed_tokens, "hash", (45, 60, 70), False),
    ("mixed-eq", mixed_tokens, "eq", (5, 8, 12), False),
]

HOSTILE += [
    Case(f"idf-cell-{change}-at-{hook}{n}", plain_documents, [(op, n, change_cell(CELL_CHANGES[change]))],
         patch=patch, unordered=unordered)
    for hook, patch, op, at, unordered in CELL_HOOKS
    for n in at
    for change in CELL_CHANGES
]
