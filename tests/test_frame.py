"""What every module shares: loading, function objects, argument binding and
the pending-work check of long loops."""
import ctypes
import importlib
import importlib.util
import inspect
import itertools
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest

import linkwalk

TOOLS = [
    "linkwalk", "analogie", "kindcheck", "freshtriples", "claimsettle", "superlativ",
    "docscout", "linefold", "setmeet", "setminus", "aisleorder", "tallyup",
    "agespan", "slicearc", "bingauge", "recallgap", "picscale",
]


def module_file(name):
    spec = importlib.util.find_spec(name)
    if spec is None:
        pytest.skip(f"{name} is not built")
    return spec.origin


def tool(name):
    return getattr(pytest.importorskip(name), name)


# ---------------------------------------------------------------------------
# Binding

BINDING = [
    ("linkwalk", (), {},
     "linkwalk() missing 3 required positional arguments: 'fakten', 'startknoten', and 'relationskette'"),
    ("linkwalk", ([],), {},
     "linkwalk() missing 2 required positional arguments: 'startknoten' and 'relationskette'"),
    ("linkwalk", ([], 1), {}, "linkwalk() missing 1 required positional argument: 'relationskette'"),
    ("linkwalk", ([], 1, [], 2), {}, "linkwalk() takes 3 positional arguments but 4 were given"),
    ("docscout", ("a", [], 3, 4), {}, "docscout() takes from 2 to 3 positional arguments but 4 were given"),
    ("slicearc", ([1], [2]), {}, "slicearc() takes 1 positional argument but 2 were given"),
    ("linkwalk", ([], 1, []), {"start": 2}, "linkwalk() got an unexpected keyword argument 'start'"),
    # Keywords are examined before the count of positional arguments.
    ("linkwalk", ([], 1, [], 2), {"start": 2}, "linkwalk() got an unexpected keyword argument 'start'"),
    ("linkwalk", ([], 1, []), {"fakten": []}, "linkwalk() got multiple values for argument 'fakten'"),
    # The first such parameter in parameter order, not the first keyword.
    ("kindcheck", (1, 2), {"b": 2, "a": 1}, "kindcheck() got multiple values for argument 'a'"),
    ("picscale", ("x.png",), {"hoehe": 5}, "picscale() missing 1 required positional argument: 'breite'"),
    # An unexpected keyword wins over a parameter given twice and over a missing one.
    ("linkwalk", (1,), {"fakten": 1, "x": 2}, "linkwalk() got an unexpected keyword argument 'x'"),
    ("linkwalk", (1,), {"fakten": 1}, "linkwalk() got multiple values for argument 'fakten'"),
]


@pytest.mark.parametrize("name, args, kwargs, message", BINDING)
def test_binding_errors(name, args, kwargs, message):
    f = tool(name)
    with pytest.raises(TypeError) as info:
        f(*args, **kwargs)
    assert str(info.value) == message


def test_binding_by_keyword_in_any_order():
    f = linkwalk.linkwalk
    assert f(relationskette=[], startknoten="a", fakten=[]) == f([], "a", []) == ["a"]
    assert f([("a", "r", "b")], relationskette=["r"], startknoten="a") == ["b"]


def test_keyword_that_is_an_equal_str_subclass():
    class Name(str):
        pass

    assert linkwalk.linkwalk(**{Name("fakten"): None, "startknoten": 1, "relationskette": ()}) == [1]


def test_defaults_are_read_at_each_call_and_assignable():
    f = tool("docscout")
    assert f.__defaults__ == (3,)
    saved = f.__defaults__
    try:
        f.__defaults__ = (1,)
        assert len(f("a", ["a", "b", "c"])) == 1
        assert str(inspect.signature(f)) == "(frage, dokumente, n=1)"
        f.__defaults__ = None
        with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'n'"):
            f("a", [])
        with pytest.raises(TypeError, match="__defaults__ must be set to a tuple object"):
            f.__defaults__ = [3]
    finally:
        f.__defaults__ = saved


# ---------------------------------------------------------------------------
# Introspection and loading

SIGNATURES = {
    "linkwalk": "(fakten, startknoten, relationskette)",
    "docscout": "(frage, dokumente, n=3)",
    "picscale": "(eingabe, breite, hoehe=0, ausgabe='')",
    "kindcheck": "(a, b, eltern_dict)",
    "slicearc": "(werte)",
}


@pytest.mark.parametrize("name", TOOLS)
def test_module_and_function_attributes(name):
    module = pytest.importorskip(name)
    f = getattr(module, name)
    assert module.__doc__ is None
    assert f.__name__ == f.__qualname__ == name
    assert f.__module__ == name
    assert f.__globals__ is module.__dict__
    assert f.__closure__ is None and f.__kwdefaults__ is None
    assert f.__annotations__ == {} and f.__annotations__ is f.__annotations__
    assert f.__dict__ == {}
    if name not in ("docscout", "picscale"):
        assert f.__doc__ is None and f.__defaults__ is None
    params = inspect.signature(f).parameters.values()
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params)
    if name in SIGNATURES:
        assert str(inspect.signature(f)) == SIGNATURES[name]


