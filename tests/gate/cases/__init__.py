"""The gate's per-tool tables, one module per tool.

Each module names the tool's parameters (PARAMS, and DEFAULTS: how many of
the last ones have defaults) and holds two lists of cases:

- CALLS: plain calls, the success paths and each error path of the tool;
- HOSTILE: calls whose objects attack the tool while it runs.

The argument-binding cases are made from PARAMS for every tool alike.  The
tools are those that CMakeLists.txt builds, so a new tool fails the gate
until it has its file here.
"""
import importlib
import pathlib
import re

from gate.kit import binding_cases

ROOT = pathlib.Path(__file__).resolve().parents[3]
TOOLS = re.findall(r"^add_tool\((\w+)\s", (ROOT / "CMakeLists.txt").read_text(), re.M)


def table(tool):
    """{group: [Case]} for one tool, groups in a fixed order."""
    try:
        m = importlib.import_module(f"gate.cases.{tool}")
    except ModuleNotFoundError as e:
        if e.name != f"gate.cases.{tool}":
            raise
        raise LookupError(f"{tool} is built by CMakeLists.txt but has no tests/gate/cases/{tool}.py") from None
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
