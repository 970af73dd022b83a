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
