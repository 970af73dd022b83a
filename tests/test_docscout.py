import collections
import ctypes
import functools
import gc
import importlib
import inspect
import math
import os
import re
import subprocess
import sys
import threading
import types
import weakref

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import docscout
from reference import docscout as reference_module
import support
from reference.docscout import docscout as reference

DOCS = ["Der Hund bellt", "Die Katze schläft", "Hund und Katze"]


# The result as an exact text (floats by repr, so -0.0 shows), or the exception.
outcome = functools.partial(support.outcome, picture=repr)


# ---------------------------------------------------------------------------
# Module body and introspection


def test_module_namespace_and_introspection():
    own = {k for k in vars(docscout) if not k.startswith("__")}
    assert own == {"math", "re", "Counter", "_toks", "docscout"}
    assert docscout.math is math and docscout.re is re
    assert docscout.Counter is collections.Counter
    assert docscout.__doc__ is None

    f = docscout.docscout
    assert (f.__name__, f.__qualname__, f.__module__) == ("docscout", "docscout", "docscout")
    assert f.__doc__ == reference.__doc__ and len(f.__doc__) == 260
    assert f.__defaults__ == (3,) and f.__kwdefaults__ is None
    assert str(inspect.signature(f)) == "(frage, dokumente, n=3)"

    t = docscout._toks
    assert (t.__name__, t.__qualname__, t.__doc__, t.__defaults__) == ("_toks", "_toks", None, None)
    assert str(inspect.signature(t)) == "(s)"


@pytest.mark.parametrize("args, kwargs", [
    (("a", [], 3, 4), {}),
    (("a",), {}),
    ((), {"dokumente": ["x"]}),
    (("a", ["x"]), {"frage": "b"}),
    (("a", ["x"]), {"k": 1}),
])
def test_binding_errors_match_python(args, kwargs):
    assert outcome(docscout.docscout, *args, **kwargs) == outcome(reference, *args, **kwargs)


def test_failing_module_body_fails_the_import_and_leaves_nothing_registered():
    original = sys.modules["docscout"]
    saved = sys.modules["collections"]
    try:
        sys.modules["collections"] = types.ModuleType("collections")  # no Counter
        del sys.modules["docscout"]
        with pytest.raises(ImportError) as native:
            importlib.import_module("docscout")
        with pytest.raises(ImportError) as python:
            exec("from collections import Counter", {})
        assert str(native.value) == str(python.value)
        assert "docscout" not in sys.modules

        sys.modules["collections"] = saved
        fresh = importlib.import_module("docscout")
        assert fresh is not original
        assert fresh.Counter is collections.Counter
        assert fresh.docscout("hund", DOCS, 1) == [[2, 0.5179, "Hund und Katze"]]
    finally:
        sys.modules["collections"] = saved
        sys.modules["docscout"] = original


# ---------------------------------------------------------------------------
# Results


@pytest.mark.parametrize("frage, dokumente, n, expected", [
    ("Hund", DOCS, 2, [[2, 0.5179, "Hund und Katze"], [0, 0.4736, "Der Hund bellt"]]),
    # equal scores keep index order
    ("Katze, Hund!", DOCS, 3,
     [[2, 0.7324, "Hund und Katze"], [0, 0.3349, "Der Hund bellt"], [1, 0.3349, "Die Katze schläft"]]),
    # documents without tokens score 0.0 and keep the caller's element
    ("hund", ["", None, "Hund"], 3, [[2, 1.0, "Hund"], [0, 0.0, ""], [1, 0.0, None]]),
    ("x", ["!!!", None], 3, [[0, 0.0, "!!!"], [1, 0.0, None]]),
    # a term found in every document has idf 1.0 and still counts
    ("a", ["a b", "a c"], 3, [[0, 0.5797, "a b"], [1, 0.5797, "a c"]]),
    ("b", ["a b", "a c"], 3, [[0, 0.8148, "a b"], [1, 0.0, "a c"]]),
    # no question terms in the documents: input order
    ("?!", DOCS, 2, [[0, 0.0, "Der Hund bellt"], [1, 0.0, "Die Katze schläft"]]),
    ("", DOCS, 1, [[0, 0.0, "Der Hund bellt"]]),
    # a str is a sequence of one-character documents
    ("a", "ab", 3, [[0, 1.0, "a"], [1, 0.0, "b"]]),
    # n under the slice rules
    ("Hund", DOCS, 0, []),
    ("Hund", DOCS, -1, [[2, 0.5179, "Hund und Katze"], [0, 0.4736, "Der Hund bellt"]]),
    ("Hund", DOCS, None,
     [[2, 0.5179, "Hund und Katze"], [0, 0.4736, "Der Hund bellt"], [1, 0.0, "Die Katze schläft"]]),
    ("Hund", DOCS, True, [[2, 0.5179, "Hund und Katze"]]),
    ("Hund", DOCS, 10,
     [[2, 0.5179, "Hund und Katze"], [0, 0.4736, "Der Hund bellt"], [1, 0.0, "Die Katze schläft"]]),
    ("Hund", tuple(DOCS), 1, [[2, 0.5179, "Hund und Katze"]]),
])
def test_ranking(frage, dokumente, n, expected):
    result = docscout.docscout(frage, dokumente, n)
    assert repr(result) == repr(expected)
    assert outcome(reference, frage, dokumente, n) == ("ok", repr(expected))


