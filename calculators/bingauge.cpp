// bingauge(x, y, h): the width, depth and height in millimetres of a
// Gridfinity bin of x by y grid units and h height units.
#include "fastnum.hpp"

using frame::Ref;

namespace {

enum : Py_ssize_t { kPitch, kClearance, kHeightUnit };

// Builds an int, a float and an int in the order of the enum above. The general paths calculate
// with these objects.
PyObject* bingauge_consts() { return Py_BuildValue("(idi)", 42, 0.5, 7); }

// The same three numbers for the machine arithmetic; they must stay equal to the tuple's, or the
// result would depend on the argument's type.
constexpr long long kPitchValue = 42;
constexpr double kClearanceValue = 0.5;
constexpr long long kHeightUnitValue = 7;

// Below this, units * 42 is an int that converts to a double exactly.
constexpr long long kSideFastLimit = 1LL << 47;

// units * 42 - 0.5
PyObject* side(frame::Function* self, PyObject* units) {
    long long v;
    // As 42 is below 2**6, the product stays below 2**53 and only the subtraction can round. 2
    // units give 84 - 0.5 = 83.5.
    if (PyLong_CheckExact(units) && fastnum::small_int(units, &v) && v < kSideFastLimit &&
        v > -kSideFastLimit)
        return PyFloat_FromDouble(static_cast<double>(v * kPitchValue) - kClearanceValue);
    if (PyFloat_CheckExact(units))
        return PyFloat_FromDouble(PyFloat_AS_DOUBLE(units) * static_cast<double>(kPitchValue) -
                                  kClearanceValue);
    // Larger ints, bools, subclasses and other types go through their own operators, which may
    // also raise.
    Ref product = Ref::steal(PyNumber_Multiply(units, self->constant(kPitch)));
    if (!product) return nullptr;
    return PyNumber_Subtract(product.get(), self->constant(kClearance));
}

// h * 7
PyObject* height(frame::Function* self, PyObject* h) {
    long long v, product;
    // A product too big for long long falls through to the object multiplication, which has no
    // such limit. An int stays an int: 3 gives 21.
    if (PyLong_CheckExact(h) && fastnum::small_int(h, &v) &&
        !__builtin_mul_overflow(v, kHeightUnitValue, &product))
        return PyLong_FromLongLong(product);
    if (PyFloat_CheckExact(h))
        return PyFloat_FromDouble(PyFloat_AS_DOUBLE(h) * static_cast<double>(kHeightUnitValue));
    return PyNumber_Multiply(h, self->constant(kHeightUnit));
}

PyObject* bingauge(frame::Function* self, PyObject* const* args) {
    Ref breite = Ref::steal(side(self, args[0]));
    if (!breite) return nullptr;
    Ref tiefe = Ref::steal(side(self, args[1]));
    if (!tiefe) return nullptr;
    Ref hoehe = Ref::steal(height(self, args[2]));
    if (!hoehe) return nullptr;
    // The list comes last, after everything else that can fail, and takes over the three
    // references. For (2, 1, 3) it holds 83.5, 41.5 and 21.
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
