// setmeet(a, b): the distinct elements two collections have in common.
//
//     def setmeet(a, b):
//         return list(set(a) & set(b))
#include "frame.hpp"
#include "sets.hpp"

using frame::Ref;

namespace {

PyObject* setmeet(frame::Function*, PyObject* const* args) {
    PyObject* a = args[0];
    PyObject* b = args[1];

    // set(a), set(b)
    Ref set_a = Ref::steal(PySet_New(a));
    if (!set_a) return nullptr;
    Ref set_b = Ref::steal(PySet_New(b));
    if (!set_b) return nullptr;
    // set(a) & set(b): keeps the objects of the smaller set (of b's when the
    // sizes are equal).
    Ref common = Ref::steal(PyNumber_And(set_a.get(), set_b.get()));
    if (!common) return nullptr;
    // The operands go before the list is made, as they leave the stack of
    // interpreted code.
    set_a.reset();
    set_b.reset();
    // list(...): the intersection is our own set, read without an iterator;
    // wins "setmeet two 3-int lists" about 1.1x.
    return frame::set_list(common.get());
}

const frame::Spec setmeet_spec{
    .name = "setmeet",
    .params = {"a", "b"},
    .body = setmeet,
};

}  // namespace

FRAME_MODULE(setmeet, frame::def(setmeet_spec))
