// Value comparison of exact strs and ints from their layout: what
// frame::plain_eq settles without asking the objects.  Tools call
// frame::plain_eq / frame::eq, not these.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstring>

namespace frame::detail {

// Whether the str has its canonical form (length, kind and data).
inline bool str_ready(PyObject* s) {
    return PyUnicode_IS_READY(s) != 0;
}

// Whether two strs both have a cached hash and the hashes differ.
inline bool hashes_differ(PyObject* a, PyObject* b) {
    const Py_hash_t ha = reinterpret_cast<PyASCIIObject*>(a)->hash;
    const Py_hash_t hb = reinterpret_cast<PyASCIIObject*>(b)->hash;
    return ha != hb && ha != -1 && hb != -1;
}

// Two ready exact strs (str_ready) compared by value.
inline bool exact_str_equal(PyObject* a, PyObject* b) {
    if (a == b) return true;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(a);
    const unsigned int kind = PyUnicode_KIND(a);
    if (n != PyUnicode_GET_LENGTH(b) || kind != PyUnicode_KIND(b)) return false;
    // Two cached hashes that differ settle it without reading the text.
    if (hashes_differ(a, b)) return false;
    const auto* da = static_cast<const unsigned char*>(PyUnicode_DATA(a));
    const auto* db = static_cast<const unsigned char*>(PyUnicode_DATA(b));
    const size_t bytes = static_cast<size_t>(n) * kind;
    // Short texts, the common case for keys and labels, need no library
    // call: up to 16 bytes are two loads from each end, overlapping, within
    // the text.
    auto same = [&](auto word) {
        using W = decltype(word);
        W x, y, u, v;
        std::memcpy(&x, da, sizeof(W));
        std::memcpy(&y, db, sizeof(W));
        std::memcpy(&u, da + bytes - sizeof(W), sizeof(W));
        std::memcpy(&v, db + bytes - sizeof(W), sizeof(W));
        return x == y && u == v;
    };
    if (bytes > 16) return std::memcmp(da, db, bytes) == 0;
    if (bytes >= 8) return same(uint64_t{});
    if (bytes >= 4) return same(uint32_t{});
    for (size_t i = 0; i < bytes; ++i)
        if (da[i] != db[i]) return false;
    return true;
}

inline bool exact_int_equal(PyObject* a, PyObject* b) {
    if (a == b) return true;
    Py_ssize_t size = Py_SIZE(a);
    if (size != Py_SIZE(b)) return false;
    const digit* da = reinterpret_cast<PyLongObject*>(a)->ob_digit;
    const digit* db = reinterpret_cast<PyLongObject*>(b)->ob_digit;
    for (Py_ssize_t i = 0, n = size < 0 ? -size : size; i < n; ++i)
        if (da[i] != db[i]) return false;
    return true;
}

}  // namespace frame::detail
