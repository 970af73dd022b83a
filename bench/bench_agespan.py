import datetime
import random

import agespan
from reference.agespan import agespan as reference

rng = random.Random(5)
start = datetime.date(1900, 1, 1)


def some_date():
    return (start + datetime.timedelta(days=rng.randrange(200 * 365))).isoformat()


pairs = [(some_date(), some_date()) for _ in range(10000)]


def over_pairs(fn):
    def run(pairs):
        return [fn(a, b) for a, b in pairs]
    return run


WORKLOADS = [
    ("agespan 10000 date pairs", over_pairs(agespan.agespan), over_pairs(reference), (pairs,)),
    ("agespan one call", agespan.agespan, reference, ("1990-01-01", "2000-06-15")),
]
