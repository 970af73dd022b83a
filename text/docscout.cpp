// docscout(frage, dokumente, n=3): the first n rows [index, score, text] of
// all documents, best first, ranked against a question by TF-IDF cosine
// similarity.
//
// The module body imports math, re and Counter and defines the tokenizer
// _toks and docscout.  Every call builds the document frequencies, the idf
// table, and the nested functions vec (term vector, closing over idf) and
// cos (cosine of two term vectors, summing three generator expressions).
// The module globals re, math, Counter and _toks are read at each use.
#include "fastnum.hpp"
#include "frame.hpp"
#include "subscript.hpp"

#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

using frame::Ref;

namespace {

// ---------------------------------------------------------------------------
// Helpers

// A tuple of `items`, each a new reference that the tuple takes over; NULL
// (with every item released) when any of them is NULL.
PyObject* pack(std::initializer_list<PyObject*> items) {
    bool ok = true;
    for (PyObject* p : items) ok = ok && p;
    PyObject* t = ok ? PyTuple_New(static_cast<Py_ssize_t>(items.size())) : nullptr;
    if (!t) {
        for (PyObject* p : items) Py_XDECREF(p);
        return nullptr;
    }
    Py_ssize_t i = 0;
    for (PyObject* p : items) PyTuple_SET_ITEM(t, i++, p);
    return t;
}

PyObject* name(const char* s) { return PyUnicode_InternFromString(s); }

// a / b.  Two ints that doubles hold exactly divide as doubles: the quotient
// is the correctly rounded one either way.
PyObject* true_divide(PyObject* a, PyObject* b) {
    double x, y;
    if (fastnum::exact_int_double(a, &x) && fastnum::exact_int_double(b, &y) && y != 0.0)
        return PyFloat_FromDouble(x / y);
    if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b) && PyFloat_AS_DOUBLE(b) != 0.0)
        return PyFloat_FromDouble(PyFloat_AS_DOUBLE(a) / PyFloat_AS_DOUBLE(b));
    return PyNumber_TrueDivide(a, b);
}

// x + 1 for the int 1 in `one`, or x += 1 when `in_place`.
PyObject* add_one(PyObject* x, PyObject* one, bool in_place = true) {
    if (PyLong_CheckExact(x)) {
        int overflow = 0;
        long v = PyLong_AsLongAndOverflow(x, &overflow);
        if (!overflow && v < LONG_MAX) return PyLong_FromLong(v + 1);
    }
    return in_place ? PyNumber_InPlaceAdd(x, one) : PyNumber_Add(x, one);
}

// a + b.
PyObject* add(PyObject* a, PyObject* b) {
    if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b))
        return PyFloat_FromDouble(PyFloat_AS_DOUBLE(a) + PyFloat_AS_DOUBLE(b));
    return PyNumber_Add(a, b);
}

// a * b.
PyObject* multiply(PyObject* a, PyObject* b) {
    if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b))
        return PyFloat_FromDouble(PyFloat_AS_DOUBLE(a) * PyFloat_AS_DOUBLE(b));
    return PyNumber_Multiply(a, b);
}

// What the builtin sum does with no start, from the partial sum `partial`
// on: the items of `it` added from left to right, the partial sum as the
// left operand.  A run of exact floats is added as doubles, as float
// addition would.
PyObject* sum_rest(PyObject* it, Ref partial) {
    if (!partial) return nullptr;
    double acc = 0.0;
    bool in_double = false;
    for (;;) {
        Ref item = Ref::steal(frame::iter_next(it));
        if (!item) {
            if (PyErr_Occurred()) return nullptr;
            break;
        }
        if (PyFloat_CheckExact(item.get())) {
            double x = PyFloat_AS_DOUBLE(item.get());
            if (in_double) {
                acc += x;
                continue;
            }
            if (PyFloat_CheckExact(partial.get())) {
                acc = PyFloat_AS_DOUBLE(partial.get()) + x;
                in_double = true;
                partial.reset();
                continue;
            }
            if (PyLong_CheckExact(partial.get())) {
                // int + float is float addition of the int's value.
                double p = PyLong_AsDouble(partial.get());
                if (p == -1.0 && PyErr_Occurred()) return nullptr;
                acc = p + x;
                in_double = true;
                partial.reset();
                continue;
            }
        } else if (in_double) {
            partial = Ref::steal(PyFloat_FromDouble(acc));
            if (!partial) return nullptr;
            in_double = false;
        }
        partial = Ref::steal(PyNumber_Add(partial.get(), item.get()));
        if (!partial) return nullptr;
    }
    if (in_double) return PyFloat_FromDouble(acc);
    return partial.release();
}

// The builtin round(number, ndigits): the __round__ of number's type.
PyObject* round_to(PyObject* number, PyObject* ndigits, PyObject* round_name) {
    // A float zero rounds to itself, sign included, at any number of digits.
    if (PyFloat_CheckExact(number) && PyFloat_AS_DOUBLE(number) == 0.0 && PyLong_CheckExact(ndigits))
        return PyFloat_FromDouble(PyFloat_AS_DOUBLE(number));
    PyTypeObject* tp = Py_TYPE(number);
    if (!tp->tp_dict && PyType_Ready(tp) < 0) return nullptr;
    Ref meth = Ref::borrow(_PyType_Lookup(tp, round_name));
    if (!meth) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError, "type %.100s doesn't define __round__ method",
                         tp->tp_name);
        return nullptr;
    }
    if (Py_TYPE(meth.get()) == &PyMethodDescr_Type) {
        // A method of a built-in type, called with the number as self, as
        // the bound method would.
        PyObject* args[] = {number, ndigits};
        return PyObject_Vectorcall(meth.get(), args, 2, nullptr);
    }
    descrgetfunc get = Py_TYPE(meth.get())->tp_descr_get;
    Ref bound = get ? Ref::steal(get(meth.get(), number, reinterpret_cast<PyObject*>(tp))) : meth;
    if (!bound) return nullptr;
    return PyObject_CallOneArg(bound.get(), ndigits);
}