@pytest.mark.parametrize("dokumente", [[], None, "", 0, ()])
def test_false_documents_return_a_new_empty_list_without_looking_at_the_rest(dokumente):
    first = docscout.docscout(12, dokumente, "not an int")
    assert first == [] and first is not docscout.docscout(12, dokumente, "not an int")


def test_cosine_above_one_rounds_to_one_and_rows_are_new_objects():
    docs = ["x y y", "x y y"]
    first, second = docscout.docscout("x y y", docs, None), docscout.docscout("x y y", docs, None)
    assert first == [[0, 1.0, "x y y"], [1, 1.0, "x y y"]]
    assert first[0] is not second[0] and first[0][2] is docs[0]


@pytest.mark.parametrize("text, tokens", [
    ("Straße", ["straße"]),
    ("STRASSE", ["strasse"]),
    ("ÄÖÜ", ["äöü"]),
    ("été", ["t"]),
    ("foo_bar-baz", ["foo", "bar", "baz"]),
    ("it's", ["it", "s"]),
    ("abc123def", ["abc123def"]),
    ("x²", ["x"]),
    ("İstanbul", ["i", "stanbul"]),
    ("\u212a", ["k"]),
    ("\u1e9e", ["ß"]),
    ("a\tb\nc", ["a", "b", "c"]),
    (None, []),
    ("", []),
    (0, []),
])
def test_tokenizer(text, tokens):
    assert docscout._toks(text) == tokens
    assert reference_module._toks(text) == tokens


words = st.sampled_from(["hund", "Katze", "maus", "ß", "straße", "x1", "été", "K", "\u212a", "Ä"])
seps = st.sampled_from([" ", ", ", "!", "-", "\n", "'"])
texts = st.lists(st.tuples(words, seps), max_size=12).map(lambda ps: "".join(w + s for w, s in ps))
documents = st.lists(st.one_of(texts, st.none()), min_size=1, max_size=12)


@settings(max_examples=300, deadline=None)
@given(texts, documents, st.one_of(st.integers(-4, 15), st.none()))
def test_matches_python_bit_for_bit(frage, dokumente, n):
    native = docscout.docscout(frage, dokumente, n)
    assert repr(native) == repr(reference(frage, dokumente, n))
    assert all(row[2] is dokumente[row[0]] for row in native)


@settings(max_examples=150, deadline=None)
@given(texts, documents)
def test_norm_sums_match_python_bit_for_bit(frage, dokumente):
    # sqrt sees the exact sums of squares, before any rounding
    def run(fn, module):
        seen = []
        stand_in = types.SimpleNamespace(log=math.log,
                                         sqrt=lambda x: (seen.append(x.hex()), math.sqrt(x))[1])
        saved = module.math
        module.math = stand_in
        try:
            fn(frage, dokumente, None)
        finally:
            module.math = saved
        return seen

    assert run(docscout.docscout, docscout) == run(reference, reference_module)


# ---------------------------------------------------------------------------
# Order of operations, module globals and builtins


