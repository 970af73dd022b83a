// claimsettle(eintraege): among the entries of the highest rank, the value
// supported by the most entries, with its support and the number of entries.
#include "frame.hpp"
#include "subscript.hpp"

using frame::Ref;

namespace {

// `entry[i] for entry in <iterator>`: one item of each entry, read only
// when the consumer asks for it.  The iterator over an exact list or tuple
// is never seen by anyone but this generator, so it is kept as the
// sequence and a position, read as the sequence's own iterator reads it.
class ItemOfEach final : public frame::GenBody {
public:
    ItemOfEach(Ref source, Py_ssize_t index) : source_(std::move(source)), index_(index) {
        PyObject* s = source_.get();
        by_position_ = PyList_CheckExact(s) || PyTuple_CheckExact(s);
    }

    PyObject* next() override {
        Ref entry;
        PyObject* s = source_.get();
        if (by_position_) {
            if (!s) return nullptr;
            Py_ssize_t size = PyList_CheckExact(s) ? PyList_GET_SIZE(s) : PyTuple_GET_SIZE(s);
            if (pos_ >= size) {
                source_.reset();
                return nullptr;
            }
            entry = Ref::borrow(PyList_CheckExact(s) ? PyList_GET_ITEM(s, pos_)
                                                     : PyTuple_GET_ITEM(s, pos_));
            ++pos_;
        } else {
            entry = Ref::steal(Py_TYPE(s)->tp_iternext(s));
            if (!entry) {
                if (PyErr_Occurred()) {
                    if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return nullptr;
                    PyErr_Clear();
                }
                return nullptr;
            }
        }
        return frame::getitem_int(entry.get(), index_);
    }

    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(source_.get());
        return 0;
    }

private:
    Ref source_;  // the iterator, or the exact list or tuple
    Py_ssize_t index_;
    Py_ssize_t pos_ = 0;
    bool by_position_;
};

enum Nested { kValues, kRanks, kKey };

// The generator expression `nested` over a fresh iterator of `eintraege`.
PyObject* item_generator(frame::Function* self, Nested nested, PyObject* eintraege,
                         Py_ssize_t index) {
    Ref source = PyList_CheckExact(eintraege) || PyTuple_CheckExact(eintraege)
                     ? Ref::borrow(eintraege)
                     : Ref::steal(PyObject_GetIter(eintraege));
    if (!source) return nullptr;
    return frame::make_generator(self->nested(nested),
                                 std::make_unique<ItemOfEach>(std::move(source), index));
}

// lambda x: wert_counter[x[0]]
PyObject* count_key(frame::Function* self, PyObject* const* args) {
    Ref value = Ref::steal(frame::getitem_int(args[0], 0));
    if (!value) return nullptr;
    Ref wert_counter = Ref::borrow(self->cell(0));
    if (!wert_counter) {
        PyErr_SetString(PyExc_NameError,
                        "cannot access free variable 'wert_counter' where it is not associated "
                        "with a value in enclosing scope");
        return nullptr;
    }
    return PyObject_GetItem(wert_counter.get(), value.get());
}

PyObject* claimsettle(frame::Function* self, PyObject* const* args) {
    PyObject* eintraege = args[0];

    Ref Counter = Ref::steal(frame::import_attr(self->globals, "collections", "Counter"));
    if (!Counter) return nullptr;

    Ref values = Ref::steal(item_generator(self, kValues, eintraege, 0));
    if (!values) return nullptr;
    Ref wert_counter = Ref::steal(PyObject_CallOneArg(Counter.get(), values.get()));
    if (!wert_counter) return nullptr;
    values.reset();

    Ref max = Ref::steal(frame::builtin("max"));
    if (!max) return nullptr;
    Ref ranks = Ref::steal(item_generator(self, kRanks, eintraege, 1));
    if (!ranks) return nullptr;
    Ref hoechster_rang = Ref::steal(PyObject_CallOneArg(max.get(), ranks.get()));
    if (!hoechster_rang) return nullptr;
    ranks.reset();

    Ref hoechste_rang_eintraege = Ref::steal(PyList_New(0));
    if (!hoechste_rang_eintraege) return nullptr;
    int r = frame::for_each(eintraege, [&](PyObject* entry) -> int {
        Ref rang = Ref::steal(frame::getitem_int(entry, 1));
        if (!rang) return -1;
        int top = frame::eq(rang.get(), hoechster_rang.get());
        if (top <= 0) return top;
        return PyList_Append(hoechste_rang_eintraege.get(), entry);
    });
    if (r < 0) return nullptr;

    max = Ref::steal(frame::builtin("max"));
    if (!max) return nullptr;
    Ref key = Ref::steal(frame::make_function(self, self->nested(kKey), {wert_counter.get()}));
    if (!key) return nullptr;
    PyObject* call_args[] = {hoechste_rang_eintraege.get(), key.get()};
    Ref gewinner = Ref::steal(PyObject_Vectorcall(max.get(), call_args, 1, self->constant(0)));
    if (!gewinner) return nullptr;
    Ref gewinner_wert = Ref::steal(frame::getitem_int(gewinner.get(), 0));
    if (!gewinner_wert) return nullptr;

    Ref stuetzen = Ref::steal(PyObject_GetItem(wert_counter.get(), gewinner_wert.get()));
    if (!stuetzen) return nullptr;

    Py_ssize_t n = PyObject_Size(eintraege);
    if (n < 0) return nullptr;
    Ref gesamt = Ref::steal(PyLong_FromSsize_t(n));
    if (!gesamt) return nullptr;

    PyObject* result = PyList_New(3);
    if (!result) return nullptr;
    PyList_SET_ITEM(result, 0, gewinner_wert.release());
    PyList_SET_ITEM(result, 1, stuetzen.release());
    PyList_SET_ITEM(result, 2, gesamt.release());
    return result;
}

// The keyword names of the call max(..., key=...).
PyObject* claimsettle_consts() { return Py_BuildValue("((N))", PyUnicode_InternFromString("key")); }

const frame::Spec values_spec{.name = "<genexpr>", .params = {".0"}};
const frame::Spec ranks_spec{.name = "<genexpr>", .params = {".0"}};
const frame::Spec key_spec{.name = "<lambda>", .params = {"x"}, .body = count_key};

const frame::Spec claimsettle_spec{
    .name = "claimsettle",
    .params = {"eintraege"},
    .body = claimsettle,
    .consts = claimsettle_consts,
    .nested = {&values_spec, &ranks_spec, &key_spec},
};

}  // namespace

FRAME_MODULE(claimsettle, frame::def(claimsettle_spec))
