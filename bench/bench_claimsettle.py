import random

import claimsettle
from reference.claimsettle import claimsettle as reference

rng = random.Random(5)
values = [f"wert{i}" for i in range(100)]


def entries(ranks, kinds=values):
    return [(rng.choice(kinds), rng.randrange(ranks)) for _ in range(50_000)]


WORKLOADS = [
    ("claimsettle 50000 str entries, 5 ranks", claimsettle.claimsettle, reference, (entries(5),)),
    ("claimsettle 50000 str entries, 2 ranks", claimsettle.claimsettle, reference, (entries(2),)),
    ("claimsettle 50000 str entries, 1 rank", claimsettle.claimsettle, reference, (entries(1),)),
    ("claimsettle 50000 int entries, 3 ranks", claimsettle.claimsettle, reference,
     (entries(3, range(1000)),)),
    ("claimsettle 3 entries", claimsettle.claimsettle, reference, ([("a", 1), ("b", 2), ("a", 2)],)),
]