class Num:
    """A number that logs every operation applied to it."""

    def __init__(self, v, log):
        self.v, self.log = v, log

    def __repr__(self):
        return f"Num({self.v!r})"

    def _op(self, name, other, value):
        self.log.append((name, self.v, getattr(other, "v", other)))
        return type(self)(value, self.log)

    def __add__(self, o):
        return self._op("add", o, self.v + getattr(o, "v", o))

    def __radd__(self, o):
        return self._op("radd", o, getattr(o, "v", o) + self.v)

    def __mul__(self, o):
        return self._op("mul", o, self.v * getattr(o, "v", o))

    def __rmul__(self, o):
        return self._op("rmul", o, getattr(o, "v", o) * self.v)

    def __truediv__(self, o):
        return self._op("div", o, self.v / getattr(o, "v", o))

    def __neg__(self):
        return self._op("neg", None, -self.v)

    def __lt__(self, o):
        self.log.append(("lt", self.v, o.v))
        return self.v < o.v

    def __bool__(self):
        self.log.append(("bool", self.v))
        return bool(self.v)

    def __round__(self, nd):
        return self._op("round", nd, round(self.v, nd))


def logging_globals(log):
    """Stand-ins for math, re and Counter that log each use and delegate."""
    class Math:
        def __getattr__(self, name):
            log.append(("math." + name,))
            real = getattr(math, name)
            return lambda x: (log.append((name, getattr(x, "v", x))),
                              Num(real(getattr(x, "v", x)), log))[1]

    class Re:
        def __getattr__(self, name):
            log.append(("re." + name,))
            return lambda p, s: (log.append(("findall", p, s)), re.findall(p, s))[1]

    def counter(*args):
        log.append(("Counter",) + tuple(repr(a) for a in args))
        return collections.Counter(*args)

    return {"math": Math(), "re": Re(), "Counter": counter}


class Docs:
    """A sequence of documents that logs the protocol calls made on it."""

    def __init__(self, items, log):
        self.items, self.log = items, log

    def __bool__(self):
        self.log.append(("docs.bool",))
        return bool(self.items)

    def __len__(self):
        self.log.append(("docs.len",))
        return len(self.items)

    def __iter__(self):
        self.log.append(("docs.iter",))
        return iter(self.items)

    def __getitem__(self, i):
        self.log.append(("docs.getitem", i))
        return self.items[i]


class Text:
    """A text whose truth test and lower() are logged."""

    def __init__(self, s, log):
        self.s, self.log = s, log

    def __repr__(self):
        return f"Text({self.s!r})"

    def __bool__(self):
        self.log.append(("text.bool", self.s))
        return bool(self.s)

    def lower(self):
        self.log.append(("text.lower", self.s))
        return self.s.lower()


def run_logged(fn, module, monkeypatch, frage, docs, n=3):
    log = []
    for name, value in logging_globals(log).items():
        monkeypatch.setattr(module, name, value)
    wrap = lambda x: Text(x, log) if isinstance(x, str) else x  # noqa: E731
    result = outcome(fn, wrap(frage), Docs([wrap(d) for d in docs], log), n)
    monkeypatch.undo()
    # The idf table follows the key order of df, which is free: compare its
    # entries (math.log, log(x), + 1.0 each) as a sorted block.
    start = log.index(("Counter",)) + 1 if ("Counter",) in log else len(log)
    end = start
    while end < len(log) and log[end] == ("math.log",):
        end += 3
    block = sorted(tuple(log[i:i + 3]) for i in range(start, end, 3))
    return result, log[:start] + block + log[end:]


@pytest.mark.parametrize("frage, docs, n", [
    ("Hund Katze hund", DOCS, 3),
    ("Katze", ["a b a", "", None, "b c"], None),
    ("", ["x"], 1),
    ("nichts", ["a", "a"], 2),
    (5, DOCS, 3),          # frage without lower: after the idf table
    ("Hund", DOCS, "2"),   # n that cannot slice: after every score
])
def test_order_of_operations_matches_python(monkeypatch, frage, docs, n):
    native = run_logged(docscout.docscout, docscout, monkeypatch, frage, docs, n)
    python = run_logged(reference, reference_module, monkeypatch, frage, docs, n)
    assert native == python
    assert native[1], "nothing was logged"


