// import os
//
// def picscale(eingabe, breite, hoehe=0, ausgabe=""):
//     """Skaliert ein Bild auf breite x hoehe Pixel. hoehe=0 -> Seitenverhaeltnis beibehalten.
//     Gibt {ok, datei, groesse:[b,h]} zurueck. Braucht Pillow (lazy import)."""
//     from PIL import Image
//     im = Image.open(eingabe)
//     b = int(breite)
//     if hoehe:
//         h = int(hoehe)
//     else:
//         h = max(1, round(im.height * b / im.width))
//     im2 = im.resize((b, h))
//     if ausgabe:
//         out = ausgabe
//     else:
//         out = ntpath.splitext(eingabe)[0] + f"_{b}x{h}.png"
//     im2.save(out)
//     return {"ok": True, "datei": out, "groesse": [im2.width, im2.height]}
//
// `ntpath` is imported the first time a default name is needed, not bound
// in the module.
#include "constants.hpp"
#include "subscript.hpp"

using frame::Ref;

namespace {

enum Const {
    kLeastHeight,  // 1
    kUnderscore,
    kX,
    kPng,
    kEmpty,        // join separator and format specification
    kPil,          // from PIL import Image
    kImage,
    kImageFromlist,
    kMax,
    kRound,
    kOpen,
    kHeight,
    kWidth,
    kResize,
    kSave,
    kNtpath,
    kSplitext,
    kOk,
    kDatei,
    kGroesse,
    kConstCount
};

PyObject* consts() {
    return frame::constants<kConstCount>(
        frame::integer(1), frame::str("_"), frame::str("x"), frame::str(".png"),
        frame::str(""), frame::str("PIL"), frame::str("Image"), frame::names({"Image"}),
        frame::str("max"), frame::str("round"), frame::str("open"), frame::str("height"),
        frame::str("width"), frame::str("resize"), frame::str("save"), frame::str("ntpath"),
        frame::str("splitext"), frame::str("ok"), frame::str("datei"), frame::str("groesse"));
}

PyObject* defaults() { return frame::pack({frame::integer(0), PyUnicode_FromString("")}); }

// obj.name(arg), looked up as a method call in interpreted code is.
PyObject* call_method(PyObject* obj, PyObject* name, PyObject* arg) {
    PyObject* args[] = {obj, arg};
    // The count of 2 includes obj. The offset flag lets a bound callable, which is called without
    // obj, use the args[0] slot as scratch space.
    return PyObject_VectorcallMethod(name, args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

// max(1, round(im.height * b / im.width))
PyObject* computed_height(frame::Function* self, PyObject* im, PyObject* b) {
    Ref max = Ref::steal(frame::builtin(self->constant(kMax)));
    if (!max) return nullptr;
    Ref round = Ref::steal(frame::builtin(self->constant(kRound)));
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
    PyObject* max_args[] = {self->constant(kLeastHeight), rounded.get()};
    return PyObject_Vectorcall(max.get(), max_args, 2, nullptr);
}

// ntpath.splitext(eingabe)[0] + f"_{b}x{h}.png"
PyObject* default_name(frame::Function* self, PyObject* eingabe, PyObject* b, PyObject* h) {
    // The import system's module cache keeps ntpath after its first use.
    Ref ntpath = Ref::steal(
        PyImport_ImportModuleLevelObject(self->constant(kNtpath), nullptr, nullptr, nullptr, 0));
    if (!ntpath) return nullptr;
    Ref parts = Ref::steal(call_method(ntpath.get(), self->constant(kSplitext), eingabe));
    if (!parts) return nullptr;
    Ref stem = Ref::steal(frame::getitem_int(parts.get(), 0));
    if (!stem) return nullptr;

    PyObject* empty = self->constant(kEmpty);
    Ref b_text = Ref::steal(PyObject_Format(b, empty));
    if (!b_text) return nullptr;
    Ref h_text = Ref::steal(PyObject_Format(h, empty));
    if (!h_text) return nullptr;
    Ref pieces = Ref::steal(PyTuple_Pack(5, self->constant(kUnderscore), b_text.get(),
                                         self->constant(kX), h_text.get(), self->constant(kPng)));
    if (!pieces) return nullptr;
    Ref suffix = Ref::steal(PyUnicode_Join(empty, pieces.get()));
    if (!suffix) return nullptr;

    if (PyUnicode_CheckExact(stem.get())) return PyUnicode_Concat(stem.get(), suffix.get());
    return PyNumber_Add(stem.get(), suffix.get());
}

PyObject* picscale(frame::Function* self, PyObject* const* args) {
    PyObject* eingabe = args[0];
    PyObject* breite = args[1];
    PyObject* hoehe = args[2];
    PyObject* ausgabe = args[3];

    // from PIL import Image, at every call: a missing Pillow fails the call.
    Ref Image = Ref::steal(frame::import_attr(self->globals, self->constant(kPil),
                                              self->constant(kImage),
                                              self->constant(kImageFromlist)));
    if (!Image) return nullptr;

    // im = Image.open(eingabe)
    Ref im = Ref::steal(call_method(Image.get(), self->constant(kOpen), eingabe));
    if (!im) return nullptr;

    // b = int(breite)
    Ref b = Ref::steal(PyNumber_Long(breite));
    if (!b) return nullptr;

    // if hoehe: h = int(hoehe)
    // else: h = max(1, round(im.height * b / im.width))
    Ref h;
    int explicit_height = frame::truth(hoehe);
    if (explicit_height < 0) return nullptr;
    if (explicit_height)
        h = Ref::steal(PyNumber_Long(hoehe));
    else
        h = Ref::steal(computed_height(self, im.get(), b.get()));
    if (!h) return nullptr;

    // im2 = im.resize((b, h))
    Ref size = Ref::steal(PyTuple_Pack(2, b.get(), h.get()));
    if (!size) return nullptr;
    Ref im2 = Ref::steal(call_method(im.get(), self->constant(kResize), size.get()));
    if (!im2) return nullptr;

    // if ausgabe: out = ausgabe
    // else: out = ntpath.splitext(eingabe)[0] + f"_{b}x{h}.png"
    Ref out;
    int given = frame::truth(ausgabe);
    if (given < 0) return nullptr;
    if (given)
        out = Ref::borrow(ausgabe);
    else
        out = Ref::steal(default_name(self, eingabe, b.get(), h.get()));
    if (!out) return nullptr;

    // im2.save(out)
    Ref saved = Ref::steal(call_method(im2.get(), self->constant(kSave), out.get()));
    if (!saved) return nullptr;
    saved.reset();

    // return {"ok": True, "datei": out, "groesse": [im2.width, im2.height]}
    // (three entries fit a new dict's first table, which is what a dict
    // presized for three is)
    Ref result = Ref::steal(PyDict_New());
    if (!result) return nullptr;
    if (PyDict_SetItem(result.get(), self->constant(kOk), Py_True) < 0) return nullptr;
    if (PyDict_SetItem(result.get(), self->constant(kDatei), out.get()) < 0) return nullptr;
    Ref width = Ref::steal(PyObject_GetAttr(im2.get(), self->constant(kWidth)));
    if (!width) return nullptr;
    Ref groesse = Ref::steal(PyList_New(2));
    if (!groesse) return nullptr;
    PyList_SET_ITEM(groesse.get(), 0, width.release());
    PyObject* height = PyObject_GetAttr(im2.get(), self->constant(kHeight));
    if (!height) return nullptr;
    PyList_SET_ITEM(groesse.get(), 1, height);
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
