// freshtriples(neue_tripletts, vorhandene_tripletts): the triples not yet
// known, in their order, duplicates kept.
//
//     def freshtriples(neue_tripletts, vorhandene_tripletts):
//         return [t for t in neue_tripletts if t not in vorhandene_tripletts]
#include "filter.hpp"

namespace {

PyObject* freshtriples(frame::Function*, PyObject* const* args) {
    // [t for t in neue_tripletts if t not in vorhandene_tripletts]
    return frame::filter_missing(args[0], args[1]);
}

const frame::Spec freshtriples_spec{
    .name = "freshtriples",
    .params = {"neue_tripletts", "vorhandene_tripletts"},
    .body = freshtriples,
};

}  // namespace

FRAME_MODULE(freshtriples, frame::def(freshtriples_spec))
