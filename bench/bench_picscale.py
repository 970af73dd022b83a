import atexit
import pathlib
import shutil
import tempfile

from PIL import Image

import picscale
from reference.picscale import picscale as reference

work = pathlib.Path(tempfile.mkdtemp(prefix="bench_picscale_"))
atexit.register(shutil.rmtree, work, ignore_errors=True)

foto = str(work / "foto.jpg")
Image.new("RGB", (1600, 1200), (120, 160, 200)).save(foto)
winzig = str(work / "winzig.png")
Image.new("RGB", (3, 2), (120, 160, 200)).save(winzig)
klein = str(work / "klein.png")
Image.new("RGB", (16, 12), (120, 160, 200)).save(klein)

WORKLOADS = [
    ("picscale 1600x1200 jpg to width 800", picscale.picscale, reference, (foto, 800)),
    ("picscale 16x12 png to 8x6, given output", picscale.picscale, reference,
     (klein, 8, 6, str(work / "aus.png"))),
    ("picscale 3x2 png, computed height and name", picscale.picscale, reference, (winzig, 2)),
]
