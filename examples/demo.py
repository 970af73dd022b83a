"""Calls each tool once on a small example."""
import os
import tempfile

import agespan
import aisleorder
import analogie
import bingauge
import claimsettle
import docscout
import freshtriples
import kindcheck
import linefold
import linkwalk
import picscale
import recallgap
import setmeet
import slicearc
import superlativ
import setminus
import tallyup

fakten = [
    ("kater", "ist_ein", "katze"),
    ("katze", "ist_ein", "saeugetier"),
    ("hund", "ist_ein", "saeugetier"),
    ("saeugetier", "ist_ein", "tier"),
]
print("linkwalk:", linkwalk.linkwalk(fakten, "kater", ["ist_ein", "ist_ein"]))
print("analogie:", analogie.analogie([("Berlin", "Deutschland"), ("Paris", "Frankreich")],
                                     "Berlin", "Deutschland", "Paris"))
print("kindcheck:", kindcheck.kindcheck("kater", "tier", {"kater": "katze", "katze": "tier"}))
print("freshtriples:", freshtriples.freshtriples(fakten + [("hund", "bellt", "laut")], fakten))
print("claimsettle:", claimsettle.claimsettle([("rot", 2), ("blau", 2), ("blau", 1)]))
print("superlativ:", superlativ.superlativ([("Zugspitze", 2962), ("Brocken", 1141)], "max"))
print("docscout:", docscout.docscout("Wie pflege ich Tomaten?", [
    "Tomaten brauchen viel Sonne und Wasser.",
    "Gurken wachsen schnell.",
    "Wer Tomaten pflege lernt, erntet mehr.",
], 2))
print("linefold:", linefold.linefold("Der schnelle braune Fuchs springt ueber den faulen Hund", 16))
print("setmeet:", setmeet.setmeet([1, 2, 3, 4], [3, 4, 5]))
print("setminus:", setminus.setminus(["a", "b", "c", "a"], ["b"]))
print("tallyup:", tallyup.tallyup(["B", "A", "C"], ["B", "C", "C"]))
print("aisleorder:", aisleorder.aisleorder(
    [("Milch", "Kuehlregal"), ("Brot", "Backwaren"), ("Kerzen", "Deko"), ("Aepfel", "Obst")],
    ["Obst", "Backwaren", "Kuehlregal"]))
print("agespan:", agespan.agespan("2014-03-01", "2024-09-01"))
print("slicearc:", slicearc.slicearc([7, 153]))
print("bingauge:", bingauge.bingauge(2, 3, 6))
print("recallgap:", recallgap.recallgap(6, 2.5, 4))

# picscale needs Pillow (the `image` extra); the example image is made here.
from PIL import Image

with tempfile.TemporaryDirectory() as tmp:
    bild = os.path.join(tmp, "foto.jpg")
    Image.new("RGB", (1600, 1200), "teal").save(bild)
    ergebnis = picscale.picscale(bild, 800)
    print("picscale:", {**ergebnis, "datei": os.path.basename(ergebnis["datei"])})