def test_nested_functions_and_generators_are_created_per_call(monkeypatch):
    seen = {}

    function = type(docscout.docscout)

    def live_names():
        names = set()
        for o in gc.get_objects():
            if type(o) is function:
                kind = "function"
            elif type(o).__name__ == "generator" and type(o) is not types.GeneratorType:
                kind = "generator"
            else:
                continue
            if o.__qualname__.startswith("docscout.<locals>"):
                names.add((kind, o.__qualname__))
                if o.__qualname__.endswith(".vec"):
                    seen["closure"] = [c.cell_contents for c in o.__closure__]
        return names

    class Probe(Num):
        def __mul__(self, o):
            if o is self and "genexpr" not in seen:
                seen["genexpr"] = live_names()
            return super().__mul__(o)

        def __neg__(self):
            if "sort" not in seen:
                seen["sort"] = live_names()
            return super().__neg__()

    class Math:
        log = staticmethod(lambda x: Probe(math.log(x), []))
        sqrt = staticmethod(lambda x: Probe(math.sqrt(x.v), []))

    monkeypatch.setattr(docscout, "math", Math())
    docscout.docscout("a", ["a b", "a c"], 1)

    vec, cos = ("function", "docscout.<locals>.vec"), ("function", "docscout.<locals>.cos")
    genexpr = ("generator", "docscout.<locals>.cos.<locals>.<genexpr>")
    key = ("function", "docscout.<locals>.<lambda>")
    assert {vec, cos, genexpr} <= seen["genexpr"] and key not in seen["genexpr"]
    assert {vec, cos, key} <= seen["sort"] and genexpr not in seen["sort"]
    (idf,) = seen["closure"]
    assert {w: v.v for w, v in idf.items()} == {"a": 1.0, "b": 1.4054651081081644,
                                                "c": 1.4054651081081644}


def test_vector_weights_divide_before_multiplying(monkeypatch):
    # count 1 of 49 tokens times idf 49.0: (1/49)*49.0 is 0.9999999999999999
    log = []
    monkeypatch.setattr(docscout, "math", types.SimpleNamespace(
        log=lambda x: 48.0, sqrt=lambda x: (log.append(x), math.sqrt(x))[1]))
    docscout.docscout("a " + "z " * 48, ["a", "b"], 1)
    assert log[0] == 0.9999999999999999 ** 2


@pytest.mark.parametrize("name", ["re", "math", "Counter", "_toks"])
def test_deleted_module_global_raises_name_error(monkeypatch, name):
    monkeypatch.delattr(docscout, name)
    with pytest.raises(NameError, match=rf"^name '{name}' is not defined$"):
        docscout.docscout("hund", DOCS)
    if name != "_toks":
        monkeypatch.setattr(docscout, name, getattr(reference_module, name), raising=False)
        # the next call sees the name again
        assert docscout.docscout("hund", DOCS, 1) == [[2, 0.5179, "Hund und Katze"]]


def test_module_global_found_in_builtins(monkeypatch):
    import builtins
    monkeypatch.delattr(docscout, "Counter")
    monkeypatch.setattr(builtins, "Counter", collections.Counter, raising=False)
    assert docscout.docscout("hund", DOCS, 1) == [[2, 0.5179, "Hund und Katze"]]


@pytest.mark.parametrize("toks", [
    lambda s: ["hund"] if s == "Die Katze schläft" else [],
    lambda s: ["hund"],
    lambda s: tuple(str(s).lower().split()),                  # not lists
    lambda s: [len(w) for w in str(s).split()],               # not str
    lambda s: str(s).lower().split() + [1.5, "hund", 1.5],    # str, then something else
    lambda s: iter(str(s).split()),                           # true but without a length
])
def test_rebound_tokenizer_is_used(monkeypatch, toks):
    monkeypatch.setattr(docscout, "_toks", toks)
    monkeypatch.setattr(reference_module, "_toks", toks)
    for frage in ["Hund", "egal", "3", "Die Katze"]:
        native = outcome(docscout.docscout, frage, DOCS, None)
        assert native == outcome(reference, frage, DOCS, None)


def test_builtins_are_the_interpreters_own(monkeypatch):
    import builtins

    def trap(*args, **kwargs):
        raise AssertionError("shadowed builtin called")

    for name in ["len", "set", "enumerate", "round", "sum"]:
        monkeypatch.setattr(docscout, name, trap, raising=False)
    monkeypatch.setattr(builtins, "sum", trap)
    monkeypatch.setattr(builtins, "round", trap)
    try:
        result = docscout.docscout("Hund", DOCS, 2)
    finally:
        monkeypatch.undo()
    assert result == [[2, 0.5179, "Hund und Katze"], [0, 0.4736, "Der Hund bellt"]]


