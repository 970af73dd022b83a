"""Hostile callers: every gate case of every tool, run in a subprocess per
tool against the native function and its plain-Python equivalent.

The call must end as the plain-Python function's does (the same result, or
an exception of the same type with the same message and context), leave the
caller's containers in the same state and run the same operations on the
caller's objects in the same order.  A crash or a hang fails the case that
was running; the rest of the tool's cases still run.

    python -m pytest tests/gate/hostile.py [-k linkwalk]
"""
import json
import os
import pathlib
import subprocess
import sys

import pytest

from gate import cases as tables

CHILD = pathlib.Path(__file__).with_name("child.py")

# One hash seed, so that every run orders sets of strs alike.
ENV = {**os.environ, "PYTHONHASHSEED": os.environ.get("PYTHONHASHSEED", "0")}

_results = {}


def results(tool):
    if tool not in _results:
        _results[tool] = _run(tool)
    return _results[tool]


def _run(tool):
    out, first = {}, 0
    names = [c.name for c in tables.cases(tool)]
    while first < len(names):
        proc = subprocess.run([sys.executable, str(CHILD), tool, str(first)], capture_output=True,
                              text=True, env=ENV, timeout=1800)
        current, done = None, False
        for line in proc.stdout.splitlines():
            msg = json.loads(line)
            if "unavailable" in msg:
                return {"unavailable": msg["unavailable"]}
            if "start" in msg:
                current = msg
            elif "case" in msg:
                out[msg["name"]] = msg
                current = None
            elif "done" in msg:
                done = True
        if done and proc.returncode == 0:
            break
        crash = {"crash": f"exit status {proc.returncode}", "stderr": proc.stderr[-4000:]}
        if current is None:
            # Died outside any case: every case not yet run is lost.
            for name in names[first:]:
                out.setdefault(name, crash)
            break
        out[current["name"]] = crash
        first = current["start"] + 1
    return out


CASES = {(tool, c.name): c for tool in tables.TOOLS for c in tables.cases(tool)}


def _first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"at operation {i}: native {x!r}, plain Python {y!r}"
    return f"native ran {len(a)} operations, plain Python {len(b)}"


@pytest.mark.parametrize("tool, name", [pytest.param(*key, id=":".join(key)) for key in CASES])
def test_hostile_caller(tool, name):
    res = results(tool)
    if "unavailable" in res:
        pytest.skip(res["unavailable"])
    r = res[name]
    if "crash" in r:
        pytest.fail(f"the process did not survive the call ({r['crash']}):\n{r['stderr']}", pytrace=False)
    got, want = r["native"], r["reference"]
    assert got[0] == want[0], "outcome differs from the plain-Python function"
    assert got[1] == want[1], "the caller's containers end in a different state"
    if CASES[tool, name].unordered:
        kinds = [sorted(op.split(":")[0] for op in log) for log in (got[2], want[2])]
        assert kinds[0] == kinds[1], "the numbers of operations on the caller's objects differ"
    elif got[2] != want[2]:
        pytest.fail("operations on the caller's objects differ " + _first_difference(got[2], want[2]),
                    pytrace=False)
