"""Calls each tool once on a small example."""
import os
import tempfile

import linkwalk
import picscale

fakten = [
    ("kater", "ist_ein", "katze"),
    ("katze", "ist_ein", "saeugetier"),
    ("hund", "ist_ein", "saeugetier"),
    ("saeugetier", "ist_ein", "tier"),
]
print("linkwalk:", linkwalk.linkwalk(fakten, "kater", ["ist_ein", "ist_ein"]))

# picscale needs Pillow (the `image` extra); the example image is made here.
from PIL import Image

with tempfile.TemporaryDirectory() as tmp:
    bild = os.path.join(tmp, "foto.jpg")
    Image.new("RGB", (1600, 1200), "teal").save(bild)
    ergebnis = picscale.picscale(bild, 800)
    print("picscale:", {**ergebnis, "datei": os.path.basename(ergebnis["datei"])})
