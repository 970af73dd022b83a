// setmeet(a, b): the distinct elements two collections have in common.
#include "frame.hpp"

using frame::Ref;

namespace {

PyObject* setmeet(frame::Function*, PyObject* const* args) {
    PyObject* a = args[0];
    PyObject* b = args[1];

    Ref set_a = Ref::steal(PySet_New(a));
    if (!set_a) return nullptr;
    Ref set_b = Ref::steal(PySet_New(b));
    if (!set_b) return nullptr;
    // `&` keeps the objects of the smaller set (of b's when the sizes are
    // equal).
    Ref common = Ref::steal(PyNumber_And(set_a.get(), set_b.get()));
    if (!common) return nullptr;
    // The operands go before the list is made, as they leave the stack of
    // interpreted code.
    set_a.reset();
    set_b.reset();
    return PySequence_List(common.get());
}

const frame::Spec setmeet_spec{
    .name = "setmeet",
    .params = {"a", "b"},
    .body = setmeet,
};

}  // namespace

FRAME_MODULE(setmeet, frame::def(setmeet_spec))
