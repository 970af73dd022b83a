import builtins
import gc
import inspect
import math
import os
import pathlib
import subprocess
import sys
import weakref

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st
from PIL import Image

import picscale as mod
from picscale import picscale
from reference.picscale import picscale as reference
from support import outcome

DOC = ("Skaliert ein Bild auf breite x hoehe Pixel. hoehe=0 -> Seitenverhaeltnis beibehalten.\n"
       "    Gibt {ok, datei, groesse:[b,h]} zurueck. Braucht Pillow (lazy import).")


@pytest.fixture
def work(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def make_image(path, size):
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    # The content decides the format; names here often have no usable extension.
    Image.new("RGB", size, (200, 30, 90)).save(path, format="PNG")
    return path


def written(path):
    with Image.open(path) as im:
        return im.format, im.size




# --- module surface -------------------------------------------------------------


def test_module_surface_and_binding():
    public = [k for k in vars(mod) if not k.startswith("__")]
    assert public == ["os", "picscale"]
    assert mod.os is os and mod.__doc__ is None
    assert picscale.__name__ == picscale.__qualname__ == "picscale"
    assert picscale.__module__ == "picscale"
    assert picscale.__doc__ == DOC == reference.__doc__ and len(DOC) == 160
    assert picscale.__defaults__ == (0, "") and picscale.__kwdefaults__ is None
    assert str(inspect.signature(picscale)) == "(eingabe, breite, hoehe=0, ausgabe='')"

    cases = [
        ((("x.png",), {"hoehe": 5}),
         "picscale() missing 1 required positional argument: 'breite'"),
        (((), {}), "picscale() missing 2 required positional arguments: 'eingabe' and 'breite'"),
        ((("x.png", 1, 2, "o.png", 5), {}),
         "picscale() takes from 2 to 4 positional arguments but 5 were given"),
        ((("x.png", 1), {"breite": 2}), "picscale() got multiple values for argument 'breite'"),
        ((("x.png", 1), {"height": 2}), "picscale() got an unexpected keyword argument 'height'"),
    ]
    for (args, kwargs), message in cases:
        with pytest.raises(TypeError) as e:
            picscale(*args, **kwargs)
        assert str(e.value) == message


def test_imports_and_fails_per_call_without_pillow(tmp_path):
    make_image(tmp_path / "foto.png", (4, 3))
    code = r"""
import importlib.machinery, os, sys

class Hide:
    # The path finder, blind to Pillow.
    @staticmethod
    def find_spec(name, path=None, target=None):
        if name == "PIL" or name.startswith("PIL."):
            return None
        return importlib.machinery.PathFinder.find_spec(name, path, target)

assert "PIL" not in sys.modules
sys.meta_path[:] = [Hide if f is importlib.machinery.PathFinder else f for f in sys.meta_path]
import picscale
assert "PIL" not in sys.modules
assert picscale.os is os
calls = [("foto.png", 800), ("missing.png", "no number"), (None, None, "0", None)]
for args in calls:
    try:
        picscale.picscale(*args)
    except ModuleNotFoundError as e:
        assert e.name == "PIL", e
        print(type(e).__name__, e)
    else:
        raise AssertionError("call succeeded without Pillow")
print(sorted(os.listdir(".")))
"""
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(mod.__file__).parent))
    r = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env,
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[:3] == ["ModuleNotFoundError No module named 'PIL'"] * 3
    assert lines[3] == "['foto.png']"


def test_pillow_import_at_each_call_through_builtin_import(work, monkeypatch):
    make_image("foto.png", (4, 3))
    seen = []
    real_import = builtins.__import__

    def spy(name, globals=None, locals=None, fromlist=(), level=0):
        seen.append((name, globals is vars(mod), locals, fromlist, level))
        return real_import(name, globals, locals, fromlist, level)

    monkeypatch.setattr(builtins, "__import__", spy)
    picscale("foto.png", 8)
    picscale("foto.png", 8, ausgabe="b.png")
    monkeypatch.undo()
    assert [s for s in seen if s[0] == "PIL"] == [("PIL", True, None, ("Image",), 0)] * 2


