import gc
import inspect
import sys

import pytest
from hypothesis import given, settings, strategies as st

import aisleorder as native_module
from reference.aisleorder import aisleorder as reference
from support import outcome

native = native_module.aisleorder
IMPLS = pytest.mark.parametrize("impl", [native, reference], ids=["native", "reference"])




def same(*args):
    got = outcome(native, *args)
    assert got == outcome(reference, *args)
    return got


NAN = float("nan")
SHOP = [("milk", "dairy"), ("bread", "bakery"), ("cheese", "dairy"), ("soap", "household")]


@pytest.mark.parametrize(
    "items, order, expected",
    [
        (SHOP, ["bakery", "dairy"], ["bread", "milk", "cheese", "soap"]),
        (SHOP, ("bakery", "dairy"), ["bread", "milk", "cheese", "soap"]),
        (SHOP, [], ["milk", "bread", "cheese", "soap"]),
        (SHOP, ["garden"], ["milk", "bread", "cheese", "soap"]),
        # a category listed twice sorts at its first listing
        (SHOP, ["dairy", "household", "dairy", "bakery"], ["milk", "cheese", "soap", "bread"]),
        # equality of the order's elements decides: no case folding, True == 1
        ([("a", "Dairy"), ("b", True), ("c", "dairy")], ["dairy", 1], ["c", "b", "a"]),
        # a two-character str item is its name and its category
        (["xb", "ya", "zq"], ["a", "b"], ["y", "x", "z"]),
        # str order: substrings, 'bc' at 1, absent at len 3
        ([("n", "zz"), ("m", "bc"), ("k", "a")], "abc", ["k", "m", "n"]),
        # the empty-string order: '' is found at 0 == len, still before absent ones
        ([("n", "x"), ("m", "")], "", ["m", "n"]),
        (iter(SHOP), ["household"], ["soap", "milk", "bread", "cheese"]),
        ((pair for pair in SHOP), range(0), ["milk", "bread", "cheese", "soap"]),
        ([], None, []),
        ([(1, 2), (3, 1), (5, 9)], range(5), [3, 1, 5]),
        # positions far beyond the number of items
        ([(1, 150), (2, 3), (3, 199), (4, -1), (5, 3)], list(range(200)), [2, 5, 1, 3, 4]),
        ([[None, 0.0], [True, -0.0]], [0], [None, True]),
        # list.index takes identity first: a NaN finds itself
        ([("a", float("nan")), ("b", NAN), ("c", "x")], ["x", NAN], ["c", "b", "a"]),
    ],
)
def test_examples(items, order, expected):
    if not isinstance(items, list):
        items = list(items)
        assert native(iter(items), order) == expected
        assert reference(iter(items), order) == expected
        return
    assert same(items, order) == ("ok", expected)


def test_result_is_new_list_of_callers_names():
    name = object()
    items = [(name, "x")]
    result = native(items, ["x"])
    assert result == [name] and result[0] is name
    assert native([], None) is not native([], None)


categories = st.one_of(st.sampled_from(["a", "b", "c", "d", ""]), st.integers(0, 3), st.booleans())


@settings(max_examples=300, deadline=None)
@given(
    items=st.lists(st.tuples(st.integers(), categories), max_size=30),
    order=st.lists(categories, max_size=6),
    as_tuple=st.booleans(),
)
def test_matches_reference(items, order, as_tuple):
    if as_tuple:
        order = tuple(order)
    assert same(items, order)[0] == "ok"


@settings(max_examples=200, deadline=None)
@given(items=st.lists(st.tuples(st.integers(), st.text("abcd", max_size=3)), max_size=20),
       order=st.text("abcd", max_size=5))
def test_str_order_matches_reference(items, order):
    same(items, order)


class OneShot:
    """Yields its two values once; a second iteration finds nothing."""

    def __init__(self, *values):
        self.it = iter(values)

    def __iter__(self):
        return self.it


class NoLen:
    def index(self, x):
        raise ValueError("absent")


class Weird:
    def __init__(self, exc):
        self.exc = exc

    def index(self, x):
        raise self.exc

    def __len__(self):
        return 7


class MyValueError(ValueError):
    pass


@pytest.mark.parametrize(
    "items, order",
    [
        (5, ["a"]),
        ([5], ["a"]),
        ([("a",)], ["a"]),
        ([()], ["a"]),
        ([("a", "b", "c")], ["a"]),
        ([OneShot("n", "a")], ["a"]),
        ([OneShot("n", "a")], ("a",)),
        ([("n", "a")], {"a": 0}),
        ([("n", "a")], {"a"}),
        ([("n", 3)], "abc"),
        ([("n", "a")], NoLen()),
        ([("n", "a")], Weird(KeyError("k"))),
        ([("n", "a"), ("m", "b")], Weird(MyValueError("sub"))),
        ([("n", "a"), ("m", "b")], Weird(StopIteration())),
    ],
)
def test_failures_match_reference(items, order):
    same(items, order)


