"""Call shapes shared by the bench workloads: many calls over argument
tuples, with as little around each call as possible."""
from collections import deque
from itertools import starmap


def per_call(fn):
    # One call per argument tuple: each result is dropped when the next is
    # made (the last one is kept, for the comparison), so no collection of
    # live results is timed.
    return lambda arguments: deque(starmap(fn, arguments), maxlen=1)


def collected(fn):
    # The same calls with every result kept in a list.
    return lambda arguments: list(starmap(fn, arguments))
