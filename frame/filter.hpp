// The filter shared by freshtriples and setminus.
#pragma once

#include "frame.hpp"

namespace frame {

// The elements of `first` (iterated once) that are not contained in
// `second` (asked afresh for each element), as a new list in order.
PyObject* filter_missing(PyObject* first, PyObject* second);

}  // namespace frame
