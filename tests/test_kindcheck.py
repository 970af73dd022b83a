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
    """A dict key whose hash equals that of `like` ('p' unless told), so
    that every look-up of that value compares against it."""

    def __init__(self, log, like="p"):
        self.log = log
        self.hash = hash(like)

    def __hash__(self):
        return self.hash

    def __eq__(self, other):
        self.log.append(("collider eq", other))
        return False


class AddingCollider:
    """A b whose equality test, when it meets `at`, puts ahead of the key
    `at` in the map a key of the caller's that collides with it, so that the
    next look-ups of `at` compare against it."""

    def __init__(self, m, at, log):
        self.m, self.at, self.log = m, at, log

    def __eq__(self, other):
        self.log.append(("b eq", other))
        if other == self.at:
            parent = self.m.pop(other)
            self.m[Collider(self.log, like=other)] = None
            self.m[other] = parent
        return False


def _long_int_chain_with_a_collider(log):
    # long enough that the walk goes some steps before it reads the keys
    m = {}
    for i in range(64):
        if i == 40:
            m[Collider(log, like=40)] = None
        m[i] = i + 1
    return 0, -1, m


def _int_chain_gaining_a_collider(log):
    m = {i: i + 1 for i in range(6)}
    return 0, AddingCollider(m, 3, log), m


def _tracked_chain(log):
    t = [Tracked(i, log, f"n{i}") for i in range(4)]
    return t[0], Tracked(3, log, "b"), {t[0]: t[1], t[1]: t[2], t[2]: t[3]}


@pytest.mark.parametrize("make", [
    # every hash and equality call, with its operands, in order
    _tracked_chain,
    lambda log: (Tracked("c", log, "a"), Tracked("x", log, "b"), {"c": "p", "p": "g"}),
    lambda log: ("c", "g", LoggingMap({"c": "p", "p": "g"}, log)),
    lambda log: ("c", "zz", LoggingMap({"c": "p"}, log)),
    # a str or int look-up that meets a key of the caller's
    lambda log: ("c", "zz", {"c": "p", Collider(log): 0, "p": "g"}),
    lambda log: (0, -1, {0: 1, 1: 2, Collider(log, like=2): 0, 2: 3, "s": 0}),
    _long_int_chain_with_a_collider,
    # such a key added halfway, by b's equality test
    _int_chain_gaining_a_collider,
    # a dict subclass with its own subscript
    lambda log: ("c", "x", type("D", (dict,), {
        "__getitem__": lambda self, k: log.append(("sub", k)) or dict.__getitem__(self, k)})(M)),
], ids=["tracked", "tracked-ends", "map-found", "map-ends", "collision", "int-collision",
         "long-int-collision", "collider-added", "dict-subclass"])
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
    assert both(kindcheck, reference, make)[0] == "raised"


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


@pytest.mark.parametrize(
    "case",
    [
        # (a, b, eltern_dict) made afresh: a str is ready once it is used
        lambda u: (u("apple"), u("pear"), {}),
        lambda u: (u("apple"), u("apple"), {}),
        lambda u: ("x", u("apple"), {"x": u("pear")}),
        lambda u: ("x", u("pear"), {"x": u("pear")}),
        lambda u: (1, u("apple"), {1: u("pear"), 2: 3}),
    ],
)
def test_unready_strs_compare_by_their_text(case):
    from support import unready_str

    assert kindcheck(*case(unready_str)) == reference(*case(unready_str))
