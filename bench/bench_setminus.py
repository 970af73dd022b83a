import random

import setminus
from reference.setminus import setminus as reference

rng = random.Random(13)
a = [rng.randrange(1000) for _ in range(20_000)]
b_list = rng.sample(range(1000), 200)
b_set = set(b_list)
sa = [f"w{x}" for x in a]
sb_list = [f"w{x}" for x in b_list]
sb_set = set(sb_list)

WORKLOADS = [
    ("setminus 20,000 ints against a 200-list", setminus.setminus, reference, (a, b_list)),
    ("setminus 20,000 ints against a 200-set", setminus.setminus, reference, (a, b_set)),
    ("setminus 20,000 strs against a 200-set", setminus.setminus, reference, (sa, sb_set)),
    ("setminus 20,000 strs against a 200-list", setminus.setminus, reference, (sa, sb_list)),
    ("setminus 3 ints against a 2-list", setminus.setminus, reference, (a[:3], a[1:3])),
]
