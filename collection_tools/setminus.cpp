// setminus(a, b): the items of a not contained in b, in the order of a,
// duplicates kept.
#include "filter.hpp"

namespace {

PyObject* setminus(frame::Function*, PyObject* const* args) {
    return frame::filter_missing(args[0], args[1]);
}

const frame::Spec setminus_spec{
    .name = "setminus",
    .params = {"a", "b"},
    .body = setminus,
};

}  // namespace

FRAME_MODULE(setminus, frame::def(setminus_spec))
