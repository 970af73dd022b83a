import random

import superlativ
from reference.superlativ import superlativ as reference

rng = random.Random(3)
int_pairs = [(f"p{i}", rng.randrange(10**6)) for i in range(100_000)]
float_pairs = [(f"p{i}", rng.random()) for i in range(100_000)]
list_pairs = [[label, value] for label, value in float_pairs]
few = [("a", 2.5), ("b", 7.0), ("c", 1.0)]

WORKLOADS = [
    ("superlativ 100000 int pairs, max", superlativ.superlativ, reference, (int_pairs, "max")),
    ("superlativ 100000 int pairs, min", superlativ.superlativ, reference, (int_pairs, "min")),
    ("superlativ 100000 float pairs, max", superlativ.superlativ, reference, (float_pairs, "max")),
    ("superlativ 100000 float pairs, min", superlativ.superlativ, reference, (float_pairs, "min")),
    ("superlativ 100000 [str, float] lists, max", superlativ.superlativ, reference,
     (list_pairs, "max")),
    ("superlativ 3 pairs, max", superlativ.superlativ, reference, (few, "max")),
]
