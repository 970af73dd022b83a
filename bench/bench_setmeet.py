import random

import setmeet
from reference.setmeet import setmeet as reference

rng = random.Random(12)
a = [rng.randrange(200_000) for _ in range(100_000)]
b = [rng.randrange(200_000) for _ in range(100_000)]
sa = [str(x) for x in a]
sb = [str(x) for x in b]


# The result order follows the set, so the runner compares sorted results.
def native(a, b):
    return sorted(setmeet.setmeet(a, b))


def python(a, b):
    return sorted(reference(a, b))


WORKLOADS = [
    ("setmeet two 100,000-int lists", setmeet.setmeet, reference, (a, b)),
    ("setmeet two 100,000-str lists (sorted)", native, python, (sa, sb)),
    ("setmeet two 3-int lists", setmeet.setmeet, reference, ([1, 2, 3], [2, 3, 4])),
]
