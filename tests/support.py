"""Helpers shared by the tool tests."""


def outcome(fn, *args):
    """("ok", result) or ("raised", exception type, message): what a call
    gives, in a form that compares between a tool and its plain-Python
    equivalent."""
    try:
        return ("ok", fn(*args))
    except Exception as e:  # noqa: BLE001 - the exception is part of the behaviour
        return ("raised", type(e), str(e))


def list_outcome(fn, *args):
    """Like outcome, for a call that returns a list of numbers: each item
    with its type and repr, so that float signs and int/float show."""
    try:
        value = fn(*args)
    except Exception as exc:  # noqa: BLE001 - the exception is the outcome
        return ("raises", type(exc), str(exc))
    return ("value", type(value), [(type(v), repr(v)) for v in value])


def unready_str(text):
    """A str of `text` made through the legacy wide-character API and not
    yet ready (3.11): its canonical length, kind and data are not set until
    its first ordinary use."""
    import ctypes
    import warnings

    api = ctypes.pythonapi
    api.PyUnicode_FromUnicode.restype = ctypes.py_object
    api.PyUnicode_FromUnicode.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t]
    api.PyUnicode_AsUnicode.restype = ctypes.c_void_p
    api.PyUnicode_AsUnicode.argtypes = [ctypes.py_object]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        s = api.PyUnicode_FromUnicode(None, len(text))
    wide = ctypes.create_unicode_buffer(text, len(text))
    ctypes.memmove(api.PyUnicode_AsUnicode(s), wide, ctypes.sizeof(wide))
    # The `ready` bit of the str's state word (after refcount, type, length, hash).
    assert not ctypes.c_uint32.from_address(id(s) + 32).value & 0x80
    return s