def test_failure_messages():
    with pytest.raises(ValueError, match=r"^not enough values to unpack \(expected 2, got 0\)$"):
        native([OneShot("n", "a")], ["a"])
    with pytest.raises(TypeError, match="^cannot unpack non-iterable int object$"):
        native([("a", "b"), 5], ["a"])
    with pytest.raises(AttributeError):
        native([("n", "a")], {"a": 0})
    assert native([], {"a": 0}) == []


def test_len_failure_carries_the_value_error():
    with pytest.raises(TypeError, match="has no len") as info:
        native([("n", "a")], NoLen())
    context = info.value.__context__
    assert type(context) is ValueError and str(context) == "absent"
    # Handling the error leaves no handled exception behind.
    assert sys.exc_info() == (None, None, None)
    try:
        raise KeyError("outer")
    except KeyError as outer:
        with pytest.raises(TypeError) as info:
            native([("n", "a")], NoLen())
        assert info.value.__context__.__context__ is outer
        assert sys.exc_info()[1] is outer


def test_unorderable_index_results():
    class Order:
        def index(self, x):
            return {"a": 1, "b": "s"}[x]

    same([("n", "a"), ("m", "b")], Order())


# --- order of operations -------------------------------------------------


class Cat:
    """A category that logs its comparisons, hashing and repr."""

    def __init__(self, log, tag, eq_to=()):
        self.log, self.tag, self.eq_to = log, tag, eq_to

    def __eq__(self, other):
        self.log.append(("eq", self.tag, repr(other)))
        return other in self.eq_to

    def __hash__(self):
        self.log.append(("hash", self.tag))
        return 0

    def __repr__(self):
        self.log.append(("repr", self.tag))
        return f"Cat({self.tag})"


class Pair:
    """An item that logs each iteration."""

    def __init__(self, log, name, cat):
        self.log, self.name, self.cat = log, name, cat

    def __iter__(self):
        self.log.append(("iter", self.name))
        return iter((self.name, self.cat))


class LoggingOrder:
    def __init__(self, log, cats):
        self.log, self.cats = log, cats

    def index(self, cat):
        self.log.append(("index", repr(cat)))
        return self.cats.index(cat)

    def __len__(self):
        self.log.append(("len",))
        return len(self.cats)


def run_logged(impl, order_kind):
    log = []
    items = [Pair(log, "p", Cat(log, 1, ("y",))), Pair(log, "q", Cat(log, 2)),
             Pair(log, "r", "x"), Pair(log, "s", Cat(log, 3, ("x",)))]
    cats = ["x", "y", "z"]
    order = {"list": cats, "tuple": tuple(cats), "custom": LoggingOrder(log, cats)}[order_kind]
    result = impl(items, order)
    return result, log


@pytest.mark.parametrize("order_kind", ["list", "tuple", "custom"])
def test_operations_in_interpreter_order(order_kind):
    got = run_logged(native, order_kind)
    assert got == run_logged(reference, order_kind)
    assert got[0] == ["r", "s", "p", "q"]


def test_each_item_iterated_once_per_pass():
    log = []
    items = [Pair(log, n, c) for n, c in [("a", "k2"), ("b", "k1"), ("c", "k2")]]
    assert native(items, ["k1", "k2"]) == ["b", "a", "c"]
    # keys in input order, then names in sorted order
    assert log == [("iter", "a"), ("iter", "b"), ("iter", "c"),
                   ("iter", "b"), ("iter", "a"), ("iter", "c")]


def closures_over(order):
    """The closure cells holding `order` and the sort_key functions that close
    over them, found through the garbage collector."""
    found = []
    for cell in gc.get_referrers(order):
        if type(cell).__name__ != "cell":
            continue
        for closure in gc.get_referrers(cell):
            for fn in gc.get_referrers(closure):
                if getattr(fn, "__closure__", None) is closure and \
                        fn.__name__ == "sort_key":
                    found.append((cell, fn))
    return found


def sort_keys_made(impl, calls):
    """The distinct functions closing over the order, reached from inside its
    index method through the closure cell."""
    seen = []

    class Order:
        def index(self, x):
            for _, fn in closures_over(self):
                if not any(fn is f for f in seen):
                    seen.append(fn)
            return 0

    order = Order()
    for _ in range(calls):
        impl([("n", "a")], order)
    return order, seen


