import random

import aisleorder
from reference.aisleorder import aisleorder as reference

rng = random.Random(11)
categories = [f"kategorie_{i:02d}" for i in range(30)]
# Every sixth category is missing from the aisle order.
order = [c for i, c in enumerate(categories) if i % 6]
rng.shuffle(order)
items = [(f"artikel_{i}", rng.choice(categories)) for i in range(20000)]
small = items[:20]

WORKLOADS = [
    ("aisleorder 20000 items, 30 categories (5 absent)", aisleorder.aisleorder, reference,
     (items, order)),
    ("aisleorder same, order as tuple", aisleorder.aisleorder, reference,
     (items, tuple(order))),
    ("aisleorder 20 items", aisleorder.aisleorder, reference, (small, order)),
]
