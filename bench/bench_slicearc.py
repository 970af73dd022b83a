import random

import slicearc
from reference.slicearc import slicearc as reference

rng = random.Random(11)
floats = [rng.uniform(0.0, 1000.0) for _ in range(100_000)]
ints = [rng.randrange(1, 10_000) for _ in range(100_000)]

WORKLOADS = [
    ("slicearc 100000 floats", slicearc.slicearc, reference, (floats,)),
    ("slicearc 100000 ints", slicearc.slicearc, reference, (ints,)),
    ("slicearc 3 ints", slicearc.slicearc, reference, ([1, 2, 3],)),
]