# ---------------------------------------------------------------------------
# Failures


def gen_docs():
    yield "a"
    yield "b"


class Indexless:
    def __len__(self):
        return 1

    def __iter__(self):
        return iter(["a"])


@pytest.mark.parametrize("frage, dokumente, n", [
    ("a", 5, 3),                     # true but not iterable
    ("a", [1], 3),                   # element without lower
    ("a", [["x"]], 3),
    ("a", [b"bytes"], 3),            # lower works, findall does not
    ("a", {"a", "b"}, 3),            # not subscriptable
    ("a", {"x": 1}, 3),              # KeyError at the first document
    ("a", Indexless(), 3),
    (1, ["a"], 3),                   # frage without lower
    (["a"], ["a"], 3),
    ("a", ["a"], 2.0),               # n that cannot slice
    ("a", ["a"], "2"),
])
def test_failures_match_python(frage, dokumente, n):
    native = outcome(docscout.docscout, frage, dokumente, n)
    assert native[0] == "raised"
    assert native == outcome(reference, frage, dokumente, n)


def test_generator_documents_are_consumed_before_len_fails():
    g = gen_docs()
    with pytest.raises(TypeError, match=r"^object of type 'generator' has no len\(\)$"):
        docscout.docscout("a", g)
    assert list(g) == []


def test_exception_from_a_stand_in_propagates_unchanged(monkeypatch):
    class Boom(Exception):
        pass

    def counter(*args):
        if args:
            raise Boom("from Counter")
        return collections.Counter()

    monkeypatch.setattr(docscout, "Counter", counter)
    with pytest.raises(Boom, match="from Counter"):
        docscout.docscout("hund", DOCS)


# ---------------------------------------------------------------------------
# Ownership


class Doc(str):
    pass


@pytest.mark.parametrize("n", [3, None, "bad"])
def test_reference_counts_are_unchanged(n):
    docs = [Doc("Der Hund bellt"), Doc("Hund"), None]
    frage = Doc("hund")
    before = [sys.getrefcount(o) for o in (docs, frage, *docs[:2])]
    for _ in range(50):
        try:
            result = docscout.docscout(frage, docs, n)
        except TypeError:
            result = None
    if result is not None:
        assert all(row[2] is docs[row[0]] for row in result)
    del result
    assert [sys.getrefcount(o) for o in (docs, frage, *docs[:2])] == before


def test_nothing_survives_a_call():
    class Question(str):
        pass

    q = Question("hund")
    ref = weakref.ref(q)
    docscout.docscout(q, DOCS)
    with pytest.raises(AttributeError):
        docscout.docscout(q, [1])
    del q
    gc.collect()
    assert ref() is None


# ---------------------------------------------------------------------------
# Pending interpreter work


def test_async_exception_ends_the_document_loop(monkeypatch):
    class Stop(Exception):
        pass

    calls = []
    tid = threading.get_ident()

    def toks(s):
        calls.append(s)
        if len(calls) == 3:
            ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(tid), ctypes.py_object(Stop))
        return [str(s)]

    monkeypatch.setattr(docscout, "_toks", toks)
    with pytest.raises(Stop):
        docscout.docscout("q", [str(i) for i in range(100)])
    assert len(calls) == 3


# ---------------------------------------------------------------------------
# Counters that are not collections.Counter as it comes


def test_counter_subclass_with_own_subscripts_is_asked(monkeypatch):
    def run(fn, module):
        log = []

        class Logged(collections.Counter):
            def __getitem__(self, w):
                log.append(("get", w))
                return super().__getitem__(w)

            def __setitem__(self, w, v):
                log.append(("set", w, v))
                super().__setitem__(w, v)

            def __missing__(self, w):
                log.append(("missing", w))
                # From the second document on, reads go through a new method.
                type(self).__getitem__ = lambda s, k: (log.append(("get2", k)),
                                                       dict.__getitem__(s, k))[1]
                return 0

        monkeypatch.setattr(module, "Counter", Logged)
        result = outcome(fn, "a b", ["a", "b b", "a", "c"], None)  # one term each
        monkeypatch.undo()
        return result, log

    native, python = run(docscout.docscout, docscout), run(reference, reference_module)
    assert native == python
    assert ("get2", "a") in native[1]


