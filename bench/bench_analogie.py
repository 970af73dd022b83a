import analogie
from reference.analogie import analogie as reference

N = 5_000
str_pairs = [(f"w{i}", f"v{i}") for i in range(N)]
int_pairs = [(i, i + N) for i in range(N)]

WORKLOADS = [
    ("analogie 5000 str pairs, known pair near the end", analogie.analogie, reference,
     (str_pairs, f"w{N - 10}", f"v{N - 10}", f"w{N - 5}")),
    ("analogie 5000 int pairs, known pair near the end", analogie.analogie, reference,
     (int_pairs, N - 10, 2 * N - 10, N - 5)),
    ("analogie 5000 str pairs, c not present", analogie.analogie, reference,
     (str_pairs, f"w{N - 10}", f"v{N - 10}", "zz")),
    ("analogie 3 str pairs", analogie.analogie, reference,
     ([("a", "b"), ("c", "d"), ("e", "f")], "a", "b", "c")),
]
