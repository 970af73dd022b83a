// def analogie(pairs, a, b, c):
//     for x, y in pairs:
//         if x == a and y == b:
//             for x2, y2 in pairs:
//                 if x2 == c:
//                     return y2
//     return ""
#include "constants.hpp"
#include "frame.hpp"

using frame::Ref;

namespace {

enum Const { kEmpty, kConstCount };

PyObject* analogie_consts() { return frame::constants<kConstCount>(frame::str("")); }

// `x, y = item`, then body(x, y) with the values borrowed for the body: from
// an exact pair, which lives through the loop's body and never changes,
// else unpacked.  body's result, or -1 with the exception.
// bench_analogie: unpacking every pair costs about 1.7x the instructions.
template <class F>
int with_pair(PyObject* item, F&& body) {
    if (PyTuple_CheckExact(item) && PyTuple_GET_SIZE(item) == 2)
        return body(PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1));
    Ref xy[2];
    if (frame::unpack(item, 2, xy) < 0) return -1;
    return body(xy[0].get(), xy[1].get());
}

PyObject* analogie(frame::Function* self, PyObject* const* args) {
    PyObject* pairs = args[0];
    PyObject* a = args[1];
    PyObject* b = args[2];
    PyObject* c = args[3];

    Ref partner;
    // for x, y in pairs:
    int r = frame::for_each(pairs, [&](PyObject* item) -> int {
        return with_pair(item, [&](PyObject* x, PyObject* y) -> int {
            // if x == a and y == b:
            int m = frame::eq(x, a);
            if (m > 0) m = frame::eq(y, b);
            if (m <= 0) return m;
            // for x2, y2 in pairs: (a fresh iterator; for a one-shot
            // iterator that is the outer one)
            return frame::for_each(pairs, [&](PyObject* item2) -> int {
                return with_pair(item2, [&](PyObject* x2, PyObject* y2) -> int {
                    // if x2 == c: return y2
                    int hit = frame::eq(x2, c);
                    if (hit > 0) partner = Ref::borrow(y2);
                    return hit;
                });
            });
        });
    });
    if (r < 0) return nullptr;
    if (r > 0) return partner.release();
    // return ""
    return Py_NewRef(self->constant(kEmpty));
}

const frame::Spec analogie_spec{
    .name = "analogie",
    .params = {"pairs", "a", "b", "c"},
    .body = analogie,
    .consts = analogie_consts,
};

}  // namespace

FRAME_MODULE(analogie, frame::def(analogie_spec))
