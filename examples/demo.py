"""Calls each tool once on a small example."""
import linkwalk

fakten = [
    ("kater", "ist_ein", "katze"),
    ("katze", "ist_ein", "saeugetier"),
    ("hund", "ist_ein", "saeugetier"),
    ("saeugetier", "ist_ein", "tier"),
]
print("linkwalk:", linkwalk.linkwalk(fakten, "kater", ["ist_ein", "ist_ein"]))
