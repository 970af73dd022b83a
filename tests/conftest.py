import pathlib
import sys

# The plain-Python equivalents under tests/reference are importable as
# `reference.<tool>`.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
