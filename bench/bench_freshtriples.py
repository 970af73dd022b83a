import random

import freshtriples
from reference.freshtriples import freshtriples as reference

rng = random.Random(11)
subjects = [f"s{i}" for i in range(500)]
relations = ["ist_ein", "teil_von", "liegt_in", "gehoert_zu"]
new = [(rng.choice(subjects), rng.choice(relations), rng.choice(subjects)) for _ in range(20_000)]
known = rng.sample(new, 200)

WORKLOADS = [
    ("freshtriples 20000 against 200 in a set", freshtriples.freshtriples, reference,
     (new, set(known))),
    ("freshtriples 20000 against 200 in a list", freshtriples.freshtriples, reference,
     (new, known)),
    ("freshtriples 20000 against 200 in a tuple", freshtriples.freshtriples, reference,
     (new, tuple(known))),
    ("freshtriples 3 against 2 in a list", freshtriples.freshtriples, reference,
     (new[:3], known[:1] + new[:1])),
]
