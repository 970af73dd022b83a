// Mappings read as interpreted code reads them.
#pragma once

#include "frame.hpp"

namespace frame {

// `mapping[key]`: new reference, or NULL with the interpreter's exception.
// A dict subclass that takes __getitem__ from dict itself (Counter does) is
// answered by dict's own subscript, inside the recursion guard that the
// method call would enter: the same look-up, __missing__ included, without
// the method lookup and call.
PyObject* subscript(PyObject* mapping, PyObject* key);

// The version tag of an exact dict: it changes with every change to the
// dict, so an equal tag means the dict is as it was when the tag was read.
uint64_t dict_version(PyObject* dict);

}  // namespace frame