class Tok:
    """A token that, once armed, changes the counter that vec iterates."""

    state = {}

    def __init__(self, s):
        self.s = s

    def __repr__(self):
        return f"Tok({self.s!r})"

    def __eq__(self, other):
        return isinstance(other, Tok) and self.s == other.s

    def __hash__(self):
        tf, change = Tok.state.pop("tf", None), Tok.state.get("change")
        if tf is not None:
            change(tf)
        return hash(self.s)


@pytest.mark.parametrize("change", [
    lambda tf: tf.__setitem__(Tok("neu"), 1),                                # grows
    lambda tf: (tf.pop(next(iter(tf))), tf.__setitem__(Tok("neu"), 1)),      # same size
])
def test_changing_the_counted_terms_during_vec_raises_as_python(monkeypatch, change):
    def run(fn, module):
        def counter(*args):
            tf = collections.Counter(*args)
            if args:
                Tok.state["tf"] = tf
            return tf

        Tok.state.clear()
        Tok.state["change"] = change
        monkeypatch.setattr(module, "Counter", counter)
        monkeypatch.setattr(module, "_toks", lambda s: [Tok(w) for w in str(s).split()])
        result = outcome(fn, "a b c", ["a b c", "b"], None)
        monkeypatch.undo()
        return result

    native = run(docscout.docscout, docscout)
    assert native[:2] == ("raised", RuntimeError)
    assert native == run(reference, reference_module)


# ---------------------------------------------------------------------------
# What a call keeps for itself: the document counts, the idf values by term,
# the sums of its generator expressions


REPEATS = ["a b a c", "b c d", "a d e", "e f a b", "b", "c a f g"]


def _bump(df):
    df["a"] += 5


def _drop(df):
    del df["b"]


def _foreign_key(df):
    df[5] = 1


@pytest.mark.parametrize("change", [None, _bump, _drop, _foreign_key])
def test_counts_are_current_whenever_code_can_look(monkeypatch, change):
    # A missing term runs the counter's __missing__, which sees the counts so
    # far and may change them; later counts build on what it left.  The terms
    # of a document are counted in first-occurrence order, which the model
    # follows with a set that keeps that order.
    def run(fn, module):
        log = []
        if module is reference_module:
            monkeypatch.setattr(module, "set", dict.fromkeys, raising=False)

        class Watched(collections.Counter):
            def __missing__(self, w):
                log.append((w, sorted(self.items(), key=repr)))
                if change and len(log) == 4:
                    change(self)
                return 0

        monkeypatch.setattr(module, "Counter", Watched)
        result = outcome(fn, "a b f", REPEATS, None)
        monkeypatch.undo()
        return result, log

    native = run(docscout.docscout, docscout)
    assert native == run(reference, reference_module)
    assert len(native[1]) > 4


def _live_idf_cell():
    (vec,) = [o for o in gc.get_objects()
              if callable(o) and getattr(o, "__qualname__", None) == "docscout.<locals>.vec"]
    return vec.__closure__[0]


@pytest.mark.parametrize("change", [
    lambda cell: cell.cell_contents.__setitem__("b", 10.0),
    lambda cell: cell.cell_contents.pop("c"),
    lambda cell: cell.cell_contents.__setitem__(5, 1.0),
    lambda cell: setattr(cell, "cell_contents", {w: 2.0 for w in cell.cell_contents}),
])
def test_changes_to_the_idf_table_during_the_scores_are_seen(monkeypatch, change):
    def run(fn, module):
        calls = []

        def counter(*args):
            calls.append(args)
            if len(calls) == 4:  # df, the question, then while scoring the second document
                change(_live_idf_cell())
            return collections.Counter(*args)

        monkeypatch.setattr(module, "Counter", counter)
        result = outcome(fn, "a b c d", REPEATS, None)
        monkeypatch.undo()
        return result

    assert run(docscout.docscout, docscout) == run(reference, reference_module)


