import kindcheck
from reference.kindcheck import kindcheck as reference

DEPTH = 10_000
str_chain = {f"t{i}": f"t{i + 1}" for i in range(DEPTH)}
int_chain = {i: i + 1 for i in range(DEPTH)}

WORKLOADS = [
    ("kindcheck 10000-deep str chain, found at top", kindcheck.kindcheck, reference,
     ("t0", f"t{DEPTH}", str_chain)),
    ("kindcheck 10000-deep str chain, not found", kindcheck.kindcheck, reference,
     ("t0", "x", str_chain)),
    ("kindcheck 10000-deep int chain, not found", kindcheck.kindcheck, reference,
     (0, -1, int_chain)),
]
