// def bingauge(x, y, h):
//     return [x * 42 - 0.5, y * 42 - 0.5, h * 7]
#include "constants.hpp"
#include "fastnum.hpp"

using frame::Ref;

namespace {

constexpr long long kPitchMm = 42;       // one grid unit
constexpr double kClearanceMm = 0.5;     // once per horizontal side
constexpr long long kHeightUnitMm = 7;   // one height unit

enum Const { kPitch, kClearance, kHeightUnit, kConstCount };

PyObject* bingauge_consts() {
    return frame::constants<kConstCount>(frame::integer(kPitchMm), frame::floating(kClearanceMm),
                                         frame::integer(kHeightUnitMm));
}

// Exact ints and floats are computed as machine numbers, each operation
// rounded as the interpreter rounds it (bench "bingauge 10000 int triples":
// about 2.6x against 1.3x through the number protocol; float triples 2.25x
// against 1.3x).

// Below this, units * 42 is an int that converts to a double exactly.
constexpr long long kSideFastLimit = 1LL << 47;

// units * 42 - 0.5
PyObject* side(frame::Function* self, PyObject* units) {
    long long v;
    if (PyLong_CheckExact(units) && fastnum::small_int(units, &v) && v < kSideFastLimit &&
        v > -kSideFastLimit)
        return PyFloat_FromDouble(static_cast<double>(v * kPitchMm) - kClearanceMm);
    if (PyFloat_CheckExact(units))
        return PyFloat_FromDouble(PyFloat_AS_DOUBLE(units) * static_cast<double>(kPitchMm) -
                                  kClearanceMm);
    Ref product = Ref::steal(PyNumber_Multiply(units, self->constant(kPitch)));
    if (!product) return nullptr;
    return PyNumber_Subtract(product.get(), self->constant(kClearance));
}

// h * 7
PyObject* height(frame::Function* self, PyObject* h) {
    long long v, product;
    if (PyLong_CheckExact(h) && fastnum::small_int(h, &v) &&
        !__builtin_mul_overflow(v, kHeightUnitMm, &product))
        return PyLong_FromLongLong(product);
    if (PyFloat_CheckExact(h))
        return PyFloat_FromDouble(PyFloat_AS_DOUBLE(h) * static_cast<double>(kHeightUnitMm));
    return PyNumber_Multiply(h, self->constant(kHeightUnit));
}

PyObject* bingauge(frame::Function* self, PyObject* const* args) {
    // x * 42 - 0.5
    Ref breite = Ref::steal(side(self, args[0]));
    if (!breite) return nullptr;
    // y * 42 - 0.5
    Ref tiefe = Ref::steal(side(self, args[1]));
    if (!tiefe) return nullptr;
    // h * 7
    Ref hoehe = Ref::steal(height(self, args[2]));
    if (!hoehe) return nullptr;
    // [..., ..., ...]
    PyObject* result = PyList_New(3);
    if (!result) return nullptr;
    PyList_SET_ITEM(result, 0, breite.release());
    PyList_SET_ITEM(result, 1, tiefe.release());
    PyList_SET_ITEM(result, 2, hoehe.release());
    return result;
}

const frame::Spec bingauge_spec{
    .name = "bingauge",
    .params = {"x", "y", "h"},
    .body = bingauge,
    .consts = bingauge_consts,
};

}  // namespace

FRAME_MODULE(bingauge, frame::def(bingauge_spec))