def test_function_dict_and_weakrefs():
    import weakref

    f = linkwalk.linkwalk
    f.marker = 1
    try:
        assert f.__dict__ == {"marker": 1}
        assert weakref.ref(f)() is f
    finally:
        del f.marker


@pytest.mark.parametrize("name", TOOLS)
def test_module_exports_only_its_init(name):
    path = module_file(name)
    out = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True,
                         check=True).stdout
    assert [line.split()[-1] for line in out.splitlines() if line.strip()] == [f"PyInit_{name}"]


def test_loaded_as_submodule_of_a_package(tmp_path):
    pkg = tmp_path / "pkg"
    pkg.mkdir()
    (pkg / "__init__.py").write_text("")
    shutil.copy(module_file("linkwalk"), pkg)
    code = (
        "import sys; sys.path.insert(0, sys.argv[1])\n"
        "import pkg.linkwalk as m\n"
        "f = m.linkwalk\n"
        "print(m.__name__, m.__package__, f.__module__, f.__qualname__, f([], 'a', []))\n"
        "import linkwalk\n"
        "print(linkwalk.__name__, linkwalk.linkwalk.__module__)\n"
    )
    out = subprocess.run([sys.executable, "-c", code, str(tmp_path)], capture_output=True,
                         text=True, check=True).stdout.split("\n")
    assert out[0] == "pkg.linkwalk pkg pkg.linkwalk linkwalk ['a']"
    assert out[1] == "linkwalk linkwalk"


def test_reimport_after_removal_makes_a_new_module():
    first = sys.modules.pop("linkwalk")
    try:
        second = importlib.import_module("linkwalk")
        assert second is not first
        assert second.linkwalk is not first.linkwalk
        assert second.linkwalk([("a", "r", "b")], "a", "r") == ["b"]
    finally:
        sys.modules["linkwalk"] = first


# ---------------------------------------------------------------------------
# Pending interpreter work during a long call

def endless_walk():
    # One fact that leads from "a" back to "a": every relation is one step.
    return linkwalk.linkwalk([("a", "r", "a")], "a", itertools.repeat("r", 10**9))


def test_keyboard_interrupt_ends_a_long_call():
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            endless_walk()
    finally:
        timer.cancel()
    assert time.monotonic() - started < 30


class Posted(Exception):
    pass


def test_other_threads_run_and_can_post_an_exception():
    main = threading.get_ident()
    progress = []

    def worker():
        for i in range(50):
            progress.append(i)
            time.sleep(0.001)
        ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(main), ctypes.py_object(Posted))

    t = threading.Thread(target=worker)
    t.start()
    try:
        with pytest.raises(Posted):
            endless_walk()
    finally:
        t.join()
    assert progress == list(range(50))


def handover_tallyup(started, n):
    class First:
        def __eq__(self, other):
            started.set()
            return True

    answers = [First()] + [1] * n
    return answers, lambda: tool("tallyup")(answers, itertools.repeat(1)), \
        lambda r: 1 <= r[0] <= n and r[1] == 0


def handover_setminus(started, n):
    class First:
        def __eq__(self, other):
            started.set()
            return False

    a = [First()] + [1] * n
    return a, lambda: tool("setminus")(a, [object()]), lambda r: 1 <= len(r) <= n


def handover_linefold(started, n):
    shared = []

    class Text(str):
        def split(self):
            shared[:] = ["w"] * n
            started.set()
            return shared

    return shared, lambda: tool("linefold")(Text("t"), 1), lambda r: len(r) < n


@pytest.mark.parametrize("case", [handover_tallyup, handover_setminus, handover_linefold])
def test_a_thread_waiting_for_the_lock_runs_during_the_loop(case):
    # The thread empties the list being walked once the call has started and
    # it gets the interpreter lock; a loop that hands the lock over stops
    # early.
    started = threading.Event()
    data, call, stopped_early = case(started, 10_000_000)

    def clear():
        started.wait()
        data.clear()

    old = sys.getswitchinterval()
    sys.setswitchinterval(0.0005)
    try:
        t = threading.Thread(target=clear)
        t.start()
        result = call()
        t.join()
    finally:
        sys.setswitchinterval(old)
    assert stopped_early(result)


# ---------------------------------------------------------------------------
# Reference counts

def refcounts(objs):
    return [sys.getrefcount(o) for o in objs]


