// analogie(pairs, a, b, c): the partner of c, when the pair (a, b) is known.
#include "frame.hpp"

using frame::Ref;

namespace {

PyObject* analogie(frame::Function* self, PyObject* const* args) {
    PyObject* pairs = args[0];
    PyObject* a = args[1];
    PyObject* b = args[2];
    PyObject* c = args[3];

    Ref partner;
    int r = frame::for_each(pairs, [&](PyObject* item) -> int {
        int m;
        if (PyTuple_CheckExact(item) && PyTuple_GET_SIZE(item) == 2) {
            // The item lives through the body and its slots never change.
            m = frame::eq(PyTuple_GET_ITEM(item, 0), a);
            if (m <= 0) return m;
            m = frame::eq(PyTuple_GET_ITEM(item, 1), b);
        } else {
            Ref xy[2];
            if (frame::unpack(item, 2, xy) < 0) return -1;
            m = frame::eq(xy[0].get(), a);
            if (m <= 0) return m;
            m = frame::eq(xy[1].get(), b);
        }
        if (m <= 0) return m;
        // The known pair exists: a fresh scan for the pair that begins with
        // c.  For a one-shot iterator the fresh iterator is the outer one.
        return frame::for_each(pairs, [&](PyObject* item2) -> int {
            int hit;
            if (PyTuple_CheckExact(item2) && PyTuple_GET_SIZE(item2) == 2) {
                hit = frame::eq(PyTuple_GET_ITEM(item2, 0), c);
                if (hit > 0) partner = Ref::borrow(PyTuple_GET_ITEM(item2, 1));
                return hit;
            }
            Ref xy2[2];
            if (frame::unpack(item2, 2, xy2) < 0) return -1;
            hit = frame::eq(xy2[0].get(), c);
            if (hit > 0) partner = std::move(xy2[1]);
            return hit;
        });
    });
    if (r < 0) return nullptr;
    if (r > 0) return partner.release();
    return Py_NewRef(self->constant(0));
}

PyObject* analogie_consts() { return Py_BuildValue("(s)", ""); }

const frame::Spec analogie_spec{
    .name = "analogie",
    .params = {"pairs", "a", "b", "c"},
    .body = analogie,
    .consts = analogie_consts,
};

}  // namespace

FRAME_MODULE(analogie, frame::def(analogie_spec))