def test_builtins_come_from_the_builtins_module(work, monkeypatch):
    make_image("foto.png", (2, 5))
    # Module attributes of these names are never consulted...
    for name in ("max", "round", "format", "int", "ntpath", "Image"):
        monkeypatch.setattr(mod, name, None, raising=False)
    assert picscale("foto.png", 1)["groesse"] == [1, 2]
    # ...but the builtins max and round are looked up at the call.
    calls = []
    here = sys._getframe().f_code

    def spy(name, real):
        def wrapper(*args):
            # Pillow calls these too; keep only the calls made by picscale.
            if sys._getframe(1).f_code is here:
                calls.append((name, args))
            return real(*args)
        return wrapper

    monkeypatch.setattr(builtins, "round", spy("round", builtins.round))
    monkeypatch.setattr(builtins, "max", spy("max", builtins.max))
    r = picscale("foto.png", 1)
    monkeypatch.undo()
    assert calls == [("round", (2.5,)), ("max", (1, 2))]
    assert r["datei"] == "foto_1x2.png"


@pytest.mark.parametrize("fakes", [(), ("round", "max", "__import__")])
def test_callers_builtins_are_not_used(work, fakes):
    # A caller's own __builtins__ (without these names, or with fakes) is not
    # where the function finds `round`, `max` or `__import__`: as for a
    # function of a normal module, it is the interpreter's builtins module.
    make_image("foto.png", (2, 5))
    calls = []

    def fake(*args, **kwargs):
        calls.append(args)
        return "fake"

    for fn in (picscale, reference):
        namespace = {"__builtins__": {"f": fn, **{name: fake for name in fakes}}}
        assert eval("f('foto.png', 1)", namespace) == {"ok": True, "datei": "foto_1x2.png",
                                                       "groesse": [1, 2]}
    assert calls == []


# --- scaling with real files ----------------------------------------------------

SCALE_CASES = [
    # input size, breite, hoehe, written size
    ((1600, 1200), 800, 0, (800, 600)),
    ((2, 5), 1, 0, (1, 2)),          # 2.5 to the even neighbour
    ((2, 7), 1, 0, (1, 4)),          # 3.5
    ((2, 3), 1, 0, (1, 2)),          # 1.5
    ((6, 25), 15, 0, (15, 62)),      # 375 / 6 = 62.5: multiply before dividing
    ((1000, 1), 10, 0, (10, 1)),     # 0.01 rounds to 0; least computed height 1
    ((1600, 1200), 800, 50, (800, 50)),
    ((16, 12), 800, "300", (800, 300)),
    ((16, 12), 800, 2.9, (800, 2)),
    ((16, 12), 800.9, 0, (800, 600)),
    ((16, 12), "800", 0, (800, 600)),
    ((16, 12), True, 0, (1, 1)),
    ((16, 12), 800, 0.0, (800, 600)),
    ((16, 12), 800, None, (800, 600)),
    ((16, 12), 800, False, (800, 600)),
    ((16, 12), 800, "", (800, 600)),
    ((16, 12), 800, [], (800, 600)),
]


@pytest.mark.parametrize("size,breite,hoehe,expected", SCALE_CASES)
def test_scales_and_saves_beside_the_input(work, size, breite, hoehe, expected):
    make_image("foto.jpg", size)
    r = picscale(breite=breite, hoehe=hoehe, eingabe="foto.jpg")
    name = f"foto_{expected[0]}x{expected[1]}.png"
    assert r == {"ok": True, "datei": name, "groesse": list(expected)}
    assert list(r) == ["ok", "datei", "groesse"]
    assert type(r["datei"]) is str and all(type(v) is int for v in r["groesse"])
    assert written(name) == ("PNG", expected)
    assert sorted(os.listdir()) == sorted(["foto.jpg", name])


DEFAULT_NAMES = [
    ("foto.jpg", "foto_800x600.png"),
    ("ordner\\foto.jpg", "ordner\\foto_800x600.png"),
    ("ordner/foto.jpg", "ordner/foto_800x600.png"),
    ("ordner.alt\\foto", "ordner.alt\\foto_800x600.png"),
    ("a.tar.gz", "a.tar_800x600.png"),
    (".bild", ".bild_800x600.png"),
    ("..png", "..png_800x600.png"),
    ("foto.", "foto_800x600.png"),
    ("C:.bild", "C:_800x600.png"),
    ("foto.png", "foto_800x600.png"),
]


@pytest.mark.parametrize("eingabe,out", DEFAULT_NAMES)
def test_default_names_follow_windows_rules(work, eingabe, out):
    make_image(eingabe, (16, 12))
    r = picscale(eingabe, 800)
    assert r["datei"] == out and type(r["datei"]) is str
    assert written(out) == ("PNG", (800, 600))
    assert written(eingabe) == ("PNG", (16, 12))


