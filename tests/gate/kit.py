"""Hostile objects and the machinery that builds and runs the gate's cases.

A case is a fixture (a function that builds one call's arguments from a
Script) plus rules "at the n-th use of operation OP, do ACTION".  Every
object a fixture makes reports each use of its special methods to the
Script, which logs it and fires the matching rule: raise, clear / extend /
replace one of the caller's containers, or make a comparison return an
object whose truth test raises.

The same case is run against the native function and its plain-Python
equivalent; their outcomes, the final state of the caller's containers and
the logs of operations must agree.
"""
import importlib
import re


class Boom(Exception):
    """The exception a hostile object raises."""


class BoomValue(ValueError):
    """A hostile ValueError, for code that catches ValueError."""


class BadBool:
    """A comparison result whose truth test raises."""

    def __bool__(self):
        raise Boom("truth test of a comparison result")

    def __repr__(self):
        return "BadBool"


class Script:
    """Counts and logs every use of every operation of one call."""

    def __init__(self):
        self.log = []
        self.counts = {}
        self.rules = []

    def on(self, op, at, action):
        self.rules.append((op, at, action))

    def hit(self, op, who):
        self.log.append(f"{op}:{who}")
        n = self.counts[op] = self.counts.get(op, 0) + 1
        for rop, at, action in self.rules:
            if rop == op and at == n:
                return action(op, n)
        return None

    # Factories for the objects of a fixture.
    def v(self, value, tag=None):
        return V(self, value, tag)

    def vs(self, *values):
        return [V(self, x) for x in values]

    def seq(self, items, tag=None):
        return Seq(self, list(items), tag)


def raw(x):
    return x.v if isinstance(x, V) else x


_OVERRIDE = object()
DELETE = object()  # a patch value: the global is removed for the call


class V:
    """A value whose comparisons, hash and arithmetic report to a Script.

    Comparisons and arithmetic work on the wrapped values; arithmetic
    results are new V objects of the same Script.
    """

    __slots__ = ("s", "v", "tag")

    def __init__(self, s, v, tag=None):
        self.s, self.v, self.tag = s, v, tag if tag is not None else repr(v)

    def __repr__(self):
        return f"V({self.tag})"

    def _hit(self, op):
        return self.s.hit(op, self.tag)

    def _cmp(self, op, other, f):
        r = self._hit(op)
        if r is not None:
            return r
        return f(self.v, raw(other))

    def __eq__(self, o):
        return self._cmp("eq", o, lambda a, b: a == b)

    def __lt__(self, o):
        return self._cmp("lt", o, lambda a, b: a < b)

    def __gt__(self, o):
        return self._cmp("gt", o, lambda a, b: a > b)

    def __le__(self, o):
        return self._cmp("le", o, lambda a, b: a <= b)

    def __ge__(self, o):
        return self._cmp("ge", o, lambda a, b: a >= b)

    def __hash__(self):
        self._hit("hash")
        return hash(self.v)

    def __bool__(self):
        self._hit("bool")
        return bool(self.v)

    def __index__(self):
        self._hit("idx")
        return self.v.__index__()

    def __int__(self):
        self._hit("int")
        return int(self.v)

    def __round__(self, *n):
        self._hit("round")
        return round(self.v, *n)

    def _ar(self, op, f, o):
        self._hit(op)
        return V(self.s, f(self.v, raw(o)))

    def __add__(self, o):
        return self._ar("add", lambda a, b: a + b, o)

    def __radd__(self, o):
        return self._ar("add", lambda a, b: b + a, o)

    def __sub__(self, o):
        return self._ar("sub", lambda a, b: a - b, o)

    def __rsub__(self, o):
        return self._ar("sub", lambda a, b: b - a, o)

    def __mul__(self, o):
        return self._ar("mul", lambda a, b: a * b, o)

    def __rmul__(self, o):
        return self._ar("mul", lambda a, b: b * a, o)

    def __truediv__(self, o):
        return self._ar("div", lambda a, b: a / b, o)

    def __rtruediv__(self, o):
        return self._ar("div", lambda a, b: b / a, o)

    def __neg__(self):
        self._hit("neg")
        return V(self.s, -self.v)


class Seq:
    """A sequence over a list of its own that reports subscripts, iteration,
    length and `index`.  Its iterator reads the list live, by position."""

    def __init__(self, s, items, tag=None):
        self.s, self.items, self.tag = s, items, tag or "seq"

    def __repr__(self):
        return f"Seq({self.tag})"

    def __getitem__(self, i):
        self.s.hit("getitem", self.tag)
        return self.items[i]

    def __len__(self):
        self.s.hit("len", self.tag)
        return len(self.items)

    def __iter__(self):
        self.s.hit("iter", self.tag)
        return SeqIter(self)

    def index(self, x):
        self.s.hit("index", self.tag)
        return self.items.index(x)


