// def tallyup(antworten, loesungen):
//     anzahl_richtig = sum([1 for a, l in zip(antworten, loesungen) if a == l])
//     gesamt = len(antworten)
//     return [anzahl_richtig, gesamt]
#include "frame.hpp"

using frame::Ref;

namespace {

PyObject* tallyup(frame::Function*, PyObject* const* args) {
    PyObject* antworten = args[0];
    PyObject* loesungen = args[1];

    // zip(antworten, loesungen): both iterators are taken first.
    frame::Cursor antworten_it, loesungen_it;
    if (antworten_it.open(antworten) < 0 || loesungen_it.open(loesungen) < 0) return nullptr;

    // sum([1 for a, l in ... if a == l]), counted as the list would be.
    Py_ssize_t anzahl_richtig = 0;
    int status = 0;
    // The pair compared last, held until the next pair replaces it.
    Ref a, l;
    frame::Pending check;
    for (;;) {
        Ref next_a = Ref::steal(antworten_it.next());
        if (!next_a) {
            if (PyErr_Occurred()) status = -1;
            break;
        }
        Ref next_l = Ref::steal(loesungen_it.next());
        if (!next_l) {
            if (PyErr_Occurred()) status = -1;
            break;
        }
        a = std::move(next_a);
        l = std::move(next_l);
        int r = frame::eq(a.get(), l.get());
        if (r < 0 || check() < 0) {
            status = -1;
            break;
        }
        anzahl_richtig += r;
    }
    // The pairing ends, also on failure, as zip and the loop over it are
    // dropped: the iterators in the order zip releases them (the last
    // first), then the last pair.
    loesungen_it = frame::Cursor();
    antworten_it = frame::Cursor();
    a.reset();
    l.reset();
    if (status < 0) return nullptr;

    // gesamt = len(antworten)
    Py_ssize_t gesamt = PyObject_Size(antworten);
    if (gesamt < 0) return nullptr;
    // return [anzahl_richtig, gesamt]
    return Py_BuildValue("[nn]", anzahl_richtig, gesamt);
}

const frame::Spec tallyup_spec{
    .name = "tallyup",
    .params = {"antworten", "loesungen"},
    .body = tallyup,
};

}  // namespace

FRAME_MODULE(tallyup, frame::def(tallyup_spec))
