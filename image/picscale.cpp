// picscale(eingabe, breite, hoehe=0, ausgabe=""): scales an image file with
// Pillow, saves it and reports the file written and its size.
#include "frame.hpp"

using frame::Ref;

namespace {

// Constants of the function, by index.
enum : Py_ssize_t {
    // These values index the tuple built by consts(), so both lists must keep the same order. An
    // entry added to only one of them shifts every constant after it.
    kOne,        // least computed height
    kUnderscore,
    kX,
    kPng,
    kEmpty,      // join separator and format specification
    kOpen,
    kHeight,
    kWidth,
    kResize,
    kSave,
    kSplitext,
    kOk,
    kDatei,
    kGroesse,
    kNtpath,
};

// Each N passes its new reference to the tuple without another increment. If interning a string
// fails, the NULL makes the whole call fail.
PyObject* consts() {
    return Py_BuildValue("(iNNNNNNNNNNNNNN)", 1, PyUnicode_InternFromString("_"),
                         PyUnicode_InternFromString("x"), PyUnicode_InternFromString(".png"),
                         PyUnicode_InternFromString(""), PyUnicode_InternFromString("open"),
                         PyUnicode_InternFromString("height"), PyUnicode_InternFromString("width"),
                         PyUnicode_InternFromString("resize"), PyUnicode_InternFromString("save"),
                         PyUnicode_InternFromString("splitext"), PyUnicode_InternFromString("ok"),
                         PyUnicode_InternFromString("datei"),
                         PyUnicode_InternFromString("groesse"),
                         PyUnicode_InternFromString("ntpath"));
}

// Belongs to the last two parameters: picscale("foto.jpg", 200) runs with hoehe 0 and ausgabe "",
// the values that ask for a computed height and a derived file name.
PyObject* defaults() { return Py_BuildValue("(is)", 0, ""); }

// obj.name(arg), looked up as a method call in interpreted code is.
PyObject* call_method(PyObject* obj, PyObject* name, PyObject* arg) {
    PyObject* args[] = {obj, arg};
    // The count of 2 includes obj. The offset flag lets a bound callable, which is called without
    // obj, use the args[0] slot as scratch space.
    return PyObject_VectorcallMethod(name, args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

// The height that keeps the aspect ratio: max(1, round(im.height * b / im.width)).
PyObject* computed_height(frame::Function* self, PyObject* im, PyObject* b) {
    // The look-ups and operations keep the evaluation order of the Python expression, so the same
    // error comes first when several are possible. For an 800x600 image and b = 200: 600 * 200 /
    // 800 = 150.0, which gives 150.
    Ref max = Ref::steal(frame::builtin("max"));
    if (!max) return nullptr;
    Ref round = Ref::steal(frame::builtin("round"));
    if (!round) return nullptr;
    Ref height = Ref::steal(PyObject_GetAttr(im, self->constant(kHeight)));
    if (!height) return nullptr;
    Ref product = Ref::steal(PyNumber_Multiply(height.get(), b));
    if (!product) return nullptr;
    Ref width = Ref::steal(PyObject_GetAttr(im, self->constant(kWidth)));
    if (!width) return nullptr;
    Ref quotient = Ref::steal(PyNumber_TrueDivide(product.get(), width.get()));
    if (!quotient) return nullptr;
    PyObject* round_args[] = {quotient.get()};
    Ref rounded = Ref::steal(PyObject_Vectorcall(round.get(), round_args, 1, nullptr));
    if (!rounded) return nullptr;
    // Keeps very flat images valid: 2000x3 at b = 100 gives 0.15, which rounds to 0 and is raised
    // to 1.
    PyObject* max_args[] = {self->constant(kOne), rounded.get()};
    return PyObject_Vectorcall(max.get(), max_args, 2, nullptr);
}

// ntpath.splitext(eingabe)[0] + f"_{b}x{h}.png"
PyObject* default_name(frame::Function* self, PyObject* eingabe, PyObject* b, PyObject* h) {
    // The module cache of the import system keeps ntpath after its first use.
    Ref ntpath = Ref::steal(
        PyImport_ImportModuleLevelObject(self->constant(kNtpath), nullptr, nullptr, nullptr, 0));
    if (!ntpath) return nullptr;
    // ntpath accepts both slash and backslash as separators on every platform, and a dot in a
    // directory name is not taken for an extension. "foto.jpg" gives ("foto", ".jpg").
    Ref parts = Ref::steal(call_method(ntpath.get(), self->constant(kSplitext), eingabe));
    if (!parts) return nullptr;
    Ref stem;
    // The exact tuple is read directly; any other result goes through its own subscript.
    if (PyTuple_CheckExact(parts.get()) && PyTuple_GET_SIZE(parts.get()) > 0) {
        stem = Ref::borrow(PyTuple_GET_ITEM(parts.get(), 0));
    } else {
        Ref zero = Ref::steal(PyLong_FromLong(0));
        if (!zero) return nullptr;
        stem = Ref::steal(PyObject_GetItem(parts.get(), zero.get()));
        if (!stem) return nullptr;
    }

    // An empty format specification gives what {b} gives in an f-string.
    PyObject* empty = self->constant(kEmpty);
    Ref b_text = Ref::steal(PyObject_Format(b, empty));
    if (!b_text) return nullptr;
    Ref h_text = Ref::steal(PyObject_Format(h, empty));
    if (!h_text) return nullptr;
    // With b = 200 and h = 150 the pieces join to "_200x150.png", so "foto.jpg" becomes
    // "foto_200x150.png". The suffix is .png whatever the input's extension was.
    Ref pieces = Ref::steal(PyTuple_Pack(5, self->constant(kUnderscore), b_text.get(),
                                         self->constant(kX), h_text.get(), self->constant(kPng)));
    if (!pieces) return nullptr;
    Ref suffix = Ref::steal(PyUnicode_Join(empty, pieces.get()));
    if (!suffix) return nullptr;

    // Only exact strings take the direct path. A str subclass may define its own addition, and a
    // bytes stem has to raise the usual TypeError.
    if (PyUnicode_CheckExact(stem.get())) return PyUnicode_Concat(stem.get(), suffix.get());
    return PyNumber_Add(stem.get(), suffix.get());
}

// Expects all four arguments, defaults included, as borrowed references in the order of the spec's
// params. Returns a new dict, or NULL with an exception; every early return releases what was
// acquired so far through the Ref destructors.
PyObject* picscale(frame::Function* self, PyObject* const* args) {
    PyObject* eingabe = args[0];
    PyObject* breite = args[1];
    PyObject* hoehe = args[2];
    PyObject* ausgabe = args[3];

    // from PIL import Image, at every call: a missing Pillow fails the call.
    Ref Image = Ref::steal(frame::import_attr(self->globals, "PIL", "Image"));
    if (!Image) return nullptr;

    // The image is opened before the sizes are converted, so an unreadable file is reported ahead
    // of a bad breite.
    Ref im = Ref::steal(call_method(Image.get(), self->constant(kOpen), eingabe));
    if (!im) return nullptr;

    // Follows int(): "200" becomes 200 and 199.9 becomes 199.
    Ref b = Ref::steal(PyNumber_Long(breite));
    if (!b) return nullptr;

    Ref h;
    int explicit_height = frame::truth(hoehe);
    if (explicit_height < 0) return nullptr;
    if (explicit_height)
        h = Ref::steal(PyNumber_Long(hoehe));
    else
        h = Ref::steal(computed_height(self, im.get(), b.get()));
    if (!h) return nullptr;

    // Pillow expects the size as one (width, height) tuple. resize returns a new image and leaves
    // im as it was.
    Ref size = Ref::steal(PyTuple_Pack(2, b.get(), h.get()));
    if (!size) return nullptr;
    Ref im2 = Ref::steal(call_method(im.get(), self->constant(kResize), size.get()));
    if (!im2) return nullptr;

    Ref out;
    int given = frame::truth(ausgabe);
    if (given < 0) return nullptr;
    if (given)
        out = Ref::borrow(ausgabe);
    else
        out = Ref::steal(default_name(self, eingabe, b.get(), h.get()));
    // Covers both branches, though only default_name can yield NULL here.
    if (!out) return nullptr;

    Ref saved = Ref::steal(call_method(im2.get(), self->constant(kSave), out.get()));
    if (!saved) return nullptr;
    // The return value of save is not needed, so it is dropped before the result is built.
    saved.reset();

    Ref result = Ref::steal(_PyDict_NewPresized(3));
    if (!result) return nullptr;
    if (PyDict_SetItem(result.get(), self->constant(kOk), Py_True) < 0) return nullptr;
    if (PyDict_SetItem(result.get(), self->constant(kDatei), out.get()) < 0) return nullptr;
    // Width and height are read back from the scaled image, so the report shows its actual size
    // and not the requested one.
    Ref width = Ref::steal(PyObject_GetAttr(im2.get(), self->constant(kWidth)));
    if (!width) return nullptr;
    Ref groesse = Ref::steal(PyList_New(2));
    if (!groesse) return nullptr;
    // PyList_SET_ITEM takes over the reference, hence release(). If reading the height fails after
    // this, the list is freed with its second slot still NULL, which list deallocation allows.
    PyList_SET_ITEM(groesse.get(), 0, width.release());
    PyObject* height = PyObject_GetAttr(im2.get(), self->constant(kHeight));
    if (!height) return nullptr;
    PyList_SET_ITEM(groesse.get(), 1, height);
    // Last of three keys, so the dict reads ok, datei, groesse, for example {"ok": True, "datei":
    // "foto_200x150.png", "groesse": [200, 150]}.
    if (PyDict_SetItem(result.get(), self->constant(kGroesse), groesse.get()) < 0) return nullptr;
    return result.release();
}

// The order of params fixes the args indices picscale reads, and defaults fills them from the
// right. Changing a parameter means changing all three together.
const frame::Spec picscale_spec{
    .name = "picscale",
    .params = {"eingabe", "breite", "hoehe", "ausgabe"},
    .body = picscale,
    .doc = "Skaliert ein Bild auf breite x hoehe Pixel. hoehe=0 -> Seitenverhaeltnis beibehalten.\n"
           "    Gibt {ok, datei, groesse:[b,h]} zurueck. Braucht Pillow (lazy import).",
    .defaults = defaults,
    .consts = consts,
};

}  // namespace

// The statements of the module body in order: os is bound in the module first, then picscale.
FRAME_MODULE(picscale, frame::import_module("os"), frame::def(picscale_spec))