class Text:
    """A text object whose truth test, `lower` and `split` report to a
    Script.  `split` returns the same list object every time, so a rule can
    change the words while a caller walks them."""

    def __init__(self, s, text, tag=None):
        self.s, self.text, self.tag = s, text, tag or repr(text)
        self.words = text.split()

    def __repr__(self):
        return f"Text({self.tag})"

    def __bool__(self):
        self.s.hit("bool", self.tag)
        return bool(self.text)

    def lower(self):
        self.s.hit("lower", self.tag)
        return self.text.lower()

    def split(self):
        self.s.hit("split", self.tag)
        return self.words


class SeqIter:
    def __init__(self, seq):
        self.seq, self.i = seq, 0

    def __iter__(self):
        return self

    def __next__(self):
        self.seq.s.hit("next", self.seq.tag)
        if self.i >= len(self.seq.items):
            raise StopIteration
        x = self.seq.items[self.i]
        self.i += 1
        return x


def logged_counter(s):
    """A Counter subclass whose subscripts and `items` report to `s`, for
    tools that take Counter from a namespace the caller can change."""
    from collections import Counter

    class LoggedCounter(Counter):
        def __getitem__(self, key):
            s.hit("cget", repr(key))
            return super().__getitem__(key)

        def __setitem__(self, key, value):
            s.hit("cset", repr(key))
            super().__setitem__(key, value)

        def items(self):
            s.hit("items", "counter")
            return super().items()

    return LoggedCounter


# ---------------------------------------------------------------------------
# Actions: what a rule does when it fires.  Each takes (op, n).

def boom(op, n):
    raise Boom(f"{op} #{n}")


def boom_value(op, n):
    raise BoomValue(f"{op} #{n}")


def bad_truth(op, n):
    return BadBool()


def _items(c):
    return c.items if isinstance(c, Seq) else c


def clear(target):
    def act(op, n):
        _items(target).clear()
    return act


def extend(target, more):
    def act(op, n):
        c = _items(target)
        if isinstance(c, dict):
            c.update(more())
        elif isinstance(c, set):
            c.update(more())
        else:
            c.extend(more())
    return act


def replace(target, new):
    def act(op, n):
        c = _items(target)
        if isinstance(c, (dict, set)):
            c.clear()
            c.update(new())
        else:
            c[:] = new()
    return act


COMPARISONS = {"eq", "lt", "gt", "le", "ge"}


class Fixture:
    """One call's arguments, and the caller's containers that rules may
    change: name -> (container, factory of new elements)."""

    def __init__(self, *args, targets=None, **kwargs):
        self.args, self.kwargs = args, kwargs
        self.targets = targets or {}


class Case:
    """`unordered`: the order of the operations, and so which object the
    n-th use meets, is partly the implementer's: only how often each kind of
    operation ran is compared."""

    def __init__(self, name, build, rules=(), patch=None, unordered=False):
        self.name, self.build, self.rules, self.patch = name, build, tuple(rules), patch
        self.unordered = unordered


def plain(name, *args, **kwargs):
    """A call on plain values, built afresh for every run."""
    return Case(name, lambda s: Fixture(*args, **kwargs))


def call(name, build, patch=None):
    """A call whose arguments `build()` makes afresh for every run."""
    return Case(name, lambda s: build(), patch=patch)


def attacks(name, fixture, ops, at=(1, 2), mutate=True, truth=True, raising=boom, patch=None,
            unordered=False):
    """The hostile cases of one fixture: for every operation in `ops` and
    every n in `at` (or in ops[op] when `ops` is a dict), raise at its n-th
    use; for comparisons, return a result whose truth test raises; and
    clear, extend and replace each of the fixture's containers at that use."""
    cases = []
    probe = fixture(Script())
    if not isinstance(ops, dict):
        ops = {op: at for op in ops}
    for op, n in ((op, n) for op, ns in ops.items() for n in ns):
        cases.append(Case(f"{name}-{op}{n}-raise", fixture, [(op, n, lambda t: raising)], patch,
                          unordered))
        if truth and op in COMPARISONS:
            cases.append(Case(f"{name}-{op}{n}-badbool", fixture, [(op, n, lambda t: bad_truth)], patch,
                              unordered))
        if mutate:
            for tname in probe.targets:
                for kind in ("clear", "extend", "replace"):
                    cases.append(Case(f"{name}-{op}{n}-{kind}-{tname}", fixture,
                                      [(op, n, _mutation(kind, tname))], patch, unordered))
    return cases


def _mutation(kind, tname):
    def make(targets):
        container, spare = targets[tname]
        if kind == "clear":
            return clear(container)
        if kind == "extend":
            return extend(container, spare)
        return replace(container, spare)
    return make


# ---------------------------------------------------------------------------
# Running a case.

_ADDRESS = re.compile(r" at 0x[0-9a-fA-F]+")