_add_pending_call = ctypes.pythonapi.Py_AddPendingCall
_add_pending_call.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
# A pending call may be any int(void*) function: PyObject_IsTrue, called with
# an object whose __bool__ does the work and answers False, or raises.
_TRUTH = ctypes.cast(ctypes.pythonapi.PyObject_IsTrue, ctypes.c_void_p).value


_KEPT = []


class Everywhere:
    """Interpreter work that is pending at every check: a pending call that
    queues itself again each time it runs, until it is told to stop."""

    def __init__(self, action):
        self.action, self.on, self.runs = action, True, 0
        _KEPT.append(self)  # alive while a call of it may be queued

    def __bool__(self):
        self.runs += 1
        try:
            self.action(self)
        except BaseException:
            self.on = False
            raise
        if self.on:
            _add_pending_call(_TRUTH, id(self))
        return False

    def __enter__(self):
        _add_pending_call(_TRUTH, id(self))
        return self

    def __exit__(self, *exc):
        self.on = False
        # The call queued last runs at the next check, here, and queues none.
        sum([])


def _cos_generators():
    return [g for g in gc.get_objects(0)
            if type(g).__name__ == "generator"
            and g.__qualname__ == "docscout.<locals>.cos.<locals>.<genexpr>"]


FRAGE, SUMMED = "b c", ["a b c", "b c d e", "b", "c c b a"]


def test_pending_work_in_the_sums_runs_inside_their_generators():
    running, idle = [], []

    def look(_):
        for g in _cos_generators():
            if all(g is not h for h in running):
                (running if g.gi_running else idle).append(g)

    with Everywhere(look):
        result = docscout.docscout(FRAGE, SUMMED, None)
    assert repr(result) == repr(reference(FRAGE, SUMMED, None))
    # Every sum (a dot product and two norms per document) made its
    # generator for the work and ran the work inside it.
    assert (len(running), idle) == (3 * len(SUMMED), [])


def test_an_exception_from_pending_work_at_any_check_leaves_nothing_behind():
    class Stop(Exception):
        pass

    def stop_at(k):
        def action(pending):
            if pending.runs == k:
                raise Stop
        return action

    docs = list(SUMMED)
    before = [sys.getrefcount(o) for o in (docs, *docs)]
    finished = False
    for k in range(1, 5000, 3):
        pending = Everywhere(stop_at(k))
        try:
            with pending:
                docscout.docscout(FRAGE, docs, None)
            finished = True
        except Stop:
            pass
        assert [sys.getrefcount(o) for o in (docs, *docs)] == before
        if finished:
            break
    assert finished and pending.runs < k


# ---------------------------------------------------------------------------
# Exhausted memory


_TIGHT_MEMORY = r"""
import resource, sys
import docscout

# One document of many distinct tokens: its term set does not fit in what is left.
words = [f"w{i}" for i in range(3_000_000)]
docscout._toks = lambda s: words
before = sys.getrefcount(words), sys.getrefcount(words[7])
with open("/proc/self/statm") as f:
    used = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + 48 * 2**20, resource.getrlimit(resource.RLIMIT_AS)[1]))
try:
    docscout.docscout("w1", ["x"])
except MemoryError:
    outcome = "MemoryError"
else:
    outcome = "no error"
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
print(outcome, (sys.getrefcount(words), sys.getrefcount(words[7])) == before)
"""


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizer's shadow memory needs the address space")
@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/statm")
def test_exhausted_memory_in_the_term_table_raises_memory_error():
    proc = subprocess.run([sys.executable, "-c", _TIGHT_MEMORY], capture_output=True, text=True,
                          timeout=300, env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert (proc.returncode, proc.stdout.strip()) == (0, "MemoryError True"), proc.stderr[-2000:]


def test_caller_code_never_finds_a_row_half_made(monkeypatch):
    # Caller code that looks at every list while vec runs (here a Counter
    # that copies them all) must find each row complete or not at all.
    seen = []

    def counter(*args):
        if args:
            seen.extend(list(o) for o in gc.get_objects() if type(o) is list and len(o) == 3)
        return collections.Counter(*args)

    monkeypatch.setattr(docscout, "Counter", counter)
    assert docscout.docscout("Hund", DOCS, 2) == [[2, 0.5179, "Hund und Katze"], [0, 0.4736, "Der Hund bellt"]]
    assert seen