// Whether instances of a type are subscripted as dict itself does it: the
// type is dict, or resolves __getitem__ (or __setitem__) to dict's own, which
// is what its slot then calls.  An answer is kept while the type's version
// tag stands; any change to the type or its bases clears the tag.
class DictAccess {
public:
    DictAccess(PyObject* getitem_name, PyObject* setitem_name)
        : get_{getitem_name}, set_{setitem_name} {}

    bool reads(PyTypeObject* tp) { return get_.holds(tp); }
    bool stores(PyTypeObject* tp) { return set_.holds(tp); }

private:
    struct Answer {
        PyObject* method;
        PyTypeObject* tp = nullptr;
        unsigned int tag = 0;
        bool yes = false;

        bool holds(PyTypeObject* t) {
            if (t == &PyDict_Type) return true;
            const bool tagged = PyType_HasFeature(t, Py_TPFLAGS_VALID_VERSION_TAG);
            if (t == tp && tag != 0 && tagged && t->tp_version_tag == tag) return yes;
            yes = false;
            if (PyType_IsSubtype(t, &PyDict_Type)) {
                PyObject* own = _PyType_Lookup(t, method);
                yes = own && own == _PyType_Lookup(&PyDict_Type, method);
            }
            tp = t;
            tag = PyType_HasFeature(t, Py_TPFLAGS_VALID_VERSION_TAG) ? t->tp_version_tag : 0;
            return yes;
        }
    };
    Answer get_, set_;
};

// d[key] for an exact str key.  A key that is present in a dict read as
// dict reads is taken directly (the same look-up); everything else takes
// the full subscript, so a missing key reaches __missing__ or raises
// KeyError as usual.
PyObject* get_term(DictAccess& access, PyObject* d, PyObject* key) {
    if (PyUnicode_CheckExact(key) && access.reads(Py_TYPE(d))) {
        PyObject* v = PyDict_GetItemWithError(d, key);
        if (v) return Py_NewRef(v);
        if (PyErr_Occurred()) return nullptr;
    }
    return PyObject_GetItem(d, key);
}

// d[key] = value, likewise.
int set_term(DictAccess& access, PyObject* d, PyObject* key, PyObject* value) {
    if (PyUnicode_CheckExact(key) && access.stores(Py_TYPE(d))) return PyDict_SetItem(d, key, value);
    return PyObject_SetItem(d, key, value);
}

// The hash of an exact str (which cannot fail).
inline Py_hash_t str_hash(PyObject* s) {
    const Py_hash_t h = reinterpret_cast<PyASCIIObject*>(s)->hash;
    return h != -1 ? h : PyObject_Hash(s);
}

// The terms of one call's documents.  Every distinct term (by str equality)
// gets an id, kept with the first object seen for it, its hash and, once the
// idf table is built, the table's value for it (borrowed from the table,
// valid while the table is unchanged).  Each document keeps its distinct
// terms in first-occurrence order: its own objects, held, with their ids.
// Only exact str are taken in, so no code of the caller's runs while terms
// are collected or looked up.
class TermTable {
public:
    struct Entry {
        PyObject* term;  // held
        Py_hash_t hash;
        Py_ssize_t last_doc;
        PyObject* weight;
        long count;  // see Frequencies; -1 while unknown
        bool dirty;
    };
    struct Terms {
        PyObject* const* objects;
        const int32_t* ids;
        size_t count;
    };

    TermTable() = default;
    TermTable(const TermTable&) = delete;
    TermTable& operator=(const TermTable&) = delete;
    ~TermTable() {
        for (PyObject* w : objects_) Py_DECREF(w);
        for (Entry& e : entries_) Py_DECREF(e.term);
    }

    // Takes in the distinct terms of document `doc` (documents come in
    // order, each once), an exact list, or returns false, listing no terms
    // for it, when the list holds anything but exact str.
    bool collect(PyObject* list, Py_ssize_t doc) {
        while (static_cast<Py_ssize_t>(starts_.size()) < doc + 1) starts_.push_back(objects_.size());
        const size_t begin = objects_.size();
        const Py_ssize_t n = PyList_GET_SIZE(list);
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* w = PyList_GET_ITEM(list, i);
            if (!PyUnicode_CheckExact(w) || entries_.size() >= INT32_MAX) {
                // Stamps already set for this document are never read again.
                for (size_t k = begin; k < objects_.size(); ++k) Py_DECREF(objects_[k]);
                objects_.resize(begin);
                ids_.resize(begin);
                return false;
            }
            const int32_t id = find_or_add(w, str_hash(w));
            Entry& e = entries_[static_cast<size_t>(id)];
            if (e.last_doc == doc) continue;
            e.last_doc = doc;
            objects_.push_back(Py_NewRef(w));
            ids_.push_back(id);
        }
        return true;
    }

    // The distinct terms of document `doc`, none when it was not taken in.
    Terms terms(Py_ssize_t doc) const {
        const size_t i = static_cast<size_t>(doc);
        if (i >= starts_.size()) return {nullptr, nullptr, 0};
        const size_t begin = starts_[i];
        const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : objects_.size();
        return {objects_.data() + begin, ids_.data() + begin, end - begin};
    }

    Entry& entry(Py_ssize_t id) { return entries_[static_cast<size_t>(id)]; }
    const Entry& entry(Py_ssize_t id) const { return entries_[static_cast<size_t>(id)]; }

    // The id of an exact str, or -1 when no equal term was taken in.
    Py_ssize_t find(PyObject* w) const {
        if (slots_.empty()) return -1;
        const Py_hash_t h = str_hash(w);
        const size_t mask = slots_.size() - 1;
        for (size_t j = static_cast<size_t>(h) & mask;; j = (j + 1) & mask) {
            const int32_t s = slots_[j];
            if (s < 0) return -1;
            const Entry& e = entries_[static_cast<size_t>(s)];
            if (e.hash == h && frame::detail::exact_str_equal(e.term, w)) return s;
        }
    }

