"""Shared fixtures of the reasoning-tool tests: an outcome of a call that can
be compared between a native tool and its plain-Python reference, and
objects that log what is done to them."""
import ctypes
import math
import sys
import threading

import support


def outcome(fn, *args, **kwargs):
    """support.outcome of a frozen result."""
    return support.outcome(fn, *args, picture=freeze, **kwargs)


def freeze(value):
    """A comparable picture of a result, without calling its methods."""
    if isinstance(value, (Tracked, TrackedSeq)):
        return (type(value).__name__, value.name)
    if isinstance(value, float) and math.isnan(value):
        return ("nan",)
    if type(value) in (list, tuple):
        return (type(value).__name__, tuple(freeze(v) for v in value))
    return (type(value).__name__, value)


def both(native, reference, make):
    """Runs both functions on fresh arguments from make(log) and checks that
    the outcome and the log of operations agree.  Returns the outcome."""
    seen = []
    for fn in (native, reference):
        log = []
        args = make(log)
        seen.append((outcome(fn, *args), log))
    assert seen[0] == seen[1]
    return seen[0][0]


def name_of(x):
    return x.name if isinstance(x, Tracked) else repr(x)


class Tracked:
    """A value that logs equality, ordering and hashing, and compares and
    hashes as the value it wraps."""

    def __init__(self, value, log, name=None):
        self.value = value
        self.log = log
        self.name = name if name is not None else repr(value)

    @staticmethod
    def _plain(x):
        return x.value if isinstance(x, Tracked) else x

    def __eq__(self, other):
        self.log.append(("eq", self.name, name_of(other)))
        return self.value == self._plain(other)

    def __lt__(self, other):
        self.log.append(("lt", self.name, name_of(other)))
        return self.value < self._plain(other)

    def __gt__(self, other):
        self.log.append(("gt", self.name, name_of(other)))
        return self.value > self._plain(other)

    def __hash__(self):
        self.log.append(("hash", self.name))
        return hash(self.value)

    def __repr__(self):
        return f"Tracked({self.name})"


class TrackedSeq:
    """A sequence that logs its subscripts and iteration."""

    def __init__(self, items, log, name):
        self.items = list(items)
        self.log = log
        self.name = name

    def __getitem__(self, i):
        self.log.append(("getitem", self.name, i))
        return self.items[i]

    def __iter__(self):
        self.log.append(("iter", self.name))
        for i, v in enumerate(self.items):
            self.log.append(("next", self.name, i))
            yield v

    def __len__(self):
        self.log.append(("len", self.name))
        return len(self.items)

    def __repr__(self):
        return f"TrackedSeq({self.name})"


def interrupt_later(kind, delay=0.05):
    """Ends a long call on the main thread after `delay` seconds: by a
    simulated SIGINT ("signal") or an exception posted for the thread
    ("async")."""
    target = threading.get_ident()

    def fire():
        if kind == "signal":
            import _thread
            _thread.interrupt_main()
        else:
            ctypes.pythonapi.PyThreadState_SetAsyncExc(
                ctypes.c_ulong(target), ctypes.py_object(AsyncStop))

    timer = threading.Timer(delay, fire)
    timer.start()
    return timer


class AsyncStop(Exception):
    pass


def refcounts(*objs):
    return [sys.getrefcount(o) for o in objs]
