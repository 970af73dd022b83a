// A value compared with many others by plain_eq: its kind is settled once.
#pragma once

#include "frame.hpp"

namespace frame {

class PlainKey {
public:
    explicit PlainKey(PyObject* key)
        : key_(key),
          kind_(PyLong_CheckExact(key)                             ? Int
                : PyUnicode_CheckExact(key) && str_ready(key)      ? Str
                                                                   : Other) {}

    // Whether plain_eq can settle anything for this key.
    bool plain() const { return kind_ != Other; }

    // plain_eq(other, key): 1 or 0, or -1 when the objects must be asked.
    int eq(PyObject* other) const {
        switch (kind_) {
            case Int:
                return PyLong_CheckExact(other) ? int(detail::exact_int_equal(other, key_)) : -1;
            case Str:
                return PyUnicode_CheckExact(other) && str_ready(other)
                           ? int(detail::exact_str_equal(other, key_))
                           : -1;
            default:
                return -1;
        }
    }

private:
    PyObject* key_;
    enum { Int, Str, Other } kind_;
};

}  // namespace frame
