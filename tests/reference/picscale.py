import os

# The default output name follows the Windows path rules on every platform.
import ntpath


def picscale(eingabe, breite, hoehe=0, ausgabe=""):
    """Skaliert ein Bild auf breite x hoehe Pixel. hoehe=0 -> Seitenverhaeltnis beibehalten.
    Gibt {ok, datei, groesse:[b,h]} zurueck. Braucht Pillow (lazy import)."""
    from PIL import Image
    im = Image.open(eingabe)
    b = int(breite)
    if hoehe:
        h = int(hoehe)
    else:
        h = max(1, round(im.height * b / im.width))
    im2 = im.resize((b, h))
    if ausgabe:
        out = ausgabe
    else:
        out = ntpath.splitext(eingabe)[0] + f"_{b}x{h}.png"
    im2.save(out)
    return {"ok": True, "datei": out, "groesse": [im2.width, im2.height]}
