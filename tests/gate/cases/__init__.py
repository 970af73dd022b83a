"""The gate's per-tool tables, one module per tool.

Each module names the tool's parameters (PARAMS, and DEFAULTS: how many of
the last ones have defaults) and holds two lists of cases:

- CALLS: plain calls, the success paths and each error path of the tool;
- HOSTILE: calls whose objects attack the tool while it runs.

The argument-binding cases are made from PARAMS for every tool alike.  A new
tool gets its file here and its name in TOOLS.
"""
import importlib

from gate.kit import binding_cases

TOOLS = [
    "linkwalk", "analogie", "kindcheck", "freshtriples", "claimsettle", "superlativ",
    "docscout", "linefold", "setmeet", "setminus", "aisleorder", "tallyup",
    "agespan", "slicearc", "bingauge", "recallgap", "picscale",
]


def table(tool):
    """{group: [Case]} for one tool, groups in a fixed order."""
    m = importlib.import_module(f"gate.cases.{tool}")
    groups = {
        "binding": binding_cases(m.PARAMS, getattr(m, "DEFAULTS", 0)),
        "calls": list(m.CALLS),
        "hostile": list(m.HOSTILE),
    }
    names = [c.name for cases in groups.values() for c in cases]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        raise ValueError(f"{tool}: case names used twice: {sorted(dup)}")
    return groups


def cases(tool):
    return [c for group in table(tool).values() for c in group]
