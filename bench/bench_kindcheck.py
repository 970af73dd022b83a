import kindcheck
from reference.kindcheck import kindcheck as reference

DEPTH = 10_000
str_chain = {f"t{i}": f"t{i + 1}" for i in range(DEPTH)}
int_chain = {i: i + 1 for i in range(DEPTH)}

SHORT = {"t0": "t1", "t1": "t2", "t2": "t3"}


def by_keyword(fn):
    # As interpreted code writes a call with every argument by its name.
    return lambda: fn(a="t0", b="t3", eltern_dict=SHORT)


WORKLOADS = [
    ("kindcheck 10000-deep str chain, found at top", kindcheck.kindcheck, reference,
     ("t0", f"t{DEPTH}", str_chain)),
    ("kindcheck 10000-deep str chain, not found", kindcheck.kindcheck, reference,
     ("t0", "x", str_chain)),
    ("kindcheck 10000-deep int chain, not found", kindcheck.kindcheck, reference,
     (0, -1, int_chain)),
    ("kindcheck 3-deep str chain", kindcheck.kindcheck, reference, ("t0", "t3", SHORT)),
    ("kindcheck 3-deep str chain, by keyword", by_keyword(kindcheck.kindcheck), by_keyword(reference),
     ()),
]
