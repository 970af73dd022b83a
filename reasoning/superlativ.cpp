// superlativ(liste, modus): the pair with the largest value in mode "max",
// with the smallest in every other mode.
#include "constants.hpp"
#include "frame.hpp"
#include "subscript.hpp"

using frame::Ref;

namespace {

enum Const { kMax, kKwnames, kConstCount };

// lambda x: x[1]
PyObject* value_key(frame::Function*, PyObject* const* args) {
    return frame::getitem_int(args[0], 1);
}

PyObject* superlativ(frame::Function* self, PyObject* const* args) {
    PyObject* liste = args[0];
    PyObject* modus = args[1];

    int nonempty = frame::truth(liste);
    if (nonempty < 0) return nullptr;
    if (!nonempty) Py_RETURN_NONE;

    int is_max = frame::eq(modus, self->constant(kMax));
    if (is_max < 0) return nullptr;
    Ref max_min = Ref::steal(frame::builtin(is_max ? "max" : "min"));
    if (!max_min) return nullptr;

    Ref key = Ref::steal(frame::make_function(self, self->nested(0)));
    if (!key) return nullptr;
    PyObject* call_args[] = {liste, key.get()};
    return PyObject_Vectorcall(max_min.get(), call_args, 1, self->constant(kKwnames));
}

// "max", and the keyword names of the call max_min(liste, key=...).
PyObject* superlativ_consts() {
    return frame::constants<kConstCount>(frame::str("max"), frame::names({"key"}));
}

const frame::Spec key_spec{.name = "<lambda>", .params = {"x"}, .body = value_key};

const frame::Spec superlativ_spec{
    .name = "superlativ",
    .params = {"liste", "modus"},
    .body = superlativ,
    .consts = superlativ_consts,
    .nested = {&key_spec},
};

}  // namespace

FRAME_MODULE(superlativ, frame::def(superlativ_spec))
