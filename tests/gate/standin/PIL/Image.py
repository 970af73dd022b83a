"""Image.new / open / resize / save, with Pillow's messages for the failures
that picscale's cases reach."""
import builtins
import os

_MAGIC = "STANDIN-IMAGE"
_FORMATS = {".png", ".jpg", ".jpeg", ".gif", ".bmp"}


class Image:
    def __init__(self, size):
        self.width, self.height = size

    @property
    def size(self):
        return (self.width, self.height)

    def resize(self, size):
        w, h = size
        if not isinstance(w, int) or not isinstance(h, int):
            raise TypeError("'float' object cannot be interpreted as an integer")
        if w <= 0 or h <= 0:
            raise ValueError("height and width must be > 0")
        return Image((w, h))

    def save(self, fp):
        filename = os.fspath(fp)
        if isinstance(filename, bytes):
            filename = os.fsdecode(filename)
        ext = os.path.splitext(filename)[1].lower()
        if ext not in _FORMATS:
            try:
                raise KeyError(ext)
            except KeyError as e:
                raise ValueError(f"unknown file extension: {ext}") from e
        with builtins.open(filename, "w") as f:
            f.write(f"{_MAGIC} {self.width} {self.height}\n")


def new(mode, size, color=0):
    return Image(size)


def open(fp):  # noqa: A001 - Pillow's name
    if hasattr(fp, "read"):
        text = fp.read()
        name = getattr(fp, "name", "")
    else:
        name = os.fspath(fp)
        with builtins.open(name, "rb") as f:
            text = f.read()
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    parts = text.split()
    if len(parts) != 3 or parts[0] != _MAGIC:
        raise OSError(f"cannot identify image file {name!r}")
    return Image((int(parts[1]), int(parts[2])))
