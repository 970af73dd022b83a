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
