import atexit
import os
import pathlib
import shutil
import tempfile

from gate.kit import Fixture, attacks, call

PARAMS = ("eingabe", "breite", "hoehe", "ausgabe")
DEFAULTS = 2

_dir = None


def folder():
    global _dir
    if _dir is None:
        _dir = pathlib.Path(tempfile.mkdtemp(prefix="gate-picscale-"))
        atexit.register(shutil.rmtree, _dir, True)
    return _dir


def image(w=16, h=12, name="foto.png"):
    """The path of a w x h image file; a path to no file without Pillow."""
    path = folder() / name
    if not path.exists():
        try:
            from PIL import Image
        except ImportError:
            return str(path)
        Image.new("RGB", (w, h)).save(str(path))
    return str(path)


class Path:
    """A path-like object whose truth test and path report to a Script."""

    def __init__(self, s, path, tag):
        self.s, self.path, self.tag = s, path, tag

    def __fspath__(self):
        self.s.hit("fspath", self.tag)
        return self.path

    def __bool__(self):
        self.s.hit("bool", self.tag)
        return bool(self.path)

    def __repr__(self):
        return f"Path({self.tag})"


CALLS = [
    call("default-name", lambda: Fixture(image(), 8)),
    call("explicit-height", lambda: Fixture(image(), 8, 5)),
    call("height-as-text", lambda: Fixture(image(), 8, "3")),
    call("width-as-float", lambda: Fixture(image(), 8.9)),
    call("least-height", lambda: Fixture(image(100, 1, "flat.png"), 10)),
    call("given-output", lambda: Fixture(image(), 4, 0, str(folder() / "klein.png"))),
    call("path-object", lambda: Fixture(pathlib.Path(image()), 4)),
    call("missing-file", lambda: Fixture(str(folder() / "none.png"), 4)),
    call("width-not-a-number", lambda: Fixture(image(), "8.0")),
    call("width-infinite", lambda: Fixture(image(), float("inf"))),
    call("width-none", lambda: Fixture(image(), None)),
    call("height-zero-as-text", lambda: Fixture(image(), 4, "0")),
    call("unknown-extension", lambda: Fixture(image(), 4, 0, str(folder() / "out.nosuch"))),
    call("missing-directory", lambda: Fixture(image(), 4, 0, str(folder() / "no" / "out.png"))),
    call("bytes-input", lambda: Fixture(os.fsencode(image()), 4)),
]


def paths(explicit):
    def fixture(s):
        if explicit:
            return Fixture(Path(s, image(), "eingabe"), s.v(8), s.v(5),
                           Path(s, str(folder() / "out.png"), "ausgabe"))
        return Fixture(Path(s, image(), "eingabe"), s.v(8), s.v(0), "")
    return fixture


HOSTILE = (
    attacks("explicit", paths(True), ["fspath", "int", "bool"], mutate=False)
    + attacks("default", paths(False), {"fspath": (1, 2), "int": (1,), "bool": (1,)}, mutate=False)
)
