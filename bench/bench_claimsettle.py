import random

import claimsettle
from reference.claimsettle import claimsettle as reference

rng = random.Random(5)
values = [f"wert{i}" for i in range(100)]
entries = [(rng.choice(values), rng.randrange(5)) for _ in range(50_000)]
int_entries = [(rng.randrange(1000), rng.randrange(3)) for _ in range(50_000)]

WORKLOADS = [
    ("claimsettle 50000 str entries, 5 ranks", claimsettle.claimsettle, reference, (entries,)),
    ("claimsettle 50000 int entries, 3 ranks", claimsettle.claimsettle, reference, (int_entries,)),
]
