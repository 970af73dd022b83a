"""Helpers shared by the tool tests."""


def outcome(fn, *args):
    """("ok", result) or ("raised", exception type, message): what a call
    gives, in a form that compares between a tool and its plain-Python
    equivalent."""
    try:
        return ("ok", fn(*args))
    except Exception as e:  # noqa: BLE001 - the exception is part of the behaviour
        return ("raised", type(e), str(e))
