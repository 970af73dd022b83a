// linkwalk(fakten, startknoten, relationskette): the nodes reached from a
// start node along a chain of relations through fact triples.
//
//     def linkwalk(fakten, startknoten, relationskette):
//         aktuelle_knoten = [startknoten]
//         for rel in relationskette:
//             nächste_knoten = []
//             for knoten in aktuelle_knoten:
//                 for f in fakten:
//                     if f[0] == knoten and f[1] == rel:
//                         nächste_knoten.append(f[2])
//             aktuelle_knoten = nächste_knoten
//         return sorted(set(aktuelle_knoten))
#include "frame.hpp"
#include "scan.hpp"
#include "sets.hpp"
#include "subscript.hpp"

using frame::Ref;

namespace {

// True when f[0] == knoten is known to be false without running any code
// of the caller's: an exact tuple fact whose subject and the node are exact
// strs, or exact ints, that differ.  Such facts are not even referenced:
// wins "linkwalk 2000 str facts, 3 relations" about 1.7x and "linkwalk
// 2000 int facts, 3 relations" about 1.8x (instructions).
inline bool plainly_unequal_subject(PyObject* f, const frame::PlainKey& knoten) {
    return PyTuple_CheckExact(f) && PyTuple_GET_SIZE(f) >= 3 &&
           knoten.eq(PyTuple_GET_ITEM(f, 0)) == 0;
}

// if f[0] == knoten and f[1] == rel: nächste_knoten.append(f[2])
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

// for f in fakten: ...
int expand(PyObject* fakten, PyObject* knoten, PyObject* rel, PyObject* out) {
    const frame::PlainKey key(knoten);
    if (PyList_CheckExact(fakten)) {
        // The list is read by index against its current length, as its
        // iterator reads it.
        frame::Pending check;
        Ref keep = Ref::borrow(fakten);
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(fakten); ++i) {
            PyObject* f = PyList_GET_ITEM(fakten, i);
            if (!plainly_unequal_subject(f, key)) {
                Ref fact = Ref::borrow(f);
                if (test_fact(fact.get(), knoten, rel, out) < 0) return -1;
            }
            if (check() < 0) return -1;
        }
        return 0;
    }
    return frame::for_each(fakten, [&](PyObject* f) -> int {
        if (plainly_unequal_subject(f, key)) return 0;
        return test_fact(f, knoten, rel, out);
    });
}

// A node that set() and sorted() take as it is when it stands alone: an
// exact int or a ready exact str, whose hash runs no code and cannot fail.
inline bool plain_node(PyObject* o) {
    return PyLong_CheckExact(o) || (PyUnicode_CheckExact(o) && frame::str_ready(o));
}

PyObject* linkwalk(frame::Function*, PyObject* const* args) {
    PyObject* fakten = args[0];
    PyObject* startknoten = args[1];
    PyObject* relationskette = args[2];

    // aktuelle_knoten = [startknoten]
    // Made with the room of a sorted list of one, as it may become the result.
    Ref aktuelle_knoten = Ref::steal(frame::list_of_length(1));
    if (!aktuelle_knoten) return nullptr;
    PyList_SET_ITEM(aktuelle_knoten.get(), 0, Py_NewRef(startknoten));
    bool first_frontier = true;

    // for rel in relationskette:
    frame::Pending check;
    int r = frame::for_each(relationskette, [&](PyObject* rel) -> int {
        // nächste_knoten = []
        Ref naechste_knoten = Ref::steal(PyList_New(0));
        if (!naechste_knoten) return -1;
        // for knoten in aktuelle_knoten: (our own list, read by index)
        PyObject* frontier = aktuelle_knoten.get();
        for (Py_ssize_t k = 0; k < PyList_GET_SIZE(frontier); ++k) {
            Ref knoten = Ref::borrow(PyList_GET_ITEM(frontier, k));
            if (expand(fakten, knoten.get(), rel, naechste_knoten.get()) < 0) return -1;
            if (check() < 0) return -1;
        }
        // aktuelle_knoten = nächste_knoten
        aktuelle_knoten = std::move(naechste_knoten);
        first_frontier = false;
        return 0;
    });
    if (r < 0) return nullptr;

    // return sorted(set(aktuelle_knoten))
    PyObject* frontier = aktuelle_knoten.get();
    if (PyList_GET_SIZE(frontier) == 0) return PyList_New(0);
    if (PyList_GET_SIZE(frontier) == 1 && plain_node(PyList_GET_ITEM(frontier, 0))) {
        // One node needs neither the set nor a comparison: "linkwalk empty
        // chain" about 3x (3,170 to 1,220 instructions a call).
        if (first_frontier) return aktuelle_knoten.release();
        PyObject* result = frame::list_of_length(1);
        if (result) PyList_SET_ITEM(result, 0, Py_NewRef(PyList_GET_ITEM(frontier, 0)));
        return result;
    }
    Ref distinct = Ref::steal(PySet_New(frontier));
    if (!distinct) return nullptr;
    Ref result = Ref::steal(frame::set_list(distinct.get()));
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
