import random

import docscout
from reference.docscout import docscout as reference

rng = random.Random(73)
syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "bu", "fi", "go", "hä", "jö", "wü", "ße"]
vocabulary = sorted({"".join(rng.choice(syllables) for _ in range(rng.randint(2, 4)))
                     for _ in range(4000)})


def text(words):
    return " ".join(rng.choice(vocabulary) for _ in range(words)).capitalize() + "."


long_docs = [text(rng.randint(25, 35)) for _ in range(2000)]
long_question = " ".join(rng.sample(vocabulary, 5))
short_docs = [text(rng.randint(3, 8)) for _ in range(200)]
short_question = " ".join(rng.sample(vocabulary, 2))

WORKLOADS = [
    ("docscout 2000 docs of ~30 words, n=10", docscout.docscout, reference,
     (long_question, long_docs, 10)),
    ("docscout 200 short docs, n=3", docscout.docscout, reference,
     (short_question, short_docs, 3)),
    ("docscout 2 one-word docs", docscout.docscout, reference, ("apfel", ["apfel", "birne"], 3)),
]
