// superlativ(liste, modus): the pair with the largest value in mode "max",
// with the smallest in every other mode.
//
//     def superlativ(liste, modus):
//         if not liste:
//             return None
//         max_min = max if modus == "max" else min
//         paar_mit_groesstem_wert = max_min(liste, key=lambda x: x[1])
//         return paar_mit_groesstem_wert
#include "constants.hpp"
#include "fastnum.hpp"
#include "frame.hpp"
#include "subscript.hpp"

using frame::Ref;

namespace {

enum Const { kMax, kMin, kKeyNames, kConstCount };

// lambda x: x[1]
PyObject* value_key(frame::Function*, PyObject* const* args) {
    return frame::getitem_int(args[0], 1);
}

// A value that the interpreter compares with its like running no code of
// the caller's: an exact int, an exact float or a ready exact str.
inline bool plain(PyObject* value) {
    return PyFloat_CheckExact(value) || PyLong_CheckExact(value) ||
           (PyUnicode_CheckExact(value) && frame::str_ready(value));
}

// Item 1 of a pair read without any code of the caller's, when it is
// plain: the pair an exact tuple or list of two items or more.  Borrowed;
// NULL for any other pair.
inline PyObject* plain_value(PyObject* pair) {
    PyObject* value;
    if (PyTuple_CheckExact(pair) && PyTuple_GET_SIZE(pair) >= 2)
        value = PyTuple_GET_ITEM(pair, 1);
    else if (PyList_CheckExact(pair) && PyList_GET_SIZE(pair) >= 2)
        value = PyList_GET_ITEM(pair, 1);
    else
        return nullptr;
    return plain(value) ? value : nullptr;
}

template <bool List>
inline PyObject* item(PyObject* seq, Py_ssize_t i) {
    return List ? PyList_GET_ITEM(seq, i) : PyTuple_GET_ITEM(seq, i);
}

template <bool List>
bool all_plain(PyObject* seq) {
    for (Py_ssize_t i = 0; i < Py_SIZE(seq); ++i)
        if (!plain_value(item<List>(seq, i))) return false;
    return true;
}

// The pair found so far and its value, owned: a pending-work check can run
// caller code that drops them from the list.
template <int Op>
class Best {
public:
    // `value Op best` as the builtin asks it, the later value on the left;
    // then the pair becomes the best when it holds.  0, or -1 with an
    // exception.
    int offer(PyObject* pair, PyObject* value) {
        double x;
        if (number_ && value && fastnum::exact_double(value, &x)) {
            if (Op == Py_GT ? x > number_value_ : x < number_value_) take(pair, value);
            return 0;
        }
        if (plain_ && value) {
            // Plain values of different kinds, or ints too long for a
            // double: the interpreter's compare, which runs no caller code.
            int better = PyObject_RichCompareBool(value, value_.get(), Op);
            if (better > 0) take(pair, value);
            return better < 0 ? -1 : 0;
        }
        return offer_held(pair, value);
    }

    void take(PyObject* pair, PyObject* value) {
        pair_ = Ref::borrow(pair);
        value_ = Ref::borrow(value);
        plain_ = plain(value);
        number_ = plain_ && fastnum::exact_double(value, &number_value_);
    }

    PyObject* release() { return pair_.release(); }

private:
    // A pair or a best value that is not plain, met only when caller code
    // ran in a pending-work check and changed the list: the pair read by its
    // own subscript and compared through the protocol, both held meanwhile.
    int offer_held(PyObject* pair, PyObject* plain_value) {
        Ref held_pair = Ref::borrow(pair);
        Ref value = Ref::steal(plain_value ? Py_NewRef(plain_value) : frame::getitem_int(pair, 1));
        if (!value) return -1;
        int better = PyObject_RichCompareBool(value.get(), value_.get(), Op);
        if (better > 0) take(pair, value.get());
        return better < 0 ? -1 : 0;
    }

    Ref pair_, value_;
    bool plain_ = false;   // value_ is an exact int, float or ready str
    bool number_ = false;  // ... and number_value_ is its value as a double
    double number_value_ = 0;
};

// max_min(liste, key=lambda x: x[1]) for the interpreter's own max (Op
// Py_GT) or min (Py_LT) over a non-empty exact list or tuple of plain pairs:
// the builtin's loop with the key's subscript and the comparisons done in
// place, the first of equal extremes kept.
// Wins "superlativ 100000 float pairs, max" about 3x in time over the
// builtin's call (24.4M to 4.0M instructions), "superlativ 3 pairs, max"
// about 5x (no key function is made).
template <int Op, bool List>
PyObject* extreme(PyObject* liste) {
    frame::Pending check;
    Best<Op> best;
    PyObject* first = item<List>(liste, 0);
    best.take(first, plain_value(first));
    if (check() < 0) return nullptr;
    for (Py_ssize_t i = 1; i < Py_SIZE(liste); ++i) {
        PyObject* pair = item<List>(liste, i);
        if (best.offer(pair, plain_value(pair)) < 0) return nullptr;
        if (check() < 0) return nullptr;
    }
    return best.release();
}

template <bool List>
PyObject* extreme(PyObject* liste, bool is_max) {
    return is_max ? extreme<Py_GT, List>(liste) : extreme<Py_LT, List>(liste);
}

PyObject* superlativ(frame::Function* self, PyObject* const* args) {
    PyObject* liste = args[0];
    PyObject* modus = args[1];

    // if not liste: return None
    int nonempty = frame::truth(liste);
    if (nonempty < 0) return nullptr;
    if (!nonempty) Py_RETURN_NONE;

    // max_min = max if modus == "max" else min
    int is_max = frame::eq(modus, self->constant(kMax));
    if (is_max < 0) return nullptr;
    PyObject* name = self->constant(is_max ? kMax : kMin);
    Ref max_min = Ref::steal(frame::builtin(name));
    if (!max_min) return nullptr;

    // paar_mit_groesstem_wert = max_min(liste, key=lambda x: x[1])
    if ((PyList_CheckExact(liste) || PyTuple_CheckExact(liste)) && Py_SIZE(liste) > 0 &&
        frame::is_original_builtin(max_min.get(), name)) {
        if (PyList_CheckExact(liste) ? all_plain<true>(liste) : all_plain<false>(liste))
            return PyList_CheckExact(liste) ? extreme<true>(liste, is_max) : extreme<false>(liste, is_max);
    }
    Ref key = Ref::steal(frame::make_function(self, self->nested(0)));
    if (!key) return nullptr;
    PyObject* call_args[] = {liste, key.get()};
    // return paar_mit_groesstem_wert
    return PyObject_Vectorcall(max_min.get(), call_args, 1, self->constant(kKeyNames));
}

PyObject* superlativ_consts() {
    return frame::constants<kConstCount>(frame::str("max"), frame::str("min"), frame::names({"key"}));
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
