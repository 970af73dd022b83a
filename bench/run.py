"""Times each built tool against its plain-Python equivalent.

Every bench/bench_<tool>.py defines WORKLOADS: a list of
(label, native_function, python_function, args) tuples.  Both functions run
on the same arguments in one process, alternating, and the median of each is
printed with the speed-up ratio (python time / native time).

    python bench/run.py            # every workload
    python bench/run.py linkwalk   # the workloads of matching files
"""
import importlib.util
import pathlib
import statistics
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
sys.path.insert(0, str(HERE))


def timed(fn, args, loops):
    start = time.perf_counter()
    for _ in range(loops):
        fn(*args)
    return (time.perf_counter() - start) / loops


def measure(native, python, args, rounds=7):
    # Calibrate so that one round of the slower side takes about 0.2 s.
    once = max(timed(python, args, 1), timed(native, args, 1), 1e-7)
    loops = max(1, int(0.2 / once))
    t_native, t_python = [], []
    for _ in range(rounds):
        t_python.append(timed(python, args, loops))
        t_native.append(timed(native, args, loops))
    return statistics.median(t_native), statistics.median(t_python)


def load(path):
    spec = importlib.util.spec_from_file_location(path.stem, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main(patterns):
    files = sorted(HERE.glob("bench_*.py"))
    if patterns:
        files = [f for f in files if any(p in f.stem for p in patterns)]
    print(f"{'workload':<48} {'native':>12} {'python':>12} {'ratio':>8}")
    for path in files:
        for label, native, python, args in load(path).WORKLOADS:
            if native(*args) != python(*args):
                print(f"{label:<48} RESULTS DIFFER")
                continue
            tn, tp = measure(native, python, args)
            print(f"{label:<48} {tn * 1e6:>10.2f}us {tp * 1e6:>10.2f}us {tp / tn:>7.2f}x")


if __name__ == "__main__":
    main(sys.argv[1:])