@IMPLS
def test_sort_key_is_a_new_nested_function_per_call(impl):
    order, (first, second) = sort_keys_made(impl, 2)
    assert first is not second
    assert first.__name__ == "sort_key"
    assert first.__qualname__ == "aisleorder.<locals>.sort_key"
    assert first.__module__ == impl.__module__
    assert first.__doc__ is None and first.__defaults__ is None
    assert [c.cell_contents for c in first.__closure__] == [order]
    assert list(inspect.signature(first).parameters) == ["item"]


@IMPLS
@pytest.mark.parametrize("kind", [list, tuple])
def test_sort_key_called_during_the_sort_returns_pairs(impl, kind):
    order = kind(["w", "x", "y"])
    calls = []

    class Probe:
        def __eq__(self, other):
            if not calls:
                (_, fn), = closures_over(order)
                calls.extend(fn(item) for item in [("n", "x"), ("n", "zz"), "nw"])
            return False

        __hash__ = object.__hash__

        def __repr__(self):
            return "Probe()"

    assert impl([("a", "y"), ("b", Probe()), ("c", "w")], order) == ["c", "a", "b"]
    assert calls == [(1, 0), (3, 1), (0, 0)]
    assert all(type(k) is tuple and [type(v) for v in k] == [int, int] for k in calls)


class Counted:
    """An order whose index answers from a table, logging each question."""

    def __init__(self, log, table, length=10):
        self.log, self.table, self.length = log, table, length

    def index(self, cat):
        self.log.append(("index", cat))
        if cat not in self.table:
            raise ValueError(cat)
        return self.table[cat]

    def __len__(self):
        self.log.append(("len",))
        return self.length


class Pos:
    """A position that logs its comparisons."""

    def __init__(self, log, v):
        self.log, self.v = log, v

    def _cmp(self, op, other):
        o = other.v if isinstance(other, Pos) else other
        self.log.append((op, self.v, o))
        return {"eq": self.v == o, "lt": self.v < o, "gt": self.v > o}[op]

    def __eq__(self, other):
        return self._cmp("eq", other)

    def __lt__(self, other):
        return self._cmp("lt", other)

    def __gt__(self, other):
        return self._cmp("gt", other)

    __hash__ = None


DELETE = object()


@pytest.mark.parametrize(
    "replacement",
    [
        lambda log: ["q", "y", "x"],
        lambda log: ("q",),
        lambda log: Counted(log, {"x": 0.5, "y": 3, "q": 1}),
        lambda log: Counted(log, {"x": -1, "y": 0}, length=0),
        lambda log: Counted(log, {"x": "s"}),
        lambda log: Counted(log, {"x": Pos(log, 1), "y": Pos(log, 0), "q": Pos(log, 1)}),
        lambda log: DELETE,
    ],
    ids=["list", "tuple", "floats", "below", "unorderable", "logged", "deleted"],
)
@pytest.mark.parametrize("kind", [list, tuple])
def test_order_replaced_in_the_closure_during_the_sort(replacement, kind):
    def run(impl):
        log = []
        order = kind(["x", "y"])

        class Swap:
            def __eq__(self, other):
                log.append(("eq", other))
                if len(log) == 1:
                    (cell, _), = closures_over(order)
                    new = replacement(log)
                    if new is DELETE:
                        del cell.cell_contents
                    else:
                        cell.cell_contents = new
                return False

            __hash__ = object.__hash__

            def __repr__(self):
                return "Swap()"

        items = [("a", "y"), ("b", Swap()), ("c", "x"), ("d", "q"), ("e", "y"), ("f", "x")]
        return outcome(impl, items, order), log

    assert run(native) == run(reference)


def test_items_leave_the_sorted_list_while_keys_are_computed():
    def run(impl):
        seen = []
        pair = None

        class Look:
            def __eq__(self, other):
                if not seen:
                    seen.append(sum(type(r) is list for r in gc.get_referrers(pair)))
                return False

            __hash__ = object.__hash__

        pair = ("b", Look())
        impl([("a", "x"), pair], ("x",))
        return seen

    assert run(native) == run(reference) == [1]


def test_sorted_list_changed_while_keys_are_computed():
    def run(impl):
        gc.collect()
        before = {id(o) for o in gc.get_objects()}
        done = []

        class Grow:
            def __eq__(self, other):
                # The list being sorted is the new, empty one made in the call.
                if not done:
                    done.append(True)
                    for o in gc.get_objects():
                        if type(o) is list and not o and id(o) not in before and o is not done:
                            o.append(("z", "q"))
                return False

            __hash__ = object.__hash__

        return outcome(impl, [("a", "x"), ("b", Grow()), ("c", "y")], ["x", "y"])

    assert run(native) == run(reference) == ("raised", ValueError, "list modified during sort")


