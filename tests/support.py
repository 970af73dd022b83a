"""Helpers shared by the tool tests."""


def outcome(fn, *args, picture=None, **kwargs):
    """("ok", result) or ("raised", exception type, message): what a call
    gives, in a form that compares between a tool and its plain-Python
    equivalent.  `picture` turns the result into what is compared (for
    example `exact`, or repr)."""
    try:
        value = fn(*args, **kwargs)
    except Exception as e:  # noqa: BLE001 - the exception is part of the behaviour
        return ("raised", type(e), str(e))
    return ("ok", picture(value) if picture else value)


def exact(value):
    """A number with its type and repr, so that float signs and int/float show."""
    return (type(value), repr(value))


def exact_items(value):
    """A list of numbers, each item with its type and repr."""
    return (type(value), [exact(v) for v in value])


def list_outcome(fn, *args):
    """outcome for a call that returns a list of numbers."""
    return outcome(fn, *args, picture=exact_items)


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
