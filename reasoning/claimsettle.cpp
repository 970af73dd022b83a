// claimsettle(eintraege): among the entries of the highest rank, the value
// supported by the most entries, with its support and the number of entries.
#include "frame.hpp"
#include "mapping.hpp"
#include "subscript.hpp"

using frame::Ref;

namespace {

// Item I of an entry that is an exact tuple or list long enough: read with
// no code of the caller's run.  NULL when the entry is anything else.
template <Py_ssize_t I>
inline PyObject* plain_item(PyObject* entry) {
    if (PyTuple_CheckExact(entry)) return I < PyTuple_GET_SIZE(entry) ? PyTuple_GET_ITEM(entry, I) : nullptr;
    if (PyList_CheckExact(entry)) return I < PyList_GET_SIZE(entry) ? PyList_GET_ITEM(entry, I) : nullptr;
    return nullptr;
}

// entry[I] as a new reference.  An entry read by plain_item needs no
// reference of its own: it is held by its container for the whole read.
template <Py_ssize_t I>
inline PyObject* item_of(PyObject* entry) {
    if (PyObject* item = plain_item<I>(entry)) return Py_NewRef(item);
    Ref keep = Ref::borrow(entry);
    return frame::getitem_int(entry, I);
}

// `entry[I] for entry in <iterator>`: one item of each entry, read only
// when the consumer asks for it.  The iterator over an exact list or tuple
// is never seen by anyone but this generator, so it is kept as the
// sequence and a position, read as the sequence's own iterator reads it:
// against the current size, letting go of the sequence at the end.
template <Py_ssize_t I, bool List>
class ItemOfSequence final : public frame::GenBody {
public:
    explicit ItemOfSequence(Ref source) : source_(std::move(source)) {}

    PyObject* next() override {
        PyObject* s = source_.get();
        if (!s) return nullptr;
        Py_ssize_t size = List ? PyList_GET_SIZE(s) : PyTuple_GET_SIZE(s);
        if (pos_ >= size) {
            source_.reset();
            return nullptr;
        }
        PyObject* entry = List ? PyList_GET_ITEM(s, pos_) : PyTuple_GET_ITEM(s, pos_);
        ++pos_;
        return item_of<I>(entry);
    }

    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(source_.get());
        return 0;
    }

private:
    Ref source_;  // the exact list or tuple, NULL once done
    Py_ssize_t pos_ = 0;
};

template <Py_ssize_t I>
class ItemOfIterator final : public frame::GenBody {
public:
    explicit ItemOfIterator(Ref it) : it_(std::move(it)) {}

    PyObject* next() override {
        Ref entry = Ref::steal(frame::iter_next(it_.get()));
        if (!entry) return nullptr;
        return frame::getitem_int(entry.get(), I);
    }

    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(it_.get());
        return 0;
    }

private:
    Ref it_;
};

enum Nested { kValues, kRanks, kKey };

// The generator expression `nested` over a fresh iterator of `eintraege`.
template <Py_ssize_t I>
PyObject* item_generator(frame::Function* self, Nested nested, PyObject* eintraege) {
    std::unique_ptr<frame::GenBody> body;
    if (PyList_CheckExact(eintraege)) {
        body = std::make_unique<ItemOfSequence<I, true>>(Ref::borrow(eintraege));
    } else if (PyTuple_CheckExact(eintraege)) {
        body = std::make_unique<ItemOfSequence<I, false>>(Ref::borrow(eintraege));
    } else {
        Ref it = Ref::steal(PyObject_GetIter(eintraege));
        if (!it) return nullptr;
        body = std::make_unique<ItemOfIterator<I>>(std::move(it));
    }
    return frame::make_generator(self->nested(nested), std::move(body));
}

// `entry[1] == hoechster_rang`, appending the entry to `top` when it
// holds, for an entry whose test may run code of the caller's: the entry is
// held until it is appended.
[[gnu::noinline]] int keep_if_top(PyObject* entry, PyObject* hoechster_rang, PyObject* top) {
    Ref keep = Ref::borrow(entry);
    Ref rang = Ref::steal(frame::getitem_int(entry, 1));
    if (!rang) return -1;
    int same = frame::eq(rang.get(), hoechster_rang);
    if (same <= 0) return same;
    return PyList_Append(top, entry);
}

