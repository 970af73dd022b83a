// What an exact dict's own layout tells about its keys.
#pragma once

#include "frame.hpp"


namespace frame {

// True when the dict `dict` (exact or a subclass) holds only exact str keys, so that a
// look-up by an exact str compares keys by value and runs no code of the
// caller's.  The answer holds until the dict is next changed.
inline bool dict_has_only_str_keys(PyObject* dict) { return frame_dict_str_keys(dict) != 0; }

// True when the exact dict `dict` holds only exact str and exact int keys,
// so that a look-up by an exact str or int compares keys by value (a str
// and an int are never equal) and runs no code of the caller's.  The answer
// holds until the dict is next changed.  Costs a read of every entry unless
// the dict is str-keyed: dict_entry_count(dict) tells how many.
inline bool dict_has_plain_keys(PyObject* dict) { return frame_dict_plain_keys(dict) != 0; }
inline Py_ssize_t dict_entry_count(PyObject* dict) { return frame_dict_entry_count(dict); }

}  // namespace frame
