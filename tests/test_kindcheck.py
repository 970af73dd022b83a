import inspect

import pytest
from hypothesis import given, strategies as st

from kindcheck import kindcheck
from reference.kindcheck import kindcheck as reference
from reasoning_support import AsyncStop, Tracked, both, interrupt_later, outcome, refcounts

M = {"c": "p", "p": "g"}


@pytest.mark.parametrize("a, b, m, expected", [
    ("p", "p", {}, True),
    ("c", "g", M, True),
    ("c", "p", M, True),
    ("p", "c", M, False),
    ("c", "x", M, False),
    ("g", "x", {"g": None}, False),
    ("g", None, {"g": None}, True),
    (True, 1, {}, True),
    (1.0, True, {}, True),
    ([1], [1], {}, True),            # equal: the map is not touched
    ("z", "y", {"x": "y"}, False),   # not a key: one containment test
    (1, "r", {1.0: True, True: "r"}, True),
])
def test_examples(a, b, m, expected):
    assert kindcheck(a, b, m) is expected
    assert reference(a, b, m) is expected


@st.composite
def hierarchies(draw):
    labels = draw(st.sampled_from([
        [f"t{i}" for i in range(8)],              # exact str keys
        list(range(8)),                           # int keys
        [0, 1, 2.0, "a", "b", (1,), 3],           # mixed, no two of them equal
    ]))
    parents = {}
    for i, node in enumerate(labels):
        if draw(st.booleans()):
            # parents only among earlier labels or outside: no cycle
            parents[node] = draw(st.sampled_from(labels[:i] + [None, "root"]))
    # equal values of other types: True and 1.0 for 1, 2 for 2.0
    a = draw(st.sampled_from(labels + ["root", True, 1.0, 2]))
    b = draw(st.sampled_from(labels + ["root", None, True, 1.0, 2]))
    return a, b, parents


@given(hierarchies())
def test_matches_reference(case):
    a, b, parents = case
    assert outcome(kindcheck, a, b, parents) == outcome(reference, a, b, parents)


class LoggingMap:
    """A parent map with its own containment and subscript."""

    def __init__(self, parents, log):
        self.parents = parents
        self.log = log

    def __contains__(self, key):
        self.log.append(("contains", key))
        return key in self.parents

    def __getitem__(self, key):
        self.log.append(("getitem", key))
        return self.parents[key]


class Collider:
    """A dict key whose hash equals that of the str 'p', so that every
    look-up of 'p' compares against it."""

    def __init__(self, log):
        self.log = log

    def __hash__(self):
        return hash("p")

    def __eq__(self, other):
        self.log.append(("collider eq", other))
        return False


def _tracked_chain(log):
    t = [Tracked(i, log, f"n{i}") for i in range(4)]
    return t[0], Tracked(3, log, "b"), {t[0]: t[1], t[1]: t[2], t[2]: t[3]}


@pytest.mark.parametrize("make", [
    # every hash and equality call, with its operands, in order
    _tracked_chain,
    lambda log: (Tracked("c", log, "a"), Tracked("x", log, "b"), {"c": "p", "p": "g"}),
    lambda log: ("c", "g", LoggingMap({"c": "p", "p": "g"}, log)),
    lambda log: ("c", "zz", LoggingMap({"c": "p"}, log)),
    # a str look-up that meets a key of the caller's
    lambda log: ("c", "zz", {"c": "p", Collider(log): 0, "p": "g"}),
    # a dict subclass with its own subscript
    lambda log: ("c", "x", type("D", (dict,), {
        "__getitem__": lambda self, k: log.append(("sub", k)) or dict.__getitem__(self, k)})(M)),
], ids=["tracked", "tracked-ends", "map-found", "map-ends", "collision", "dict-subclass"])
def test_order_of_operations(make):
    both(kindcheck, reference, make)


def _raises(exc):
    def f(*_):
        raise exc
    return f


@pytest.mark.parametrize("make", [
    lambda log: ([1], 2, {}),                              # unhashable start
    lambda log: ("c", "x", None),                          # no containment
    lambda log: ("c", "x", 5),
    lambda log: ("c", "x", type("Liar", (), {
        "__contains__": lambda self, k: True,
        "__getitem__": lambda self, k: {}[k]})()),         # contains, but KeyError
    lambda log: (type("E", (), {"__eq__": _raises(ZeroDivisionError)})(), 1, {}),
    lambda log: ("c", type("E", (), {"__eq__": _raises(LookupError)})(), M),
    lambda log: ("c", "x", {"c": [1]}),                    # unhashable parent
    lambda log: ("c", type("B", (), {"__bool__": _raises(ValueError),
                                     "__eq__": lambda s, o: s})(), M),
], ids=["unhashable", "none-map", "int-map", "keyerror", "eq-a", "eq-b", "unhashable-parent",
        "bool-result"])
def test_errors(make):
    assert both(kindcheck, reference, make)[0] == "raise"


def test_map_changed_by_eq():
    # b's __eq__ empties the map: the next look-up sees it, with no crash
    class Clearing:
        def __init__(self, m):
            self.m = m

        def __eq__(self, other):
            self.m.clear()
            return False

    for fn in (kindcheck, reference):
        m = {"c": "p" * 3, "p" * 3: "g"}
        assert fn("c", Clearing(m), m) is False


@pytest.mark.parametrize("kind", ["signal", "async"])
@pytest.mark.parametrize("cycle", [{"x": "z", "z": "x"}, {1: 2, 2: 1}], ids=["str", "int"])
def test_cycle_runs_until_interrupted(kind, cycle):
    start = next(iter(cycle))
    timer = interrupt_later(kind)
    try:
        with pytest.raises(KeyboardInterrupt if kind == "signal" else AsyncStop):
            kindcheck(start, "nowhere", cycle)
    finally:
        timer.join()


def test_references():
    a, b, m = "c" * 5, "x" * 5, {"c" * 5: "p", "p": "g"}
    bad = [1]
    before = refcounts(a, b, m, bad)
    for _ in range(100):
        kindcheck(a, b, m)
        kindcheck(a, "g", m)
        with pytest.raises(TypeError):
            kindcheck(bad, b, m)
    after = refcounts(a, b, m, bad)
    assert after == before


def test_function_object():
    assert kindcheck.__name__ == kindcheck.__qualname__ == "kindcheck"
    assert kindcheck.__doc__ is None and kindcheck.__defaults__ is None
    assert str(inspect.signature(kindcheck)) == "(a, b, eltern_dict)"
    with pytest.raises(TypeError, match=r"^kindcheck\(\) got multiple values for argument 'a'$"):
        kindcheck(1, 2, b=2, a=1)
