from gate.kit import Fixture, attacks, call, plain

PARAMS = ("a", "b", "eltern_dict")

PARENTS = {"c": "p", "p": "g"}


class Liar(dict):
    """Claims every key; subscripting then raises KeyError."""

    def __contains__(self, key):
        return True


CALLS = [
    plain("same", "p", "p", {}),
    plain("grandparent", "c", "g", PARENTS),
    plain("only-upward", "p", "c", PARENTS),
    plain("not-an-ancestor", "c", "x", PARENTS),
    plain("parent-none", "g", None, {"g": None}),
    plain("equal-unhashable", [1], [1], {}),
    plain("unhashable", [1], "x", {}),
    plain("no-containment", "x", "y", None),
    call("containment-and-subscript-disagree", lambda: Fixture("x", "y", Liar())),
]


def hierarchy(found):
    def fixture(s):
        eltern = {s.v("c"): s.v("p"), s.v("p"): s.v("g"), s.v("g"): s.v("r")}
        b = s.v("r" if found else "x")
        return Fixture(s.v("c"), b, eltern, targets={
            "eltern": (eltern, lambda: {s.v("c"): s.v("q"), s.v("q"): s.v("r")}),
        })
    return fixture


HOSTILE = (
    attacks("found", hierarchy(True), ["eq", "hash"], at=(1, 2, 4))
    + attacks("not-found", hierarchy(False), ["eq", "hash"], at=(1, 3, 5))
)