def test_given_output_path_and_path_like_input(work):
    make_image("ordner/foto.jpg", (16, 12))
    r = picscale(pathlib.Path("ordner/foto.jpg"), 800)
    assert r["datei"] == "ordner/foto_800x600.png" and type(r["datei"]) is str

    for ausgabe, fmt in [("klein.jpg", "JPEG"), (pathlib.Path("klein.gif"), "GIF")]:
        r = picscale("ordner/foto.jpg", 8, 4, ausgabe)
        assert r["datei"] is ausgabe
        assert written(ausgabe) == (fmt, (8, 4))

    r = picscale("ordner/foto.jpg", 8, ausgabe=None)
    assert r["datei"] == "ordner/foto_8x6.png"


def test_open_file_object_needs_an_output_path(work):
    make_image("foto.png", (16, 12))
    with open("foto.png", "rb") as f:
        assert picscale(f, 8, ausgabe="klein.jpg")["groesse"] == [8, 6]
    assert written("klein.jpg") == ("JPEG", (8, 6))
    with open("foto.png", "rb") as f:
        with pytest.raises(TypeError):
            picscale(f, 8)
    assert sorted(os.listdir()) == ["foto.png", "klein.jpg"]


FAILURES = [
    # eingabe, breite, hoehe, ausgabe, exception
    ("missing.png", "no number", 0, "", FileNotFoundError),
    ("foto.png", "800.0", 0, "", ValueError),
    ("foto.png", math.nan, 0, "", ValueError),
    ("foto.png", math.inf, 0, "", OverflowError),
    ("foto.png", [800], 0, "", TypeError),
    ("foto.png", 800, "zwei", "", ValueError),
    ("foto.png", 800, "0", "", ValueError),       # reaches resize as height 0
    ("foto.png", 800, -5, "", ValueError),
    ("foto.png", 0, 0, "", ValueError),
    ("foto.png", -8, 0, "", ValueError),
    ("foto.png", 8, 0, "x.unbekannt", ValueError),
    ("foto.png", 8, 0, "fehlt/x.png", FileNotFoundError),
    (b"foto.png", 8, 0, "", TypeError),           # bytes stem + str suffix
]


@pytest.mark.parametrize("eingabe,breite,hoehe,ausgabe,exc", FAILURES)
def test_failures_write_nothing(work, eingabe, breite, hoehe, ausgabe, exc):
    make_image("foto.png", (16, 12))
    got = outcome(picscale, eingabe, breite, hoehe, ausgabe)
    assert got[:2] == ("raised", exc)
    assert got == outcome(reference, eingabe, breite, hoehe, ausgabe)
    assert os.listdir() == ["foto.png"]


# --- order of operations, against the plain-Python model -------------------------


class Boom(Exception):
    pass


class Recorder:
    def __init__(self, fail_at=None):
        self.log = []
        self.fail_at = fail_at

    def __call__(self, event, *details):
        # Logged objects stand in by their repr, so runs compare by value.
        self.log.append((event, *(repr(d) if isinstance(d, (Arg, Num)) else d for d in details)))
        if event == self.fail_at:
            raise Boom(event)


class Num:
    """A size whose arithmetic is logged."""

    def __init__(self, rec, name, value):
        self.rec, self.name, self.value = rec, name, value

    def __repr__(self):
        return f"Num({self.name})"

    def __mul__(self, other):
        self.rec("mul", self.name, other)
        return Num(self.rec, "product", self.value * other)

    def __truediv__(self, other):
        self.rec("truediv", self.name, repr(other))
        return self.value / other.value


class FakeImage:
    def __init__(self, rec, tag, width, height, logged_sizes):
        self.rec, self.tag = rec, tag
        self._width, self._height, self.logged_sizes = width, height, logged_sizes

    def _size(self, name, value):
        self.rec(f"{self.tag}.{name}")
        return Num(self.rec, name, value) if self.logged_sizes else value

    @property
    def width(self):
        return self._size("width", self._width)

    @property
    def height(self):
        return self._size("height", self._height)

    def resize(self, size, *rest, **kw):
        self.rec(f"{self.tag}.resize", type(size).__name__, size, rest, kw)
        return FakeImage(self.rec, "im2", *size, logged_sizes=False)

    def save(self, out, *rest, **kw):
        self.rec(f"{self.tag}.save", out, rest, kw)
        return "discarded"


class Arg:
    """An argument whose conversion and truth test are logged."""

    def __init__(self, rec, name, value):
        self.rec, self.name, self.value = rec, name, value

    def __repr__(self):
        return f"Arg({self.name})"

    def __int__(self):
        self.rec(f"int({self.name})")
        return int(self.value)

    def __bool__(self):
        self.rec(f"bool({self.name})")
        return bool(self.value)


class Name(str):
    """A str subclass that logs being added to."""

    def __add__(self, other):
        self.rec("add", str(self), other)
        return str(self) + other


