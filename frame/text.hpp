// Reading the characters of a str.
#pragma once

#include "frame.hpp"

namespace frame {

// The canonical form of a str: its characters, `kind` bytes each.
struct StrText {
    int kind;
    const void* data;
    Py_ssize_t length;
    bool ascii;  // every character below 128 (kind 1)

    Py_UCS4 operator[](Py_ssize_t i) const { return PyUnicode_READ(kind, data, i); }
};

// The characters of the str `s`.  A str made through the legacy
// wide-character API gets its canonical form first, as its first ordinary
// use would give it.  0, or -1 with MemoryError.
inline int str_text(PyObject* s, StrText* out) {
    if (PyUnicode_READY(s) < 0) return -1;
    *out = {static_cast<int>(PyUnicode_KIND(s)), PyUnicode_DATA(s), PyUnicode_GET_LENGTH(s),
            PyUnicode_IS_ASCII(s) != 0};
    return 0;
}

}  // namespace frame
