// linkwalk(fakten, startknoten, relationskette): the nodes reached from a
// start node along a chain of relations through fact triples.
#include "frame.hpp"
#include "subscript.hpp"

using frame::Ref;

namespace {

// True when f[0] == knoten is known to be false without running any code
// of the caller's: an exact tuple fact whose subject and the node are exact
// strs, or exact ints, that differ.
inline bool plainly_unequal_subject(PyObject* f, PyObject* knoten) {
    return PyTuple_CheckExact(f) && PyTuple_GET_SIZE(f) >= 3 &&
           frame::plain_eq(PyTuple_GET_ITEM(f, 0), knoten) == 0;
}

// One fact against one frontier node: appends f[2] to `out` on a match.
int test_fact(PyObject* f, PyObject* knoten, PyObject* rel, PyObject* out) {
    Ref subject = Ref::steal(frame::getitem_int(f, 0));
    if (!subject) return -1;
    int m = frame::eq(subject.get(), knoten);
    if (m <= 0) return m;
    Ref relation = Ref::steal(frame::getitem_int(f, 1));
    if (!relation) return -1;
    m = frame::eq(relation.get(), rel);
    if (m <= 0) return m;
    Ref object = Ref::steal(frame::getitem_int(f, 2));
    if (!object || PyList_Append(out, object.get()) < 0) return -1;
    return 0;
}

// Every fact of a fresh iteration of `fakten` against one node.
int expand(PyObject* fakten, PyObject* knoten, PyObject* rel, PyObject* out) {
    if (PyList_CheckExact(fakten)) {
        // The list is read by index against its current length, as its
        // iterator reads it; facts rejected without running code are not
        // even referenced.
        frame::Pending check;
        Ref keep = Ref::borrow(fakten);
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(fakten); ++i) {
            PyObject* f = PyList_GET_ITEM(fakten, i);
            if (!plainly_unequal_subject(f, knoten)) {
                Ref fact = Ref::borrow(f);
                if (test_fact(fact.get(), knoten, rel, out) < 0) return -1;
            }
            if (check() < 0) return -1;
        }
        return 0;
    }
    return frame::for_each(fakten, [&](PyObject* f) -> int {
        if (plainly_unequal_subject(f, knoten)) return 0;
        return test_fact(f, knoten, rel, out);
    });
}

PyObject* linkwalk(frame::Function*, PyObject* const* args) {
    PyObject* fakten = args[0];
    PyObject* startknoten = args[1];
    PyObject* relationskette = args[2];

    Ref aktuelle_knoten = Ref::steal(PyList_New(1));
    if (!aktuelle_knoten) return nullptr;
    PyList_SET_ITEM(aktuelle_knoten.get(), 0, Py_NewRef(startknoten));

    Ref rels = Ref::steal(PyObject_GetIter(relationskette));
    if (!rels) return nullptr;
    int r = frame::for_each_iter(rels.get(), [&](PyObject* rel) -> int {
        Ref naechste_knoten = Ref::steal(PyList_New(0));
        if (!naechste_knoten) return -1;
        // The frontier is our own list; read it by index as its iterator would.
        PyObject* frontier = aktuelle_knoten.get();
        for (Py_ssize_t k = 0; k < PyList_GET_SIZE(frontier); ++k) {
            Ref knoten = Ref::borrow(PyList_GET_ITEM(frontier, k));
            if (expand(fakten, knoten.get(), rel, naechste_knoten.get()) < 0) return -1;
            if (frame::check() < 0) return -1;
        }
        aktuelle_knoten = std::move(naechste_knoten);
        return 0;
    });
    if (r < 0) return nullptr;

    Ref distinct = Ref::steal(PySet_New(aktuelle_knoten.get()));
    if (!distinct) return nullptr;
    Ref result = Ref::steal(PySequence_List(distinct.get()));
    if (!result || PyList_Sort(result.get()) < 0) return nullptr;
    return result.release();
}

const frame::Spec linkwalk_spec{
    .name = "linkwalk",
    .params = {"fakten", "startknoten", "relationskette"},
    .body = linkwalk,
};

}  // namespace

FRAME_MODULE(linkwalk, frame::def(linkwalk_spec))