@pytest.mark.parametrize("args", [
    ([("a", "r", "b"), ("b", "s", "c")], "a", ["r", "s"]),
    ([("a", "r", "b")], "a", []),
    ([("a", "r", ["x"])], "a", ["r"]),      # unhashable last node
    ([("a",)], "a", ["r"]),                  # short fact
    (5, "a", ["r"]),                         # facts not iterable
    ([], "a", 5),                            # chain not iterable
    ([("a", "r", 1), ("a", "r", "x")], "a", ["r"]),  # unorderable
])
def test_linkwalk_leaves_reference_counts_unchanged(args):
    objs = list(args) + [x for fact in (args[0] if isinstance(args[0], list) else [])
                         for x in fact]
    before = refcounts(objs)
    for _ in range(3):
        try:
            result = linkwalk.linkwalk(*args)
        except (TypeError, IndexError):
            pass
        else:
            del result
    assert refcounts(objs) == before


def test_binding_errors_leave_reference_counts_unchanged():
    objs = [[], "a", object()]
    before = refcounts(objs)
    for kwargs in ({"x": objs[2]}, {"fakten": objs[2]}, {}):
        with pytest.raises(TypeError):
            linkwalk.linkwalk(objs[0], objs[1], **kwargs) if kwargs else linkwalk.linkwalk(objs[0])
    assert refcounts(objs) == before


# ---------------------------------------------------------------------------
# Function objects that act as Python functions

def test_functions_bind_pickle_copy_and_document_as_python_functions():
    import builtins
    import copy
    import pickle
    import pydoc
    import types

    for name in TOOLS:
        module = pytest.importorskip(name)
        f = getattr(module, name)

        class Holder:
            method = f

        holder = Holder()
        bound = holder.method
        assert isinstance(bound, types.MethodType), name
        assert bound.__func__ is f and bound.__self__ is holder
        assert Holder.method is f
        assert inspect.isroutine(f)
        text = pydoc.render_doc(module, renderer=pydoc.plaintext)
        assert f"FUNCTIONS\n    {name}{inspect.signature(f)}" in text, name
        assert pickle.loads(pickle.dumps(f)) is f
        assert copy.copy(f) is f and copy.deepcopy(f) is f
        assert f.__builtins__ is builtins.__dict__


def test_functions_pickle_by_reference_into_a_child_process():
    import multiprocessing
    import pickle

    import setmeet

    data = pickle.dumps([tool(name) for name in TOOLS])
    check = (
        "import pickle, sys\n"
        "fs = pickle.loads(sys.stdin.buffer.read())\n"
        "print(all(f is getattr(sys.modules[f.__module__], f.__name__) for f in fs), len(fs))\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", check], input=data, capture_output=True,
                         env=env, check=True).stdout
    assert out.split() == [b"True", str(len(TOOLS)).encode()]

    with multiprocessing.get_context("spawn").Pool(1) as pool:
        assert pool.starmap(setmeet.setmeet, [([1, 2, 3], [2, 3, 4]), (["a"], ["b"])]) == [
            setmeet.setmeet([1, 2, 3], [2, 3, 4]), []]


def nested_function_of(module):
    """docscout's nested vec, caught through a replaced Counter."""
    import collections

    found = []

    def counter(*args):
        import gc

        found.extend(o for o in gc.get_objects()
                     if getattr(o, "__qualname__", None) == "docscout.<locals>.vec")
        return collections.Counter(*args)

    module.Counter = counter
    try:
        module.docscout("a", ["a b"])
    finally:
        module.Counter = collections.Counter
    return found[0]


def test_a_nested_function_fails_to_pickle_as_a_local_object():
    import pickle

    from reference import docscout as plain

    messages = []
    for module in (pytest.importorskip("docscout"), plain):
        vec = nested_function_of(module)
        assert vec.__reduce__() == "docscout.<locals>.vec"
        with pytest.raises(AttributeError) as info:
            pickle.dumps(vec)
        messages.append(str(info.value))
    assert messages[0] == messages[1] == "Can't pickle local object 'docscout.<locals>.vec'"


def test_kwdefaults_and_signature_are_assignable():
    f = linkwalk.linkwalk
    try:
        f.__kwdefaults__ = {"x": 1}
        assert f.__kwdefaults__ == {"x": 1}
        with pytest.raises(TypeError, match="__kwdefaults__ must be set to a dict object"):
            f.__kwdefaults__ = [1]
        f.__kwdefaults__ = None
        assert f.__kwdefaults__ is None
        f.__signature__ = inspect.Signature([inspect.Parameter("x", inspect.Parameter.POSITIONAL_ONLY)])
        assert str(inspect.signature(f)) == "(x, /)"
        del f.__signature__
        assert str(inspect.signature(f)) == "(fakten, startknoten, relationskette)"
        assert f.__dict__ == {}
    finally:
        f.__kwdefaults__ = None
        f.__dict__.pop("__signature__", None)