def describe(x, depth=0):
    """A comparable, printable description of a result or container."""
    if depth > 6:
        return "..."
    t = type(x)
    if t in (list, tuple):
        return [t.__name__, [describe(i, depth + 1) for i in x]]
    if t is dict:
        return ["dict", [[describe(k, depth + 1), describe(v, depth + 1)] for k, v in x.items()]]
    if t in (set, frozenset):
        return [t.__name__, sorted(repr(describe(i, depth + 1)) for i in x)]
    if isinstance(x, V):
        return ["V", describe(x.v, depth + 1)]
    if isinstance(x, Seq):
        return ["Seq", x.tag, describe(x.items, depth + 1)]
    if isinstance(x, Text):
        return ["Text", x.tag, describe(x.words, depth + 1)]
    if t is float:
        return f"float:{x!r}"
    if t in (int, str, bool, bytes) or x is None:
        return f"{t.__name__}:{x!r}"
    try:
        text = _ADDRESS.sub(" at 0x?", repr(x))
    except Exception as e:  # noqa: BLE001 - a repr that fails is described too
        text = f"repr raised {type(e).__name__}"
    return f"{t.__module__}.{t.__qualname__}:{text}"


def _namespace(module, name):
    """The dict that holds `name`: the tool module's globals, or for
    "package.module:attr" that module's attributes."""
    if ":" in name:
        where, attr = name.split(":")
        return importlib.import_module(where).__dict__, attr
    return module.__dict__, name


def _prepare(case, module):
    s = Script()
    fx = case.build(s)
    # What building the fixture did is not part of the call.
    s.log.clear()
    s.counts.clear()
    for op, n, make in case.rules:
        s.on(op, n, make(fx.targets))
    saved = []
    if case.patch and module is not None:
        for name, value in case.patch(s).items():
            namespace, attr = _namespace(module, name)
            saved.append((namespace, attr, namespace.get(attr, _OVERRIDE)))
            if value is DELETE:
                namespace.pop(attr, None)
            else:
                namespace[attr] = value
    return s, fx, saved


def _restore(module, saved):
    for namespace, attr, value in reversed(saved):
        if value is _OVERRIDE:
            namespace.pop(attr, None)
        else:
            namespace[attr] = value


def outcome_of(e):
    context = e.__context__
    return ["raise", type(e).__qualname__, str(e),
            None if context is None else type(context).__qualname__]


def run(fn, case, module=None):
    """Runs `case` against `fn` once: (outcome, containers, log)."""
    s, fx, saved = _prepare(case, module)
    try:
        try:
            result = fn(*fx.args, **fx.kwargs)
            outcome = ["ok", describe(result)]
        except BaseException as e:  # noqa: BLE001 - the outcome is compared
            outcome = outcome_of(e)
        del s.rules[:]
        containers = {k: describe(c) for k, (c, _) in fx.targets.items()}
    finally:
        _restore(module, saved)
    return outcome, containers, s.log


def run_quietly(fn, case, module=None):
    """Runs `case` against `fn` for the leak run: result and exception are
    dropped at once."""
    s, fx, saved = _prepare(case, module)
    try:
        fn(*fx.args, **fx.kwargs)
    except Exception:
        pass
    finally:
        _restore(module, saved)


# ---------------------------------------------------------------------------
# Argument binding: the same table for every tool, from its parameters.

def binding_cases(params, defaults=0):
    """Wrong calls that the binder must reject as a Python function does."""
    k = len(params)
    filler = [0] * k
    cases = [
        plain("bind-none"),
        plain("bind-too-many", *filler, 0),
        Case("bind-unexpected-keyword", lambda s: Fixture(*filler, nosuch=1)),
        Case("bind-twice", lambda s: Fixture(*filler, **{params[0]: 1})),
        Case("bind-non-str-keyword", _non_str_keyword),
    ]
    if k > 1:
        cases.append(Case("bind-missing-last", lambda s: Fixture(*filler[: k - defaults - 1])))
    return cases


def _non_str_keyword(s):
    fx = Fixture(0)
    fx.kwargs = {1: 1}
    return fx


# ---------------------------------------------------------------------------
# Closure cells: caller code that reaches a nested function's cell.

def _live_functions(qualname):
    import gc
    return [o for o in gc.get_objects()
            if type(o).__name__ == "function" and getattr(o, "__qualname__", None) == qualname
            and getattr(o, "__closure__", None)]


def cell_action(qualname, new=None):
    """A rule action that empties (new is None) or rebinds to new() the first
    closure cell of every live function named `qualname`, found through the
    garbage collector as any caller code could find it."""
    def make(targets):
        def act(op, n):
            for fn in _live_functions(qualname):
                cell = fn.__closure__[0]
                if new is None:
                    try:
                        del cell.cell_contents
                    except ValueError:
                        pass
                else:
                    cell.cell_contents = new()
        return act
    return make


def cell_attacks(name, fixture, qualname, ops, rebinds, patch=None):
    """For every operation in `ops` and every n in ops[op]: at its n-th use,
    the cell is emptied, and rebound to each of `rebinds` ({label: factory})."""
    kinds = {"empty": None, **rebinds}
    return [Case(f"{name}-{op}{n}-cell-{kind}", fixture, [(op, n, cell_action(qualname, new))], patch)
            for op, ns in ops.items() for n in ns for kind, new in kinds.items()]
