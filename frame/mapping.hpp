// Mappings read as interpreted code reads them.
#pragma once

#include "frame.hpp"

#include <vector>

namespace frame {

// `mapping[key]`: new reference, or NULL with the interpreter's exception.
// A dict subclass that takes __getitem__ from dict itself (Counter does) is
// answered by dict's own subscript, inside the recursion guard that the
// method call would enter: the same look-up, __missing__ included, without
// the method lookup and call.
PyObject* subscript(PyObject* mapping, PyObject* key);

// Whether `mapping[key]` and `mapping[key] = value` are dict's own for this
// object: an exact dict, or a dict subclass that takes __getitem__ and
// __setitem__ from dict (Counter does).  A key found in it is then read and
// replaced by the dict functions, with no method looked up or called.
bool subscripts_as_dict(PyObject* mapping);

// A new empty dict with room for `size` entries: the same dict as one that
// grows to that size, without the growth.
inline PyObject* presized_dict(Py_ssize_t size) { return _PyDict_NewPresized(size); }

// The version tag of an exact dict: it changes with every change to the
// dict, so an equal tag means the dict is as it was when the tag was read.
inline uint64_t dict_version(PyObject* dict) {
    _Py_COMP_DIAG_PUSH
    _Py_COMP_DIAG_IGNORE_DEPR_DECLS
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
    _Py_COMP_DIAG_POP
}

// `mapping[key] = value`: 0, or -1 with the interpreter's exception.  A dict
// subclass that takes __setitem__ from dict itself (Counter does, though it
// defines __delitem__, which gives it the generic store slot) stores as
// dict's own __setitem__ would, inside the same recursion guard.
int setitem(PyObject* mapping, PyObject* key, PyObject* value);

// `for key, value in mapping.items()` or `for value in mapping.values()`:
// the method looked up as a method call looks it up, called, and its view
// iterated.  A dict whose method of that name is dict's own is walked in
// place, with the checks of the dict's own iterator against changes while
// it runs.
class MappingWalk {
public:
    enum What { Items, Values };

    // `method` is the interned name "items" or "values".  0, or -1 with the
    // exception.
    int open(PyObject* mapping, PyObject* method, What what);

    // 1 with the next value (and, for Items, its key), 0 at the end, -1 with
    // the exception.
    int next(Ref* key, Ref* value);

    // For a dict walked in place that has not changed: its next key and
    // value (borrowed, valid until code of the caller's runs) without taking
    // them, 1, or 0 at the end; -1 (no exception) when next() must decide.
    int peek(PyObject** key, PyObject** value, Py_ssize_t* after) const {
        PyObject* d = dict_.get();
        if (!d || used_ < 0 || PyDict_GET_SIZE(d) != used_) return -1;
        Py_ssize_t pos = pos_;
        if (!PyDict_Next(d, &pos, key, value)) return 0;
        if (left_ == 0) return -1;
        *after = pos;
        return 1;
    }
    // Takes the item that peek() gave.
    void take(Py_ssize_t after) {
        pos_ = after;
        --left_;
    }

    int traverse(visitproc visit, void* arg) const {
        Py_VISIT(dict_.get());
        Py_VISIT(it_.get());
        return 0;
    }

private:
    Ref dict_, it_;
    Py_ssize_t pos_ = 0, used_ = 0, left_ = 0;
    bool items_ = false;
};

// Distinct ready exact strs by value, numbered in the order first seen: the
// table a set of them would build, with no code of the caller's to run (a
// ready str hashes and compares by its text).  It grows with the distinct
// strs, not with the number of look-ups; std::bad_alloc when memory runs out.
class StrIndex {
public:
    // The number of `s` (a ready exact str, see str_ready), added when new;
    // *added tells which.
    size_t find_or_add(PyObject* s, bool* added) {
        const Py_hash_t h = PyObject_Hash(s);
        const size_t mask = slots_.size() - 1;
        for (size_t j = static_cast<size_t>(h) & mask;; j = (j + 1) & mask) {
            const size_t k = slots_[j];
            if (k == kFree) {
                strs_.push_back(Ref::borrow(s));
                hashes_.push_back(h);
                slots_[j] = strs_.size() - 1;
                if (strs_.size() * 2 > slots_.size()) grow();
                *added = true;
                return strs_.size() - 1;
            }
            if (hashes_[k] == h && plain_eq(strs_[k].get(), s) == 1) {
                *added = false;
                return k;
            }
        }
    }
    static constexpr size_t npos = ~size_t{0};
    // The number of a ready exact str `s`, or npos when its text is not in.
    size_t find(PyObject* s) const {
        const Py_hash_t h = PyObject_Hash(s);
        const size_t mask = slots_.size() - 1;
        for (size_t j = static_cast<size_t>(h) & mask;; j = (j + 1) & mask) {
            const size_t k = slots_[j];
            if (k == kFree || (hashes_[k] == h && plain_eq(strs_[k].get(), s) == 1)) return k;
        }
    }
    // The str numbered k, the first object seen for its text (borrowed).
    PyObject* str(size_t k) const { return strs_[k].get(); }
    size_t size() const { return strs_.size(); }

private:
    static constexpr size_t kFree = npos;
    void grow() {
        slots_.assign(slots_.size() * 4, kFree);
        const size_t mask = slots_.size() - 1;
        for (size_t k = 0; k < strs_.size(); ++k) {
            size_t j = static_cast<size_t>(hashes_[k]) & mask;
            while (slots_[j] != kFree) j = (j + 1) & mask;
            slots_[j] = k;
        }
    }

    std::vector<Ref> strs_;  // held
    std::vector<Py_hash_t> hashes_;
    std::vector<size_t> slots_ = std::vector<size_t>(16, kFree);
};

}  // namespace frame
