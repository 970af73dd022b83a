import random

import bingauge
from shapes import collected, per_call
from reference.bingauge import bingauge as reference

rng = random.Random(12)
int_units = [(rng.randrange(1, 11), rng.randrange(1, 11), rng.randrange(1, 21)) for _ in range(10_000)]
float_units = [(rng.randrange(2, 21) / 2, rng.randrange(2, 21) / 2, rng.randrange(1, 41) / 2) for _ in range(10_000)]


def by_keyword(fn):
    # One call per argument triple, every argument given by its name, as
    # interpreted code writes such a call.
    def run(triples):
        result = None
        for a, b, c in triples:
            result = fn(x=a, y=b, h=c)
        return result
    return run


def one_call_by_keyword(fn):
    return lambda: fn(x=2, y=3, h=6)


WORKLOADS = [
    ("bingauge 10000 int triples", per_call(bingauge.bingauge), per_call(reference), (int_units,)),
    ("bingauge 10000 float triples", per_call(bingauge.bingauge), per_call(reference), (float_units,)),
]
WORKLOADS += [
    ("bingauge 10000 int triples, results kept", collected(bingauge.bingauge), collected(reference), (int_units,)),
    ("bingauge 10000 int triples, by keyword", by_keyword(bingauge.bingauge), by_keyword(reference), (int_units,)),
    ("bingauge 10000 float triples, by keyword", by_keyword(bingauge.bingauge), by_keyword(reference),
     (float_units,)),
    ("bingauge one call", bingauge.bingauge, reference, (2, 3, 6)),
    ("bingauge one call by keyword", one_call_by_keyword(bingauge.bingauge), one_call_by_keyword(reference), ()),
]