private:
    int32_t find_or_add(PyObject* w, Py_hash_t h) {
        if ((entries_.size() + 1) * 2 > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t j = static_cast<size_t>(h) & mask;; j = (j + 1) & mask) {
            const int32_t s = slots_[j];
            if (s < 0) {
                slots_[j] = static_cast<int32_t>(entries_.size());
                entries_.push_back({Py_NewRef(w), h, -1, nullptr, -1, false});
                return slots_[j];
            }
            const Entry& e = entries_[static_cast<size_t>(s)];
            if (e.hash == h && frame::detail::exact_str_equal(e.term, w)) return s;
        }
    }

    void grow() {
        const size_t size = slots_.empty() ? 256 : slots_.size() * 2;
        slots_.assign(size, -1);
        const size_t mask = size - 1;
        for (size_t k = 0; k < entries_.size(); ++k) {
            size_t j = static_cast<size_t>(entries_[k].hash) & mask;
            while (slots_[j] >= 0) j = (j + 1) & mask;
            slots_[j] = static_cast<int32_t>(k);
        }
    }

    std::vector<Entry> entries_;
    std::vector<int32_t> slots_;
    // The documents' distinct terms, one run per document from its start.
    std::vector<PyObject*> objects_;
    std::vector<int32_t> ids_;
    std::vector<size_t> starts_;
};

// df[w] += 1 for every term w of every document, as docscout counts.
//
// While df is read and stored as a plain dict, was empty when the call made
// it and has been changed by no one else since, its keys are all exact str
// and looking one up runs no code of the caller's.  Then the counts of the
// terms it holds are kept in the term table and written to df before
// anything that can run such code (a missing key's __missing__, pending
// interpreter work) and at the end, so that whenever code of the caller's
// could look, df holds what one increment after another would have left.
// A change to df by anyone else ends this, as does a document that is not a
// list of str.
class Frequencies {
public:
    Frequencies(PyObject* df, PyObject* one, DictAccess& access, TermTable& table)
        : df_(df), one_(one), access_(access), table_(table) {
        batching_ = as_dict() && PyDict_GET_SIZE(df) == 0;
        if (batching_) expected_ = version();
    }

    // df[w] += 1 by subscript.
    int count(PyObject* w) {
        Ref seen = Ref::steal(get_term(access_, df_, w));
        if (!seen) return -1;
        Ref more = Ref::steal(add_one(seen.get(), one_));
        if (!more || set_term(access_, df_, w, more.get()) < 0) return -1;
        return 0;
    }

    // The same for the term `id` of the table, `w` the document's own object.
    int count(PyObject* w, Py_ssize_t id) {
        TermTable::Entry& e = table_.entry(id);
        if (batching_) {
            if (e.count < 0) {
                // Only str keys, so the look-up runs nothing of the caller's.
                PyObject* seen = _PyDict_GetItem_KnownHash(df_, e.term, e.hash);
                if (!seen && PyErr_Occurred()) return -1;
                if (seen) e.count = small_count(seen);
            }
            if (e.count >= 0 && e.count < LONG_MAX) {
                ++e.count;
                if (!e.dirty) {
                    e.dirty = true;
                    dirty_.push_back(id);
                }
                return 0;
            }
            // A missing key, whose __missing__ runs, or a count of another
            // kind: df is brought up to date first.
            if (flush() < 0) return -1;
            Ref seen = Ref::steal(get_term(access_, df_, w));
            if (!seen) return -1;
            Ref more = Ref::steal(add_one(seen.get(), one_));
            if (!more) return -1;
            watch();
            if (set_term(access_, df_, w, more.get()) < 0) return -1;
            if (batching_) {
                expected_ = version();
                table_.entry(id).count = small_count(more.get());
            }
            return 0;
        }
        if (as_dict()) {
            // The key as the table has it and its hash known: the look-up
            // finds the key by identity.
            PyObject* seen = _PyDict_GetItem_KnownHash(df_, e.term, e.hash);
            if (!seen && PyErr_Occurred()) return -1;
            const long v = seen ? small_count(seen) : -1;
            if (v >= 0 && v < LONG_MAX) {
                // The key is there and stays, so any equal key stores the same.
                Ref more = Ref::steal(PyLong_FromLong(v + 1));
                if (!more) return -1;
                return _PyDict_SetItem_KnownHash(df_, e.term, more.get(), e.hash);
            }
        }
        return count(w);
    }

    // The check for pending interpreter work, df brought up to date first.
    int check() {
        if (__builtin_expect(::frame_eval_breaker() == 0, 1)) return 0;
        if (flush() < 0) return -1;
        const int r = ::frame_handle_pending();
        watch();
        return r;
    }

    // Before terms that are not taken from the table.
    int stop_batching() {
        if (flush() < 0) return -1;
        batching_ = false;
        return 0;
    }

    // Writes the counts kept here to df.
    int flush() {
        for (Py_ssize_t id : dirty_) {
            TermTable::Entry& e = table_.entry(id);
            e.dirty = false;
            Ref v = Ref::steal(PyLong_FromLong(e.count));
            if (!v || _PyDict_SetItem_KnownHash(df_, e.term, v.get(), e.hash) < 0) return -1;
        }
        if (!dirty_.empty()) {
            dirty_.clear();
            expected_ = version();
        }
        return 0;
    }

private:
    bool as_dict() { return access_.reads(Py_TYPE(df_)) && access_.stores(Py_TYPE(df_)); }
    uint64_t version() const { return reinterpret_cast<PyDictObject*>(df_)->ma_version_tag; }

    // After code of the caller's may have run: anyone else's change to df
    // ends the batching.
    void watch() {
        if (batching_ && (!as_dict() || version() != expected_)) batching_ = false;
    }

