// setminus(a, b): the items of a not contained in b, in the order of a,
// duplicates kept.
//
//     def setminus(a, b):
//         return [x for x in a if x not in b]
#include "filter.hpp"

namespace {

PyObject* setminus(frame::Function*, PyObject* const* args) {
    // [x for x in a if x not in b]
    return frame::filter_missing(args[0], args[1]);
}

const frame::Spec setminus_spec{
    .name = "setminus",
    .params = {"a", "b"},
    .body = setminus,
};

}  // namespace

FRAME_MODULE(setminus, frame::def(setminus_spec))