# ---------------------------------------------------------------------------
# Builtins: the interpreter's, not the calling frame's

def fake_builtin(*args, **kwargs):
    raise AssertionError("a caller's builtin was used")


@pytest.mark.parametrize("name, args", [
    ("slicearc", ([1, 3],)),
    ("superlativ", ([("a", 1), ("b", 2)], "max")),
    ("superlativ", ([("a", 1), ("b", 2)], "min")),
    ("claimsettle", ([("x", 1), ("y", 2), ("x", 2)],)),
    ("recallgap", (6, 2.5, 4)),
    ("docscout", ("a b", ["a", "b c"])),
])
def test_builtins_come_from_the_interpreter_not_the_caller(name, args):
    reference = importlib.import_module(f"reference.{name}")
    caller_builtins = {name: fake_builtin for name in
                       ("round", "max", "min", "sum", "len", "set", "__import__", "sorted")}
    caller_builtins["f"] = tool(name)
    result = eval("f(*args)", {"__builtins__": caller_builtins, "args": args})
    assert result == getattr(reference, name)(*args)


# ---------------------------------------------------------------------------
# Generator expressions, as caller code receives them

GEN_STEPS = {
    "fresh send(1)": [("send", 1)],
    "send(None), send(2), then exhausted": [("send", None), ("send", 2), ("send", 3), ("next",)],
    "throw into a fresh generator": [("throw", ValueError), ("next",)],
    "throw after a step": [("next",), ("throw", ValueError("v")), ("next",)],
    "throw StopIteration": [("next",), ("throw", StopIteration)],
    "throw an instance with a value": [("throw", ValueError("v"), 1)],
    "throw a non-exception": [("throw", 5)],
    "throw with a bad traceback": [("throw", ValueError, None, 3)],
    "throw GeneratorExit": [("next",), ("throw", GeneratorExit)],
    "close after a step": [("next",), ("close",), ("next",), ("close",)],
    "close a fresh generator": [("close",), ("send", None)],
    "throw after exhaustion": [("next",), ("next",), ("next",), ("throw", KeyError)],
}


def run_steps(gen, steps):
    seen = []
    for op, *args in steps:
        try:
            value = next(gen) if op == "next" else getattr(gen, op)(*args)
            seen.append(("ok", value))
        except BaseException as e:  # noqa: BLE001 - the exception is the outcome
            cause = type(e.__cause__).__name__ if e.__cause__ else None
            seen.append(("raised", type(e), str(e), cause))
    return seen


def claimsettle_generator(module):
    """The generator expression claimsettle hands to Counter."""
    import collections

    real = collections.Counter
    caught = []

    def counter(gen):
        caught.append(gen)
        return real([1])

    collections.Counter = counter
    try:
        module.claimsettle([(1, 1), (2, 1)])
    finally:
        collections.Counter = real
    return caught[0]


@pytest.mark.parametrize("steps", GEN_STEPS.values(), ids=GEN_STEPS.keys())
def test_generator_expressions_send_throw_and_close_as_the_interpreter_does(steps):
    from reference import claimsettle as plain

    native = claimsettle_generator(pytest.importorskip("claimsettle"))
    python = claimsettle_generator(plain)
    assert type(native).__name__ == "generator"
    assert run_steps(native, steps) == run_steps(python, steps)


# The builtins that these tools take from the builtins module at each use.
REBOUND = [
    ("recallgap", "round", (6, 2.5, 4)),
    ("recallgap", "round", (7, 1.3, 5)),
    ("slicearc", "round", ([1, 2.5, 3],)),
    ("superlativ", "max", ([("a", 1), ("b", 3.5)], "max")),
    ("superlativ", "min", ([("a", 1), ("b", 3.5)], "min")),
    ("claimsettle", "max", ([("x", 1), ("y", 2), ("x", 2)],)),
]


@pytest.mark.parametrize("name, builtin_name, args", REBOUND)
def test_a_rebound_builtin_is_used_from_the_next_use_on(monkeypatch, name, builtin_name, args):
    import builtins

    reference = importlib.import_module(f"reference.{name}")
    f = tool(name)
    original = getattr(builtins, builtin_name)
    calls = []

    def spy(*a, **k):
        calls.append(builtin_name)
        return original(*a, **k)

    expected = getattr(reference, name)(*args)
    assert f(*args) == expected
    monkeypatch.setattr(builtins, builtin_name, spy)
    plain_calls = len(calls) if getattr(reference, name)(*args) == expected else None
    calls.clear()
    assert f(*args) == expected
    assert len(calls) == plain_calls > 0
    monkeypatch.setattr(builtins, builtin_name, original)
    calls.clear()
    assert f(*args) == expected and calls == []
