import sys

import pytest
from hypothesis import given, settings, strategies as st

from linkwalk import linkwalk
from reference.linkwalk import linkwalk as reference
from support import outcome, unready_str


CASES = [
    ((None, "a", []), ["a"]),
    (([("a", "r", "b"), ("a", "r", "c")], "a", ["r"]), ["b", "c"]),
    (([("a", "r", "c"), ("a", "r", "b")], "a", ["r"]), ["b", "c"]),
    (([("a", "p", "b"), ("b", "q", "c")], "a", ["p", "q"]), ["c"]),
    (([("a", "p", "b"), ("b", "q", "c")], "a", ["q", "p"]), []),
    (([("a", "p", "b"), ("b", "q", "c")], "a", "pq"), ["c"]),
    (([("a", "r", "b"), ("a", "r", "b")], "a", ["r"]), ["b"]),
    (([("a", "r", "a")], "a", ["r", "r", "r"]), ["a"]),
    (([("a", "r", ["x"]), (["x"], "s", "b")], "a", ["r", "s"]), ["b"]),
    (([("z",), ("a", "r", "b")], "a", ["r"]), ["b"]),
    (([["a", "r", "b"], "arc"], "a", ["r"]), ["b", "c"]),   # lists and strs serve as facts
    (([(1, "r", "x")], True, ["r"]), ["x"]),
]


@pytest.mark.parametrize("args, expected", CASES)
def test_examples(args, expected):
    assert linkwalk(*args) == expected


def test_equal_objects_of_different_types_keep_the_first():
    result = linkwalk([("a", "r", 1.0), ("a", "r", 1)], "a", ["r"])
    assert result == [1.0] and type(result[0]) is float


def test_result_holds_the_callers_objects():
    b = "b" * 50
    start = object()
    assert linkwalk([("a", "r", b)], "a", ["r"])[0] is b
    assert linkwalk([], start, [])[0] is start


ERRORS = [
    (([], "a", 5), TypeError, "'int' object is not iterable"),
    ((5, "a", ["r"]), TypeError, "'int' object is not iterable"),
    (([5], "a", ["r"]), TypeError, "'int' object is not subscriptable"),
    (([("a",)], "a", ["r"]), IndexError, "tuple index out of range"),
    (([["a", "r"]], "a", ["r"]), IndexError, "list index out of range"),
    (([("a", "r", ["x"])], "a", ["r"]), TypeError, "unhashable type: 'list'"),
    (([], ["x"], []), TypeError, "unhashable type: 'list'"),
    # The operand order follows the set's order, which depends on str hashing.
    (([("a", "r", 1), ("a", "r", "x")], "a", ["r"]), TypeError, None),
]


@pytest.mark.parametrize("args, exc, message", ERRORS)
def test_errors(args, exc, message):
    with pytest.raises(exc) as info:
        linkwalk(*args)
    if message is not None:
        assert str(info.value) == message
    assert outcome(reference, *args) == ("raised", exc, str(info.value))


def test_the_chain_is_always_consumed_and_facts_untouched_when_empty():
    consumed = []

    def chain():
        for r in ["x", "r", "s"]:
            consumed.append(r)
            yield r

    assert linkwalk([("a", "r", "b")], "a", chain()) == []
    assert consumed == ["x", "r", "s"]


def test_a_generator_of_facts_is_used_up_by_the_first_node():
    facts = (f for f in [("a", "r", "b"), ("a", "r", "c"), ("b", "s", "d")])
    assert linkwalk(facts, "a", ["r", "s"]) == []


class Logged:
    """A node value that logs every comparison it takes part in."""

    def __init__(self, name, log):
        self.name, self.log = name, log

    def __eq__(self, other):
        self.log.append(("eq", self.name, getattr(other, "name", other)))
        return getattr(other, "name", other) == self.name

    def __hash__(self):
        self.log.append(("hash", self.name))
        return hash(self.name)

    def __lt__(self, other):
        self.log.append(("lt", self.name, other.name))
        return self.name < other.name


