// Lists made from sets the call built for itself.
#pragma once

#include "frame.hpp"

namespace frame {

// A new list of n items, all NULL, to be filled by the caller: with the
// room list(x) and sorted(x) give a result of n items from an x that
// reports its length, so that sys.getsizeof tells the same.
PyObject* list_of_length(Py_ssize_t n);

// list(s) for a set that the call made and no caller code can reach: the
// set's items in its iteration order, read without an iterator.
PyObject* set_list(PyObject* set);

}  // namespace frame
