import random

import linefold
from reference.linefold import linefold as reference

rng = random.Random(11)
vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 12)))
              for _ in range(5000)]
words = [rng.choice(vocabulary) for _ in range(200_000)]
text = " ".join(words)
text_small = " ".join(words[:20_000])

WORKLOADS = [
    ("linefold 200,000 words, width 72", linefold.linefold, reference, (text, 72)),
    ("linefold 20,000 words, width 72", linefold.linefold, reference, (text_small, 72)),
    ("linefold 200,000 words, width 72.0", linefold.linefold, reference, (text, 72.0)),
    ("linefold 200,000 words, one line", linefold.linefold, reference, (text, float("inf"))),
    ("linefold three words", linefold.linefold, reference, ("ab cd ef", 5)),
    ("linefold one word", linefold.linefold, reference, ("abc", 5)),
]
