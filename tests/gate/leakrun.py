"""Reference-leak run, for a debug build of the interpreter.

Every gate case of every importable tool (binding errors, plain calls on
their success and error paths, hostile calls) runs again and again; after a
warm-up, the interpreter's total reference count and its number of
allocated memory blocks must not grow from one repetition to the next.  A
group of calls that grows is measured call by call to name the culprits.

    PYTHONPATH=build-debug/modules python3.11-dbg tests/gate/leakrun.py [TOOL...]
"""
import gc
import importlib
import pathlib
import sys
import time

TESTS = pathlib.Path(__file__).resolve().parent.parent
sys.path[0] = str(TESTS)

from gate import cases as tables  # noqa: E402
from gate import kit  # noqa: E402

WARMUPS = 3   # repetitions before measuring
RUNS = 5      # measured repetitions
INNER = 2     # calls of each case per repetition


def snapshot():
    gc.collect()
    sys._clear_type_cache()
    blocks = sys.getallocatedblocks()
    quickened = getattr(sys, "_getquickenedcount", None)
    if quickened is not None:
        blocks -= quickened()
    return sys.gettotalrefcount(), blocks


def measure(thunk):
    """The growth of (references, blocks) over each measured repetition."""
    refs, blocks = [0] * RUNS, [0] * RUNS
    rc0, b0 = snapshot()
    for i in range(WARMUPS + RUNS):
        for _ in range(INNER):
            thunk()
        rc1, b1 = snapshot()
        if i >= WARMUPS:
            refs[i - WARMUPS], blocks[i - WARMUPS] = rc1 - rc0, b1 - b0
        rc0, b0 = rc1, b1
    return refs, blocks


def grows(deltas):
    # As CPython's own hunt for leaks decides: growth in every repetition.
    return all(d >= 1 for d in deltas)


def leaks(thunk):
    refs, blocks = measure(thunk)
    if grows(refs) or grows(blocks):
        return f"references {refs}, blocks {blocks}"
    return None


def use_pillow_or_stand_in():
    try:
        import PIL.Image  # noqa: F401
        return "Pillow"
    except ImportError:
        sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "standin"))
        for name in [m for m in sys.modules if m == "PIL" or m.startswith("PIL.")]:
            del sys.modules[name]
        return "the stand-in PIL of tests/gate/standin"


def main(argv):
    if not hasattr(sys, "gettotalrefcount"):
        print("leak run: needs a debug build of the interpreter (python3.11-dbg)")
        return 2
    pil = use_pillow_or_stand_in()
    tools = argv[1:] or tables.TOOLS
    found, counted, tested = [], {"binding": 0, "calls": 0, "hostile": 0}, []
    start = time.monotonic()
    for tool in tools:
        try:
            module = importlib.import_module(tool)
        except ImportError:
            print(f"{tool:13} not built, skipped")
            continue
        if "cpython-311d" not in module.__file__:
            print(f"{tool:13} FAILED: {module.__file__} is not built for the debug interpreter")
            found.append((tool, "-", "module not built for the debug interpreter"))
            continue
        fn = getattr(module, tool)
        refs, _ = measure(lambda: fn.__name__)
        if any(refs):
            # A module compiled against the release headers keeps no count
            # of its own references, and every figure below would be noise.
            print(f"{tool:13} FAILED: its reference counting is not the debug interpreter's "
                  f"(getting __name__ changes the total by {refs}); build it against the debug headers")
            found.append((tool, "-", "not compiled with the debug interpreter's headers"))
            continue
        tested.append(tool)
        groups = tables.table(tool)
        notes = []
        for group, cases in groups.items():
            counted[group] += len(cases)

            def run_all(cases=cases):
                for c in cases:
                    kit.run_quietly(fn, c, module)

            if leaks(run_all) is None:
                continue
            culprits = []
            for c in cases:
                why = leaks(lambda c=c: kit.run_quietly(fn, c, module))
                if why:
                    culprits.append((tool, c.name, why))
            if not culprits:
                why = leaks(run_all)
                if why:
                    culprits.append((tool, f"the {group} cases together", why))
            found.extend(culprits)
            notes.extend(f"{name}: {why}" for _, name, why in culprits)
        sizes = ", ".join(f"{len(v)} {k}" for k, v in groups.items())
        extra = " (picscale with " + pil + ")" if tool == "picscale" else ""
        print(f"{tool:13} {sizes}: " + ("LEAKS\n    " + "\n    ".join(notes) if notes else "flat") + extra)
    total = sum(counted.values())
    print(f"leak run: {total} calls ({counted['binding']} binding, {counted['calls']} plain, "
          f"{counted['hostile']} hostile) of {len(tested)} tools, each run "
          f"{(WARMUPS + RUNS) * INNER} times; {len(found)} failing; {time.monotonic() - start:.1f} s")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