// [entry for entry in eintraege if entry[1] == hoechster_rang]
PyObject* top_entries(PyObject* eintraege, PyObject* hoechster_rang) {
    Ref top = Ref::steal(PyList_New(0));
    if (!top) return nullptr;
    if (!PyList_CheckExact(eintraege) && !PyTuple_CheckExact(eintraege)) {
        int r = frame::for_each(eintraege, [&](PyObject* entry) -> int {
            return keep_if_top(entry, hoechster_rang, top.get()) < 0 ? -1 : 0;
        });
        if (r < 0) return nullptr;
        return top.release();
    }
    // An exact list or tuple is walked by position against its current
    // size, as its iterator walks it.  An entry whose item 1 is read and
    // compared with no code of the caller's run needs no reference of its
    // own; the others go the general way.
    const bool list = PyList_CheckExact(eintraege);
    Ref keep = Ref::borrow(eintraege);
    frame::Pending check;
    for (Py_ssize_t i = 0; i < Py_SIZE(eintraege); ++i) {
        PyObject* entry = list ? PyList_GET_ITEM(eintraege, i) : PyTuple_GET_ITEM(eintraege, i);
        PyObject* rang = plain_item<1>(entry);
        int same = rang ? frame::plain_eq(rang, hoechster_rang) : -1;
        if (same > 0) {
            if (PyList_Append(top.get(), entry) < 0) return nullptr;
        } else if (same < 0) {
            if (keep_if_top(entry, hoechster_rang, top.get()) < 0) return nullptr;
        }
        if (check() < 0) return nullptr;
    }
    return top.release();
}

// lambda x: wert_counter[x[0]]
PyObject* count_key(frame::Function* self, PyObject* const* args) {
    Ref value = Ref::steal(frame::getitem_int(args[0], 0));
    if (!value) return nullptr;
    Ref wert_counter = Ref::steal(self->free(0));
    if (!wert_counter) return nullptr;
    return frame::subscript(wert_counter.get(), value.get());
}

enum Constant { kKeyNames, kMax, kCounter, kCounterFromList };

PyObject* claimsettle(frame::Function* self, PyObject* const* args) {
    PyObject* eintraege = args[0];

    Ref Counter = Ref::steal(frame::import_attr(self->globals, "collections",
                                                self->constant(kCounter),
                                                self->constant(kCounterFromList)));
    if (!Counter) return nullptr;

    Ref values = Ref::steal(item_generator<0>(self, kValues, eintraege));
    if (!values) return nullptr;
    frame::Cell wert_counter("wert_counter");
    {
        Ref counted = Ref::steal(PyObject_CallOneArg(Counter.get(), values.get()));
        if (!counted || wert_counter.set(counted.get()) < 0) return nullptr;
    }
    values.reset();

    Ref max = Ref::steal(frame::builtin(self->constant(kMax)));
    if (!max) return nullptr;
    Ref ranks = Ref::steal(item_generator<1>(self, kRanks, eintraege));
    if (!ranks) return nullptr;
    Ref hoechster_rang = Ref::steal(PyObject_CallOneArg(max.get(), ranks.get()));
    if (!hoechster_rang) return nullptr;
    ranks.reset();

    Ref hoechste_rang_eintraege = Ref::steal(top_entries(eintraege, hoechster_rang.get()));
    if (!hoechste_rang_eintraege) return nullptr;

    max = Ref::steal(frame::builtin(self->constant(kMax)));
    if (!max) return nullptr;
    Ref key = Ref::steal(frame::make_function(self, self->nested(kKey), {&wert_counter}));
    if (!key) return nullptr;
    PyObject* call_args[] = {hoechste_rang_eintraege.get(), key.get()};
    Ref gewinner = Ref::steal(
        PyObject_Vectorcall(max.get(), call_args, 1, self->constant(kKeyNames)));
    if (!gewinner) return nullptr;
    Ref gewinner_wert = Ref::steal(frame::getitem_int(gewinner.get(), 0));
    if (!gewinner_wert) return nullptr;

    // stuetzen = wert_counter[gewinner_wert], read through the cell.
    Ref counter_now = Ref::steal(wert_counter.get());
    if (!counter_now) return nullptr;
    Ref stuetzen = Ref::steal(PyObject_GetItem(counter_now.get(), gewinner_wert.get()));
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

// The keyword names of the call max(..., key=...), the builtin's name, and
// the imported name with its from-list.
PyObject* claimsettle_consts() {
    return Py_BuildValue("((N)NN(N))", PyUnicode_InternFromString("key"),
                         PyUnicode_InternFromString("max"), PyUnicode_InternFromString("Counter"),
                         PyUnicode_InternFromString("Counter"));
}

const frame::Spec values_spec{.name = "<genexpr>", .params = {".0"}};
const frame::Spec ranks_spec{.name = "<genexpr>", .params = {".0"}};
const frame::Spec key_spec{
    .name = "<lambda>", .params = {"x"}, .body = count_key,
    .freevars = {"wert_counter"}};

const frame::Spec claimsettle_spec{
    .name = "claimsettle",
    .params = {"eintraege"},
    .body = claimsettle,
    .consts = claimsettle_consts,
    .nested = {&values_spec, &ranks_spec, &key_spec},
};

}  // namespace

FRAME_MODULE(claimsettle, frame::def(claimsettle_spec))
