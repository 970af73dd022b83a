"""Runs the gate cases of one tool in this process, against the native
function and against its plain-Python equivalent, and prints one JSON line
per case.  A crash ends this process, not the caller's run: the parent sees
which case had started and goes on after it.

    python tests/gate/child.py TOOL [FIRST_INDEX]
    python tests/gate/child.py TOOL --show CASE_NAME   # both outcomes, readable
"""
import faulthandler
import importlib
import json
import pathlib
import sys

TESTS = pathlib.Path(__file__).resolve().parent.parent
sys.path[0] = str(TESTS)

from gate import cases as tables  # noqa: E402
from gate import kit  # noqa: E402

CASE_TIMEOUT = 30  # seconds; a call that runs longer ends the process


def emit(msg):
    sys.stdout.write(json.dumps(msg) + "\n")
    sys.stdout.flush()


def load(tool):
    """(native module, reference module) or a reason why not."""
    try:
        native = importlib.import_module(tool)
    except ImportError as e:
        return None, f"module {tool} is not importable ({e})"
    try:
        reference = importlib.import_module(f"reference.{tool}")
    except ImportError as e:
        return None, f"reference.{tool} is missing ({e})"
    return (native, reference), None


def main(argv):
    tool = argv[1]
    mods, why = load(tool)
    if why:
        emit({"unavailable": why})
        return 0
    native_mod, ref_mod = mods
    native, reference = getattr(native_mod, tool), getattr(ref_mod, tool)
    cases = tables.cases(tool)

    if len(argv) > 3 and argv[2] == "--show":
        for c in cases:
            if c.name == argv[3]:
                for label, fn, mod in (("native", native, native_mod), ("reference", reference, ref_mod)):
                    outcome, containers, log = kit.run(fn, c, mod)
                    print(f"{label}:\n  outcome    {outcome}\n  containers {containers}\n  log        {log}")
                return 0
        print(f"no case {argv[3]!r}; cases: {[c.name for c in cases]}")
        return 1

    first = int(argv[2]) if len(argv) > 2 else 0
    faulthandler.enable()
    emit({"native_file": native_mod.__file__})
    for i in range(first, len(cases)):
        c = cases[i]
        emit({"start": i, "name": c.name})
        faulthandler.dump_traceback_later(CASE_TIMEOUT, exit=True)
        got = kit.run(native, c, native_mod)
        want = kit.run(reference, c, ref_mod)
        faulthandler.cancel_dump_traceback_later()
        emit({"case": i, "name": c.name, "native": got, "reference": want})
    emit({"done": len(cases)})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
