// Plain machine arithmetic for exact ints and floats, shared by the tools
// that compute with numbers.  Each helper gives what the interpreter's own int and float
// operations give for the operands it accepts, and declines the others, so
// a caller falls back to the object protocol for them.
#pragma once

// Every product and sum must be rounded on its own, as the interpreter
// rounds each operation: the build compiles with -ffp-contract=off, so no
// multiply-add is fused.

#include "frame.hpp"

#include <cmath>

namespace fastnum {

// The value of an int (exact int or bool) of at most two digits, that is
// below 2**60 in magnitude.  False for a longer int.
inline bool small_int(PyObject* o, long long* out) {
    const digit* d = reinterpret_cast<PyLongObject*>(o)->ob_digit;
    switch (Py_SIZE(o)) {
        case 0: *out = 0; return true;
        case 1: *out = static_cast<long long>(d[0]); return true;
        case -1: *out = -static_cast<long long>(d[0]); return true;
        case 2: *out = static_cast<long long>(d[0]) | static_cast<long long>(d[1]) << PyLong_SHIFT; return true;
        case -2: *out = -(static_cast<long long>(d[0]) | static_cast<long long>(d[1]) << PyLong_SHIFT); return true;
        default: return false;
    }
}

constexpr long long kExactLimit = 1LL << 53;  // ints up to here are exact doubles

// The value of an exact int that a double holds exactly (so the
// interpreter's conversion of it is exact too).
inline bool exact_int_double(PyObject* o, double* out) {
    long long v;
    if (PyLong_CheckExact(o) && small_int(o, &v) && v <= kExactLimit && v >= -kExactLimit) {
        *out = static_cast<double>(v);
        return true;
    }
    return false;
}

// The value of an exact float, or of an exact int that a double holds
// exactly.
inline bool exact_double(PyObject* o, double* out) {
    if (PyFloat_CheckExact(o)) {
        *out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    return exact_int_double(o, out);
}

}  // namespace fastnum