@pytest.fixture
def fake_open(monkeypatch):
    state = {}

    def open_(eingabe, *rest, **kw):
        rec = state["rec"]
        rec("open", eingabe, rest, kw)
        im = FakeImage(rec, "im", state["width"], state["height"], state["logged"])
        state["images"].append(weakref.ref(im))
        return im

    def install(rec, width=1600, height=1200, logged=True):
        state.update(rec=rec, width=width, height=height, logged=logged, images=[])
        return state

    monkeypatch.setattr(Image, "open", open_)
    return install


def scenario(kind, rec):
    if kind == "computed":
        eingabe = Name("ordner/foto")   # no extension: the stem is this very object
        eingabe.rec = rec
        return eingabe, Arg(rec, "breite", 800.5), Arg(rec, "hoehe", 0), Arg(rec, "ausgabe", "")
    return "foto.jpg", Arg(rec, "breite", 800), Arg(rec, "hoehe", 50.7), Arg(rec, "ausgabe", "k.jpg")


def run_logged(fn, fake_open, kind, fail_at=None):
    rec = Recorder(fail_at)
    fake_open(rec)
    args = scenario(kind, rec)
    result = outcome(fn, *args)
    if result[0] == "ok" and args[3].value:
        assert result[1]["datei"] is args[3]
        result = ("ok", dict(result[1], datei=repr(args[3])))
    return result, rec.log


def test_order_of_operations(fake_open):
    result, log = run_logged(picscale, fake_open, "computed")
    assert log == [
        ("open", "ordner/foto", (), {}),
        ("int(breite)",),
        ("bool(hoehe)",),
        ("im.height",),
        ("mul", "height", 800),
        ("im.width",),
        ("truediv", "product", "Num(width)"),
        ("im.resize", "tuple", (800, 600), (), {}),
        ("bool(ausgabe)",),
        ("add", "ordner/foto", "_800x600.png"),
        ("im2.save", "ordner/foto_800x600.png", (), {}),
        ("im2.width",),
        ("im2.height",),
    ]
    assert result == ("ok", {"ok": True, "datei": "ordner/foto_800x600.png",
                             "groesse": [800, 600]})
    for kind in ("computed", "explicit"):
        assert run_logged(picscale, fake_open, kind) == run_logged(reference, fake_open, kind)


@pytest.mark.parametrize("kind", ["computed", "explicit"])
def test_first_failing_step_decides(fake_open, kind):
    _, full = run_logged(reference, fake_open, kind)
    for event in dict.fromkeys(entry[0] for entry in full):
        native = run_logged(picscale, fake_open, kind, fail_at=event)
        assert native[0] == ("raised", Boom, event)
        assert native == run_logged(reference, fake_open, kind, fail_at=event)


def test_references_are_released(fake_open):
    for fail_at in (None, "int(breite)", "im.resize", "bool(ausgabe)", "im2.save", "im2.height"):
        for kind in ("computed", "explicit"):
            rec = Recorder(fail_at)
            state = fake_open(rec)
            args = scenario(kind, rec)
            before = [sys.getrefcount(a) for a in args]
            gc.disable()
            try:
                result = outcome(picscale, *args)
                # Neither image outlives the call, whatever ended it.
                assert state["images"] and all(ref() is None for ref in state["images"])
                if result[0] == "ok":
                    count = sys.getrefcount(result[1])
                    assert count == 2
                del result
                rec.log.clear()
                assert [sys.getrefcount(a) for a in args] == before
            finally:
                gc.enable()


NAMES = st.text(alphabet="ab./\\:", max_size=8)
BREITE = st.one_of(st.integers(-3, 10**4), st.integers(10**300, 10**320),
                   st.floats(allow_nan=True, allow_infinity=True),
                   st.integers(-50, 5000).map(str), st.booleans())
HOEHE = st.one_of(st.sampled_from([0, 0.0, None, False, "", (), "0", "7"]),
                  st.integers(-5, 5000), st.floats(-10, 1e4))


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(eingabe=NAMES, width=st.integers(0, 5000), height=st.integers(0, 5000),
       breite=BREITE, hoehe=HOEHE, ausgabe=st.sampled_from(["", None, "z.png"]))
def test_matches_the_model(fake_open, eingabe, width, height, breite, hoehe, ausgabe):
    runs = []
    for fn in (picscale, reference):
        rec = Recorder()
        fake_open(rec, width, height, logged=False)
        runs.append((outcome(fn, eingabe, breite, hoehe, ausgabe), rec.log))
    assert runs[0] == runs[1]
