"""setminus' own function object.  The filter it shares with freshtriples
is tested for both functions in test_freshtriples.py."""
import inspect

import setminus as module
from setminus import setminus


def test_introspection():
    assert module.__doc__ is None
    assert setminus.__name__ == setminus.__qualname__ == "setminus"
    assert setminus.__module__ == "setminus"
    assert setminus.__doc__ is None and setminus.__defaults__ is None
    assert str(inspect.signature(setminus)) == "(a, b)"
    assert setminus(b=[1], a=[1, 2]) == [2]