    // An exact int from 0 to LONG_MAX as a long, else -1.
    static long small_count(PyObject* v) {
        if (!PyLong_CheckExact(v)) return -1;
        int overflow = 0;
        const long n = PyLong_AsLongAndOverflow(v, &overflow);
        return overflow || n < 0 ? -1 : n;
    }

    PyObject* df_;
    PyObject* one_;
    DictAccess& access_;
    TermTable& table_;
    bool batching_ = false;
    uint64_t expected_ = 0;
    std::vector<Py_ssize_t> dirty_;
};

// ---------------------------------------------------------------------------
// _toks(s)

enum TokConst { T_RE, T_FINDALL, T_LOWER, T_PATTERN, T_EMPTY };

PyObject* toks_consts() {
    return pack({name("re"), name("findall"), name("lower"),
                 PyUnicode_FromString("[a-zA-Z\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc\u00df0-9]+"),
                 PyUnicode_FromString("")});
}

PyObject* toks(frame::Function* self, PyObject* const* args) {
    PyObject* s = args[0];
    Ref re = Ref::steal(frame::global(self, self->constant(T_RE)));
    if (!re) return nullptr;
    Ref findall = Ref::steal(PyObject_GetAttr(re.get(), self->constant(T_FINDALL)));
    if (!findall) return nullptr;
    int t = frame::truth(s);
    if (t < 0) return nullptr;
    PyObject* text = t ? s : self->constant(T_EMPTY);
    Ref lowered = Ref::steal(PyObject_VectorcallMethod(
        self->constant(T_LOWER), &text, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!lowered) return nullptr;
    PyObject* call[] = {self->constant(T_PATTERN), lowered.get()};
    return PyObject_Vectorcall(findall.get(), call, 2, nullptr);
}

const frame::Spec toks_spec{
    .name = "_toks",
    .params = {"s"},
    .body = toks,
    .consts = toks_consts,
};

// The items or the values of a mapping, in its order, as the iterator of
// mapping.items() or mapping.values() gives them.  A dict whose method of
// that name is dict's own (looked up as a method call looks it up) is walked
// in place, with the dict iterator's checks against changes while it runs.
class Walk {
public:
    int open(PyObject* mapping, PyObject* method, bool items) {
        items_ = items;
        if (PyDict_CheckExact(mapping)) return walk_in_place(mapping);
        PyObject* found = nullptr;
        int unbound = _PyObject_GetMethod(mapping, method, &found);
        Ref m = Ref::steal(found);
        if (!m) return -1;
        Ref view;
        if (unbound) {
            if (PyDict_Check(mapping) && m.get() == _PyType_Lookup(&PyDict_Type, method))
                return walk_in_place(mapping);
            view = Ref::steal(PyObject_CallOneArg(m.get(), mapping));
        } else {
            view = Ref::steal(PyObject_CallNoArgs(m.get()));
        }
        if (!view) return -1;
        it_ = Ref::steal(PyObject_GetIter(view.get()));
        return it_ ? 0 : -1;
    }

    // 1 with the next value (and, for items, its key), 0 at the end, -1 on
    // error.
    int next(Ref* key, Ref* value) {
        if (dict_) {
            PyObject* d = dict_.get();
            if (used_ < 0) return 0;
            if (PyDict_GET_SIZE(d) != used_) {
                PyErr_SetString(PyExc_RuntimeError, "dictionary changed size during iteration");
                used_ = -1;
                return -1;
            }
            PyObject *k, *v;
            if (!PyDict_Next(d, &pos_, &k, &v)) {
                used_ = -1;
                return 0;
            }
            if (left_ == 0) {
                PyErr_SetString(PyExc_RuntimeError, "dictionary keys changed during iteration");
                used_ = -1;
                return -1;
            }
            --left_;
            if (items_) *key = Ref::borrow(k);
            *value = Ref::borrow(v);
            return 1;
        }
        Ref item = Ref::steal(PyIter_Next(it_.get()));
        if (!item) return PyErr_Occurred() ? -1 : 0;
        if (!items_) {
            *value = std::move(item);
            return 1;
        }
        Ref kv[2];
        if (frame::unpack(item.get(), 2, kv) < 0) return -1;
        *key = std::move(kv[0]);
        *value = std::move(kv[1]);
        return 1;
    }

    // For a dict walked in place that nothing has changed: the next key and
    // value (borrowed) without taking them, 1, or 0 at the end; -1 (with no
    // exception) when next() must decide.
    int peek(PyObject** key, PyObject** value, Py_ssize_t* after) const {
        if (!dict_ || used_ < 0 || PyDict_GET_SIZE(dict_.get()) != used_) return -1;
        Py_ssize_t pos = pos_;
        if (!PyDict_Next(dict_.get(), &pos, key, value)) return 0;
        if (left_ == 0) return -1;
        *after = pos;
        return 1;
    }
    // Takes the item that peek() gave.
    void take(Py_ssize_t after) {
        pos_ = after;
        --left_;
    }

    int traverse(visitproc visit, void* arg) {
        Py_VISIT(dict_.get());
        Py_VISIT(it_.get());
        return 0;
    }

private:
    int walk_in_place(PyObject* d) {
        dict_ = Ref::borrow(d);
        used_ = left_ = PyDict_GET_SIZE(d);
        return 0;
    }

    Ref dict_, it_;
    Py_ssize_t pos_ = 0, used_ = 0, left_ = 0;
    bool items_ = false;
};

// ---------------------------------------------------------------------------
// vec(toks): the term vector of a token list, weighted by the idf table in
// the closure.

enum VecConst { V_COUNTER, V_ITEMS };

PyObject* vec_consts() { return pack({name("Counter"), name("items")}); }

// The idf table as docscout built it, answered from the term table: a term
// it holds has its entry's value, any other term is not in it.  This holds
// while vec's cell still holds that table and the table is unchanged since
// every one of its keys, all exact str, was given to its term's entry.  The
// terms of the document at hand, in the order its counts list them, are
// known by identity.
struct Hints {
    PyObject* idf;
    uint64_t version;
    const TermTable* table;
    TermTable::Terms doc;

    bool hold(const frame::Function* vec_fn) const {
        PyObject* cell = vec_fn->peek_cell(0);
        return cell == idf && reinterpret_cast<PyDictObject*>(cell)->ma_version_tag == version;
    }
    // idf[w] for the exact str w at position k of the counts, borrowed, or
    // NULL when `w in idf` is false.
    PyObject* weight(size_t k, PyObject* w) const {
        Py_ssize_t id = k < doc.count && doc.objects[k] == w ? doc.ids[k] : table->find(w);
        return id < 0 ? nullptr : table->entry(id).weight;
    }
};

// vec(toks).  When `str_version` is given, it receives the version of the
// new vector if all its keys are exact str, else 0.
PyObject* term_vector(frame::Function* self, PyObject* toks, const Hints* hints,
                      uint64_t* str_version = nullptr) {
    if (str_version) *str_version = 0;
    int t = frame::truth(toks);
    if (t < 0) return nullptr;
    if (!t) return PyDict_New();

    Ref counter = Ref::steal(frame::global(self, self->constant(V_COUNTER)));
    if (!counter) return nullptr;
    Ref tf = Ref::steal(PyObject_CallOneArg(counter.get(), toks));
    if (!tf) return nullptr;
    Py_ssize_t size = PyObject_Size(toks);
    if (size < 0) return nullptr;
    Ref ln = Ref::steal(PyLong_FromSsize_t(size));
    if (!ln) return nullptr;
    double d_ln;
    if (!fastnum::exact_int_double(ln.get(), &d_ln)) d_ln = 0.0;  // 0.0: divide as ints do

    // Sized for every term at once; the vector never leaves the call, so only
    // the time of its growth differs.
    Ref result = Ref::steal(
        _PyDict_NewPresized(PyDict_Check(tf.get()) ? PyDict_GET_SIZE(tf.get()) : 0));
    if (!result) return nullptr;
    bool all_str = true;
    auto add_term = [&](size_t k, PyObject* w, PyObject* count) -> int {
        all_str = all_str && PyUnicode_CheckExact(w);
        Ref idf, weight;
        if (hints && PyUnicode_CheckExact(w) && hints->hold(self)) {
            // `w in idf` and `idf[w]` as the table would answer them; no
            // code of the caller's runs for either.
            weight = Ref::borrow(hints->weight(k, w));
            if (!weight) return 0;
        } else {
            // Read through the cell at every use, as the closure does.
            idf = Ref::steal(self->free(0));
            if (!idf) return -1;
            if (PyDict_CheckExact(idf.get()) && PyUnicode_CheckExact(w)) {
                // `w in idf` and `idf[w]` are one and the same look-up here.
                weight = Ref::borrow(PyDict_GetItemWithError(idf.get(), w));
                if (!weight) return PyErr_Occurred() ? -1 : 0;
            } else {
                int has = PySequence_Contains(idf.get(), w);
                if (has <= 0) return has;
            }
        }
        double c;
        if (weight && PyFloat_CheckExact(weight.get()) && fastnum::exact_int_double(count, &c) && d_ln != 0.0) {
            // (count / ln) * weight, as the two float operations give it
            Ref value = Ref::steal(PyFloat_FromDouble((c / d_ln) * PyFloat_AS_DOUBLE(weight.get())));
            if (!value || PyDict_SetItem(result.get(), w, value.get()) < 0) return -1;
            return 0;
        }
        Ref share = Ref::steal(true_divide(count, ln.get()));
        if (!share) return -1;
        if (!weight) {
            weight = Ref::steal(PyObject_GetItem(idf.get(), w));
            if (!weight) return -1;
        }
        Ref value = Ref::steal(multiply(share.get(), weight.get()));
        if (!value || PyDict_SetItem(result.get(), w, value.get()) < 0) return -1;
        return 0;
    };
    Walk counts;
    if (counts.open(tf.get(), self->constant(V_ITEMS), true) < 0) return nullptr;
    for (size_t k = 0;; ++k) {
        Ref w, count;
        int more = counts.next(&w, &count);
        if (more < 0) return nullptr;
        if (more == 0) break;
        if (add_term(k, w.get(), count.get()) < 0 || frame::check() < 0) return nullptr;
    }
    if (str_version && all_str)
        *str_version = reinterpret_cast<PyDictObject*>(result.get())->ma_version_tag;
    return result.release();
}

PyObject* vec(frame::Function* self, PyObject* const* args) { return term_vector(self, args[0], nullptr); }

// ---------------------------------------------------------------------------
// cos(a, b) and its generator expressions.

enum CosConst { C_ZERO, C_ITEMS, C_VALUES, C_GET, C_MATH, C_SQRT };

PyObject* cos_consts() {
    return pack({PyFloat_FromDouble(0.0), name("items"), name("values"), name("get"),
                 name("math"), name("sqrt")});
}

// The sums below run their generator expressions' loops themselves while
// no code of the caller's can run: while the items are exact floats (and the
// dot product's look-ups are of exact str in a dict with only such keys) and
// no interpreter work is pending.  The generator expression is made only
// when that stops, at the item reached; if it is made for pending work, its
// first step is that iteration's check, run inside it.

// val * b.get(w, 0.0) for w, val in a.items()
class DotTerms final : public frame::GenBody {
public:
    DotTerms(Walk a, Ref b, PyObject* get, PyObject* zero, bool check_first)
        : a_(std::move(a)), b_(std::move(b)), get_(Ref::borrow(get)), zero_(Ref::borrow(zero)),
          check_first_(check_first) {}

    PyObject* next() override {
        if (check_first_) {
            check_first_ = false;
            if (frame::check() < 0) return nullptr;
        }
        Ref w, val;
        if (a_.next(&w, &val) <= 0) return nullptr;
        Ref other;
        if (PyDict_CheckExact(b_.get())) {
            // dict.get itself: the same hash and look-up.
            other = Ref::borrow(PyDict_GetItemWithError(b_.get(), w.get()));
            if (!other) {
                if (PyErr_Occurred()) return nullptr;
                other = zero_;
            }
        } else {
            PyObject* call[] = {b_.get(), w.get(), zero_.get()};
            other = Ref::steal(PyObject_VectorcallMethod(
                get_.get(), call, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
            if (!other) return nullptr;
        }
        return multiply(val.get(), other.get());
    }

    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(b_.get());
        return a_.traverse(visit, arg);
    }

private:
    Walk a_;
    Ref b_, get_, zero_;
    bool check_first_;
};

// v * v for v in vector.values()
class Squares final : public frame::GenBody {
public:
    Squares(Walk values, bool check_first) : values_(std::move(values)), check_first_(check_first) {}

    PyObject* next() override {
        if (check_first_) {
            check_first_ = false;
            if (frame::check() < 0) return nullptr;
        }
        Ref none, v;
        if (values_.next(&none, &v) <= 0) return nullptr;
        return multiply(v.get(), v.get());
    }

    int traverse(visitproc visit, void* arg) override { return values_.traverse(visit, arg); }

private:
    Walk values_;
    bool check_first_;
};

// The partial sum of the builtin sum while it is the int 0 or a float.
class Partial {
public:
    // partial + x for a float x: the int 0 adds as 0.0.
    void add(double x) {
        acc_ = (started_ ? acc_ : 0.0) + x;
        started_ = true;
    }
    Ref object() const {
        return Ref::steal(started_ ? PyFloat_FromDouble(acc_) : PyLong_FromLong(0));
    }

private:
    double acc_ = 0.0;
    bool started_ = false;
};

// The rest of a sum over a new generator expression running `body`.
PyObject* sum_gen(frame::Function* self, std::unique_ptr<frame::GenBody> body,
                  const Partial& partial = {}) {
    Ref gen = Ref::steal(frame::make_generator(self->nested(0), std::move(body)));
    if (!gen) return nullptr;
    return sum_rest(gen.get(), partial.object());
}

// Whether the loop of a generator expression, about to start its next
// iteration, must leave it to the generator: when interpreter work is
// pending, the check at the end of the last iteration runs inside it.
inline bool pending(bool started) {
    return started && ::frame_eval_breaker() != 0;
}

// sum(v * v for v in vector.values()), `values` opened on vector.
PyObject* sum_squares(frame::Function* self, Walk values) {
    Partial partial;
    for (bool started = false;; started = true) {
        const bool check = pending(started);
        PyObject *key, *v;
        Py_ssize_t after;
        const int r = check ? -1 : values.peek(&key, &v, &after);
        if (r == 0) return partial.object().release();
        if (r < 0 || !PyFloat_CheckExact(v))
            return sum_gen(self, std::make_unique<Squares>(std::move(values), check), partial);
        values.take(after);
        const double x = PyFloat_AS_DOUBLE(v);
        partial.add(x * x);
    }
}

// sum(val * b.get(w, 0.0) for w, val in a.items()), `items` opened on a;
// `b_str` tells that b is an exact dict whose keys are all exact str.
PyObject* sum_dot(frame::Function* self, Walk items, PyObject* b, bool b_str, PyObject* get,
                  PyObject* zero) {
    Partial partial;
    for (bool started = false;; started = true) {
        const bool check = pending(started);
        PyObject *w, *val;
        Py_ssize_t after;
        int r = check || !b_str ? -1 : items.peek(&w, &val, &after);
        PyObject* other = nullptr;
        if (r > 0 && PyUnicode_CheckExact(w) && PyFloat_CheckExact(val)) {
            // dict.get itself; no code runs for the look-up.
            other = PyDict_GetItemWithError(b, w);
            if (!other && PyErr_Occurred()) return nullptr;
            if (!other) other = zero;
            if (!PyFloat_CheckExact(other)) r = -1;
        } else if (r > 0) {
            r = -1;
        }
        if (r == 0) return partial.object().release();
        if (r < 0)
            return sum_gen(self,
                           std::make_unique<DotTerms>(std::move(items), Ref::borrow(b), get, zero, check),
                           partial);
        items.take(after);
        partial.add(PyFloat_AS_DOUBLE(val) * PyFloat_AS_DOUBLE(other));
    }
}

// math.sqrt(sum(v * v for v in vector.values()))
PyObject* norm(frame::Function* self, PyObject* vector) {
    Ref math = Ref::steal(frame::global(self, self->constant(C_MATH)));
    if (!math) return nullptr;
    Ref sqrt = Ref::steal(PyObject_GetAttr(math.get(), self->constant(C_SQRT)));
    if (!sqrt) return nullptr;
    Walk values;
    if (values.open(vector, self->constant(C_VALUES), false) < 0) return nullptr;
    Ref total = Ref::steal(sum_squares(self, std::move(values)));
    if (!total) return nullptr;
    return PyObject_CallOneArg(sqrt.get(), total.get());
}

// cos(a, b); `b_version`, when not 0, is the version b had when it was made
// with exact str keys only.
PyObject* cosine(frame::Function* self, PyObject* a, PyObject* b, uint64_t b_version) {
    PyObject* zero = self->constant(C_ZERO);
    int t = frame::truth(a);
    if (t < 0) return nullptr;
    if (t) t = frame::truth(b);
    if (t < 0) return nullptr;
    if (!t) return Py_NewRef(zero);

    Walk items;
    if (items.open(a, self->constant(C_ITEMS), true) < 0) return nullptr;
    const bool b_str = b_version != 0 && PyDict_CheckExact(b) &&
                       reinterpret_cast<PyDictObject*>(b)->ma_version_tag == b_version;
    Ref dot = Ref::steal(sum_dot(self, std::move(items), b, b_str, self->constant(C_GET), zero));
    if (!dot) return nullptr;
    Ref na = Ref::steal(norm(self, a));
    if (!na) return nullptr;
    Ref nb = Ref::steal(norm(self, b));
    if (!nb) return nullptr;

    t = frame::truth(na.get());
    if (t > 0) t = frame::truth(nb.get());
    if (t < 0) return nullptr;
    if (!t) return Py_NewRef(zero);
    Ref denom = Ref::steal(multiply(na.get(), nb.get()));
    if (!denom) return nullptr;
    return true_divide(dot.get(), denom.get());
}

PyObject* cos(frame::Function* self, PyObject* const* args) { return cosine(self, args[0], args[1], 0); }

const frame::Spec genexpr_spec{
    .name = "<genexpr>",
    .params = {".0"},
};

const frame::Spec vec_spec{
    .name = "vec",
    .params = {"toks"},
    .body = vec,
    .consts = vec_consts,
    .freevars = {"idf"},
};

const frame::Spec cos_spec{
    .name = "cos",
    .params = {"a", "b"},
    .body = cos,
    .consts = cos_consts,
    .nested = {&genexpr_spec},
};

// ---------------------------------------------------------------------------
// The sort key: lambda x: -x[1]

PyObject* by_score_consts() { return pack({PyLong_FromLong(1)}); }

PyObject* by_score(frame::Function* self, PyObject* const* args) {
    PyObject* x = args[0];
    Ref score = PyList_CheckExact(x) && PyList_GET_SIZE(x) > 1
                    ? Ref::borrow(PyList_GET_ITEM(x, 1))
                    : Ref::steal(PyObject_GetItem(x, self->constant(0)));
    if (!score) return nullptr;
    if (PyFloat_CheckExact(score.get())) return PyFloat_FromDouble(-PyFloat_AS_DOUBLE(score.get()));
    return PyNumber_Negative(score.get());
}

const frame::Spec by_score_spec{
    .name = "<lambda>",
    .params = {"x"},
    .body = by_score,
    .consts = by_score_consts,
};

// ---------------------------------------------------------------------------
// docscout(frage, dokumente, n=3)

enum DocConst {
    D_TOKS,
    D_COUNTER,
    D_MATH,
    D_LOG,
    D_ONE,
    D_ONE_F,
    D_FOUR,
    D_ROUND,
    D_SORT,
    D_KEY_NAMES,
    D_GETITEM,
    D_SETITEM,
};

PyObject* docscout_consts() {
    return pack({name("_toks"), name("Counter"), name("math"), name("log"), PyLong_FromLong(1),
                 PyFloat_FromDouble(1.0), PyLong_FromLong(4), name("__round__"), name("sort"),
                 pack({name("key")}), name("__getitem__"), name("__setitem__")});
}

PyObject* docscout_defaults() { return pack({PyLong_FromLong(3)}); }

// _toks(arg), with _toks read from the module at this moment.  Our own
// tokenizer takes its one argument without binding.
PyObject* call_toks(frame::Function* self, PyObject* arg) {
    Ref fn = Ref::steal(frame::global(self, self->constant(D_TOKS)));
    if (!fn) return nullptr;
    if (Py_TYPE(fn.get()) == &frame::FunctionType) {
        frame::Function* f = reinterpret_cast<frame::Function*>(fn.get());
        if (f->code->spec == &toks_spec) return toks(f, &arg);
    }
    return PyObject_Vectorcall(fn.get(), &arg, 1, nullptr);
}

PyObject* docscout(frame::Function* self, PyObject* const* args) {
    PyObject* frage = args[0];
    PyObject* dokumente = args[1];
    PyObject* n = args[2];
    PyObject* one = self->constant(D_ONE);

    int t = frame::truth(dokumente);
    if (t < 0) return nullptr;
    if (!t) return PyList_New(0);

    Ref docs_tok = Ref::steal(PyList_New(0));
    if (!docs_tok) return nullptr;
    if (frame::for_each(dokumente, [&](PyObject* d) -> int {
            Ref tl = Ref::steal(call_toks(self, d));
            if (!tl || PyList_Append(docs_tok.get(), tl.get()) < 0) return -1;
            return 0;
        }) < 0)
        return nullptr;

    Py_ssize_t count = PyObject_Size(dokumente);
    if (count < 0) return nullptr;
    Ref N = Ref::steal(PyLong_FromSsize_t(count));
    if (!N) return nullptr;

    // Document frequencies: each term once per document.
    Ref counter = Ref::steal(frame::global(self, self->constant(D_COUNTER)));
    if (!counter) return nullptr;
    Ref df = Ref::steal(PyObject_CallNoArgs(counter.get()));
    if (!df) return nullptr;
    // docs_tok is ours and never changes size.
    const Py_ssize_t ndocs = PyList_GET_SIZE(docs_tok.get());
    DictAccess access(self->constant(D_GETITEM), self->constant(D_SETITEM));
    TermTable table;
    Frequencies freq(df.get(), one, access, table);
    for (Py_ssize_t i = 0; i < ndocs; ++i) {
        Ref dt = Ref::borrow(PyList_GET_ITEM(docs_tok.get(), i));
        if (PyList_CheckExact(dt.get()) && table.collect(dt.get(), i)) {
            // A list of str: its set would hold exactly these terms.
            const TermTable::Terms terms = table.terms(i);
            for (size_t k = 0; k < terms.count; ++k)
                if (freq.count(terms.objects[k], terms.ids[k]) < 0 || freq.check() < 0)
                    return nullptr;
        } else {
            if (freq.stop_batching() < 0) return nullptr;
            Ref terms = Ref::steal(PySet_New(dt.get()));
            if (!terms || frame::for_each(terms.get(), [&](PyObject* w) { return freq.count(w); }) < 0)
                return nullptr;
        }
        if (freq.check() < 0) return nullptr;
    }
    if (freq.flush() < 0) return nullptr;

    // idf[w] = math.log((N + 1) / (df[w] + 1)) + 1.0
    Ref idf = Ref::steal(PyDict_New());
    if (!idf) return nullptr;
    // The table's values go to the terms' entries as they are stored; the
    // entries answer for the table as long as no one else changes it and
    // every key is an exact str with an entry.
    auto version = [&] { return reinterpret_cast<PyDictObject*>(idf.get())->ma_version_tag; };
    bool known = true;
    uint64_t stored = version();
    Ref n_plus_1 = Ref::steal(PyNumber_Add(N.get(), one));
    if (!n_plus_1) return nullptr;
    if (frame::for_each(df.get(), [&](PyObject* w) -> int {
            Ref math = Ref::steal(frame::global(self, self->constant(D_MATH)));
            if (!math) return -1;
            Ref log = Ref::steal(PyObject_GetAttr(math.get(), self->constant(D_LOG)));
            if (!log) return -1;
            Ref freq = Ref::steal(get_term(access, df.get(), w));
            if (!freq) return -1;
            Ref freq_1 = Ref::steal(add_one(freq.get(), one, false));
            if (!freq_1) return -1;
            Ref ratio = Ref::steal(true_divide(n_plus_1.get(), freq_1.get()));
            if (!ratio) return -1;
            Ref ln = Ref::steal(PyObject_CallOneArg(log.get(), ratio.get()));
            if (!ln) return -1;
            Ref value = Ref::steal(add(ln.get(), self->constant(D_ONE_F)));
            if (!value) return -1;
            const Py_ssize_t id = known && PyUnicode_CheckExact(w) ? table.find(w) : -1;
            known = known && id >= 0 && version() == stored;
            if (PyDict_SetItem(idf.get(), w, value.get()) < 0) return -1;
            stored = version();
            if (known) table.entry(id).weight = value.get();
            return 0;
        }) < 0)
        return nullptr;
    known = known && version() == stored;
    Hints hints{idf.get(), stored, &table, {}};
    Hints* hinted = known ? &hints : nullptr;

    // From here on the table lives in vec's cell; `idf` only keeps it alive
    // for the hints' identity check.
    frame::Cell idf_cell("idf");
    if (idf_cell.set(idf.get()) < 0) return nullptr;
    Ref vec_fn = Ref::steal(frame::make_function(self, self->nested(0), {&idf_cell}));
    if (!vec_fn) return nullptr;
    Ref cos_fn = Ref::steal(frame::make_function(self, self->nested(1)));
    if (!cos_fn) return nullptr;

    Ref question = Ref::steal(call_toks(self, frage));
    if (!question) return nullptr;
    frame::Function* vec_self = reinterpret_cast<frame::Function*>(vec_fn.get());
    frame::Function* cos_self = reinterpret_cast<frame::Function*>(cos_fn.get());
    Ref qv = Ref::steal(term_vector(vec_self, question.get(), hinted));
    if (!qv) return nullptr;

    Ref scored = Ref::steal(PyList_New(0));
    if (!scored) return nullptr;
    for (Py_ssize_t i = 0; i < ndocs; ++i) {
        Ref row = Ref::steal(PyList_New(3));
        if (!row) return nullptr;
        PyObject* index = PyLong_FromSsize_t(i);
        if (!index) return nullptr;
        PyList_SET_ITEM(row.get(), 0, index);
        Ref dt = Ref::borrow(PyList_GET_ITEM(docs_tok.get(), i));
        if (hinted) hints.doc = table.terms(i);
        uint64_t dv_version;
        Ref dv = Ref::steal(term_vector(vec_self, dt.get(), hinted, &dv_version));
        if (!dv) return nullptr;
        Ref c = Ref::steal(cosine(cos_self, qv.get(), dv.get(), dv_version));
        if (!c) return nullptr;
        PyObject* score = round_to(c.get(), self->constant(D_FOUR), self->constant(D_ROUND));
        if (!score) return nullptr;
        PyList_SET_ITEM(row.get(), 1, score);
        PyObject* text = frame::getitem_int(dokumente, i);
        if (!text) return nullptr;
        PyList_SET_ITEM(row.get(), 2, text);
        if (PyList_Append(scored.get(), row.get()) < 0) return nullptr;
        if (frame::check() < 0) return nullptr;
    }

    Ref key = Ref::steal(frame::make_function(self, self->nested(2)));
    if (!key) return nullptr;
    PyObject* sort_args[] = {scored.get(), key.get()};
    Ref sorted = Ref::steal(PyObject_VectorcallMethod(self->constant(D_SORT), sort_args,
                                                      1 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                                      self->constant(D_KEY_NAMES)));
    if (!sorted) return nullptr;

    Ref cut = Ref::steal(PySlice_New(Py_None, n, Py_None));
    if (!cut) return nullptr;
    return PyObject_GetItem(scored.get(), cut.get());
}

const frame::Spec docscout_spec{
    .name = "docscout",
    .params = {"frage", "dokumente", "n"},
    .body = docscout,
    .doc = "Finde die n relevantesten Dokumente zu einer Frage per TF-IDF-Cosinus (stdlib, key-frei).\n"
           "    frage: Suchtext; dokumente: Liste von Texten; n: Anzahl Treffer.\n"
           "    Gibt eine absteigend sortierte Liste [[index, score, text], ...] zurueck "
           "(Forschungs-Ablage #73).",
    .defaults = docscout_defaults,
    .consts = docscout_consts,
    .nested = {&vec_spec, &cos_spec, &by_score_spec},
};

}  // namespace

FRAME_MODULE(docscout,
             frame::import_module("math"),
             frame::import_module("re"),
             frame::import_from("collections", "Counter"),
             frame::def(toks_spec),
             frame::def(docscout_spec))
