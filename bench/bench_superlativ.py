import random

import superlativ
from reference.superlativ import superlativ as reference

rng = random.Random(3)
int_pairs = [(f"p{i}", rng.randrange(10**6)) for i in range(100_000)]
float_pairs = [(f"p{i}", rng.random()) for i in range(100_000)]

WORKLOADS = [
    ("superlativ 100000 int pairs, max", superlativ.superlativ, reference, (int_pairs, "max")),
    ("superlativ 100000 int pairs, min", superlativ.superlativ, reference, (int_pairs, "min")),
    ("superlativ 100000 float pairs, max", superlativ.superlativ, reference, (float_pairs, "max")),
]
