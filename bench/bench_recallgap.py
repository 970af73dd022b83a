import random

import recallgap
from shapes import collected, per_call
from reference.recallgap import recallgap as reference

rng = random.Random(13)


def review():
    # A deck under review: most answers pass (quality 3 to 5), one card in
    # ten is new and one in ten is at its second step.
    quality = rng.choice([1, 2, 3, 4, 4, 5, 5, 5, 4, 3])
    interval = rng.choice([0, 1] + [rng.randrange(2, 400)] * 8)
    return (interval, round(rng.uniform(1.3, 2.8), 2), quality)


reviews = [review() for _ in range(10_000)]
# Cards that all reach the product and its rounding.
later = [(rng.randrange(2, 400), round(rng.uniform(1.3, 2.8), 2), rng.randrange(3, 6)) for _ in range(10_000)]
# Cards that all stop at a fixed outcome (failed review, first or second step).
fixed = [rng.choice([(rng.randrange(2, 400), 2.5, rng.randrange(0, 3)), (0, 2.5, 4), (1, 2.5, 5)]) for _ in range(10_000)]


def by_keyword(fn):
    # One call per argument triple, every argument given by its name, as
    # interpreted code writes such a call.
    def run(triples):
        result = None
        for a, b, c in triples:
            result = fn(letztes_intervall=a, ef=b, qualitaet=c)
        return result
    return run


def one_call_by_keyword(fn):
    return lambda: fn(letztes_intervall=6, ef=2.5, qualitaet=4)


WORKLOADS = [
    ("recallgap 10000 review cards", per_call(recallgap.recallgap), per_call(reference), (reviews,)),
    ("recallgap 10000 later steps", per_call(recallgap.recallgap), per_call(reference), (later,)),
    ("recallgap 10000 fixed outcomes", per_call(recallgap.recallgap), per_call(reference), (fixed,)),
    ("recallgap 10000 review cards, results kept", collected(recallgap.recallgap), collected(reference),
     (reviews,)),
    ("recallgap 10000 review cards, by keyword", by_keyword(recallgap.recallgap), by_keyword(reference),
     (reviews,)),
    ("recallgap 10000 later steps, by keyword", by_keyword(recallgap.recallgap), by_keyword(reference),
     (later,)),
    ("recallgap one call, later step", recallgap.recallgap, reference, (6, 2.5, 4)),
    ("recallgap one call, first step", recallgap.recallgap, reference, (0, 2.5, 4)),
    ("recallgap one call by keyword", one_call_by_keyword(recallgap.recallgap),
     one_call_by_keyword(reference), ()),
]