class LoggedFact:
    def __init__(self, items, log):
        self.items, self.log = items, log

    def __getitem__(self, i):
        self.log.append(("item", self.items[0].name, i))
        return self.items[i]


def test_order_of_operations():
    def run(fn):
        log = []
        a, b, c, r, s = (Logged(n, log) for n in "abcrs")
        facts = [LoggedFact((a, r, b), log), LoggedFact((b, s, c), log),
                 LoggedFact((a, s, c), log)]
        result = fn(facts, a, [r])
        return [x.name for x in result], log

    got = run(linkwalk)
    assert got == run(reference)
    # The fact's item is the left operand; item 1 is read only after item 0
    # matched, item 2 only after both.
    assert got[1][:6] == [("item", "a", 0), ("eq", "a", "a"), ("item", "a", 1),
                          ("eq", "r", "r"), ("item", "a", 2), ("item", "b", 0)]


@pytest.mark.parametrize("action", ["clear", "extend", "replace"])
def test_facts_mutated_from_eq_do_not_crash(action):
    def run(fn):
        facts = []

        class Mutator:
            calls = 0

            def __eq__(self, other):
                Mutator.calls += 1
                if Mutator.calls < 50:
                    if action == "clear":
                        facts.clear()
                    elif action == "extend":
                        facts.extend([(Mutator(), "r", "y")] * 2)
                    else:
                        facts[:] = [("a", "r", "z")]
                return True

            __hash__ = object.__hash__

        facts.extend([(Mutator(), "r", "x"), (Mutator(), "r", "w"), ("a", "r", "v")])
        return outcome(fn, facts, "a", ["r"])

    assert run(linkwalk) == run(reference)


node = st.sampled_from(["a", "b", "c", 1, 2, 1.0, True])
fact = st.tuples(node, st.sampled_from(["r", "s"]), node)


@settings(max_examples=300, deadline=None)
@given(st.lists(fact, max_size=8), node, st.lists(st.sampled_from(["r", "s"]), max_size=4))
def test_matches_the_plain_python_function(facts, start, chain):
    assert outcome(linkwalk, facts, start, chain) == outcome(reference, facts, start, chain)


@pytest.mark.parametrize("args", [
    ([], "a", []),
    ([], 7, ()),
    ([("a", "r", 5)], "a", ("r",)),
    ([(1, "r", "b"), (1, "r", "b")], 1, ["r"]),
    ([("a", "r", "b")], "a", ["s"]),
    ([(0, 0, i) for i in range(9)], 0, [0]),
    ([(0, 0, 2), (0, 0, 1.5), (0, 0, 2.0)], 0, [0]),
    ([], (1, 2), []),
    ([], 2.5, []),
])
def test_result_is_a_new_list_as_sorted_makes_it(args):
    got, want = linkwalk(*args), reference(*args)
    assert got == want
    assert [id(x) for x in got] == [id(x) for x in want]
    assert sys.getsizeof(got) == sys.getsizeof(want)   # the room sorted() leaves
    got.append("more")
    assert linkwalk(*args) == want


def test_chain_read_by_position_sees_changes_made_by_eq():
    chain = ["r", "r"]

    class Grow:
        def __eq__(self, other):
            if len(chain) < 4:
                chain.append("r")
            return True

        __hash__ = object.__hash__

    facts = [(Grow(), "r", "a")]
    for fn in (linkwalk, reference):
        chain[:] = ["r", "r"]
        assert fn(facts, "a", chain) == ["a"]
        assert chain == ["r"] * 4


def test_strs_not_yet_ready():
    # A str made through the legacy wide-character API has no length or
    # text to compare until it is readied; two such strs are not equal
    # for that.
    u = unready_str
    facts = [(u("pear"), "r", "x"), (u("kiwi"), "r", u("y"))]
    assert linkwalk(facts, u("apple"), ["r"]) == []
    facts = [(u("pear"), "r", "x"), (u("kiwi"), "r", u("y"))]
    assert linkwalk(facts, u("kiwi"), [u("r")]) == ["y"]
    start = u("z")
    assert linkwalk([], start, []) == ["z"] and linkwalk([], start, [])[0] is start
