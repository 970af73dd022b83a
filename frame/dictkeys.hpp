// What an exact dict's own layout tells about its keys.
#pragma once

#include "frame.hpp"

extern "C" int frame_dict_str_keys(PyObject* dict);

namespace frame {

// True when the exact dict `dict` holds only exact str keys, so that a
// look-up by an exact str compares keys by value and runs no code of the
// caller's.  The answer holds until the dict is next changed.
inline bool dict_has_only_str_keys(PyObject* dict) { return frame_dict_str_keys(dict) != 0; }

}  // namespace frame
