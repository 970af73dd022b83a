import random

import tallyup
from reference.tallyup import tallyup as reference

rng = random.Random(14)
loesungen = [rng.choice("abcd") for _ in range(100_000)]
antworten = [s if rng.random() < 0.7 else rng.choice("abcd") for s in loesungen]
int_loesungen = [rng.randrange(4) for _ in range(100_000)]
int_antworten = [s if rng.random() < 0.7 else rng.randrange(4) for s in int_loesungen]

WORKLOADS = [
    ("tallyup 100,000 str answers", tallyup.tallyup, reference, (antworten, loesungen)),
    ("tallyup 100,000 int answers", tallyup.tallyup, reference, (int_antworten, int_loesungen)),
    ("tallyup 100,000 answers, iterator solutions", tallyup.tallyup, reference,
     (antworten, tuple(loesungen))),
    ("tallyup 3 answers", tallyup.tallyup, reference, (["a", "b", "c"], ["a", "x", "c"])),
]