# --- mutation and ownership ----------------------------------------------


def test_index_that_mutates_items_during_sort():
    items = [("a", "x"), ("b", "y"), ("c", "x")]

    class Order:
        def index(self, cat):
            items.clear()
            items.extend([(1, 2)] * 50)
            return ["x", "y"].index(cat)

    assert native(items, Order()) == ["a", "c", "b"]
    assert len(items) == 50


@pytest.mark.parametrize("order_kind", [list, tuple])
def test_eq_that_empties_the_order_list(order_kind):
    def run(impl):
        cats = ["x", "y", "z"]

        class Shrink:
            def __eq__(self, other):
                cats.clear()
                return False

            __hash__ = object.__hash__

        order = cats if order_kind is list else tuple(cats)
        return impl([("a", Shrink()), ("b", "z"), ("c", "x")], order)

    assert run(native) == run(reference)


def test_eq_raising_value_error_counts_as_absent():
    class Bad:
        def __eq__(self, other):
            raise MyValueError

        __hash__ = object.__hash__

    assert same([("a", Bad()), ("b", "y")], ["x", "y"]) == ("ok", ["b", "a"])
    with pytest.raises(ZeroDivisionError):
        native([("a", type("Z", (), {"__eq__": lambda s, o: 1 / 0})())], ["x"])


def test_repr_failure_in_not_found_message():
    class R:
        def __repr__(self):
            raise RuntimeError("repr")

    assert same([("a", R())], ["x"])[:2] == ("raised", RuntimeError)
    assert same([("a", R())], ("x",)) == ("ok", ["a"])


@pytest.mark.parametrize(
    "items, order",
    [
        ([("milk", "dairy"), ("soap", "household")], ["dairy"]),
        ([("milk", "dairy"), ("n", 1)], "dairy"),
        ([("milk", "dairy"), OneShot("n", "x")], ["dairy"]),
        ([("milk", "dairy")], NoLen()),
        ([("milk", "dairy")], {}),
    ],
)
def test_no_references_leak(items, order):
    objects = [items, order] + [x for it in items if isinstance(it, tuple) for x in it]
    before = [sys.getrefcount(o) for o in objects]
    for _ in range(5):
        outcome(native, items, order)
    assert [sys.getrefcount(o) for o in objects] == before


def test_signature_and_module():
    assert native.__name__ == native.__qualname__ == "aisleorder"
    assert native.__doc__ is None and native.__defaults__ is None
    assert str(inspect.signature(native)) == "(items, kategorie_reihenfolge)"
    assert [k for k in vars(native_module) if not k.startswith("__")] == ["aisleorder"]


@pytest.mark.parametrize(
    "case",
    [
        # (items, order) made afresh: a str is ready once it is used
        lambda u: ([("n", u("pear")), ("m", "x")], [u("apple"), "x"]),
        lambda u: ([("n", u("pear")), ("m", "x")], (u("apple"), "x")),
        lambda u: ([("n", "pear"), ("m", "x")], ["x", u("pear")]),
        lambda u: ([("n", u("pear")), ("m", "x")], [u("pear"), "x"]),
    ],
)
def test_unready_strs_compare_by_their_text(case):
    from support import unready_str

    assert native(*case(unready_str)) == reference(*case(unready_str))


@pytest.mark.skipif("asan" in __import__("os").environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's allocator does not live within an address-space limit")
def test_allocation_failure_raises_memory_error():
    # In a child process: about 80 MB of address space left for a call over
    # 5,000,000 items.  The items, held by the call's own list while it is
    # sorted, keep their reference counts.
    import subprocess
    import textwrap

    code = textwrap.dedent("""
        import os, resource, sys
        from aisleorder import aisleorder
        pair = ("n", "b")
        items = [pair] * 5_000_000
        before = sys.getrefcount(pair)
        with open("/proc/self/statm") as f:
            size = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
        resource.setrlimit(resource.RLIMIT_AS, (size + 80 * 2**20, resource.RLIM_INFINITY))
        try:
            aisleorder(items, ["a", "b"])
        except MemoryError:
            print("MemoryError")
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        print(sys.getrefcount(pair) == before, aisleorder([("x", "b"), ("y", "a")], ["a", "b"]))
    """)
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.split("\n")[:2] == ["MemoryError", "True ['y', 'x']"]
