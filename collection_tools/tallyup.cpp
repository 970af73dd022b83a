// tallyup(antworten, loesungen): the number of correct answers and the
// number of answers given.
#include "frame.hpp"

using frame::Ref;

namespace {

// One side of the pairing, stepped as zip steps its iterators.  An exact
// list or tuple is read by index against its current size, which is what its
// own iterator does (and once exhausted it stays exhausted).
class Side {
public:
    // Takes the iterator of `obj`; -1 with an exception when it has none.
    int open(PyObject* obj) {
        if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
            seq_ = obj;
            return 0;
        }
        it_ = Ref::steal(PyObject_GetIter(obj));
        return it_ ? 0 : -1;
    }

    // The next item (new reference); NULL without an exception when done,
    // NULL with one on failure.
    PyObject* next() {
        if (seq_) {
            Py_ssize_t size = PyList_CheckExact(seq_) ? PyList_GET_SIZE(seq_) : PyTuple_GET_SIZE(seq_);
            if (index_ >= size) {
                seq_ = nullptr;
                return nullptr;
            }
            PyObject* item = PyList_CheckExact(seq_) ? PyList_GET_ITEM(seq_, index_)
                                                     : PyTuple_GET_ITEM(seq_, index_);
            ++index_;
            return Py_NewRef(item);
        }
        if (!it_) return nullptr;
        return frame::iter_next(it_.get());
    }

    void close() { it_.reset(); seq_ = nullptr; }

private:
    PyObject* seq_ = nullptr;  // borrowed: a parameter, alive for the call
    Py_ssize_t index_ = 0;
    Ref it_;
};

PyObject* tallyup(frame::Function*, PyObject* const* args) {
    PyObject* antworten = args[0];
    PyObject* loesungen = args[1];

    Side answers, solutions;
    if (answers.open(antworten) < 0 || solutions.open(loesungen) < 0) return nullptr;

    Py_ssize_t anzahl_richtig = 0;
    int status = 0;
    // The pair compared last, held until the next pair replaces it.
    Ref antwort, loesung;
    for (;;) {
        Ref next_antwort = Ref::steal(answers.next());
        if (!next_antwort) {
            if (PyErr_Occurred()) status = -1;
            break;
        }
        Ref next_loesung = Ref::steal(solutions.next());
        if (!next_loesung) {
            if (PyErr_Occurred()) status = -1;
            break;
        }
        antwort = std::move(next_antwort);
        loesung = std::move(next_loesung);
        int r = frame::eq(antwort.get(), loesung.get());
        if (r < 0 || frame::check() < 0) {
            status = -1;
            break;
        }
        anzahl_richtig += r;
    }
    // The pairing ends, also on failure, as zip and the loop over it are
    // dropped: the iterators in the order zip releases them (the last
    // first), then the last pair.
    solutions.close();
    answers.close();
    antwort.reset();
    loesung.reset();
    if (status < 0) return nullptr;

    Py_ssize_t gesamt = PyObject_Size(antworten);
    if (gesamt < 0) return nullptr;
    return Py_BuildValue("[nn]", anzahl_richtig, gesamt);
}

const frame::Spec tallyup_spec{
    .name = "tallyup",
    .params = {"antworten", "loesungen"},
    .body = tallyup,
};

}  // namespace

FRAME_MODULE(tallyup, frame::def(tallyup_spec))
