import random

import linkwalk
from reference.linkwalk import linkwalk as reference

rng = random.Random(7)
nodes = [f"n{i}" for i in range(300)]
relations = ["teil_von", "liegt_in", "gehoert_zu"]
str_facts = [(rng.choice(nodes), rng.choice(relations), rng.choice(nodes)) for _ in range(2000)]
int_facts = [(rng.randrange(300), rng.randrange(3), rng.randrange(300)) for _ in range(2000)]

WORKLOADS = [
    ("linkwalk 2000 str facts, 3 relations", linkwalk.linkwalk, reference,
     (str_facts, "n1", relations)),
    ("linkwalk 2000 int facts, 3 relations", linkwalk.linkwalk, reference,
     (int_facts, 1, [0, 1, 2])),
    ("linkwalk empty chain", linkwalk.linkwalk, reference, (str_facts, "n1", [])),
    ("linkwalk 3 facts, 2 relations", linkwalk.linkwalk, reference,
     ([("a", "p", "b"), ("b", "q", "c"), ("a", "p", "d")], "a", ["p", "q"])),
]
