// recallgap(letztes_intervall, ef, qualitaet): the next review interval in
// days after the interval steps of SM-2: 1 after a failed review, then 1,
// 6, and from there the previous interval times the easiness factor,
// rounded to whole days.
#include "fastnum.hpp"

using frame::Ref;

namespace {

enum : Py_ssize_t { kPassMark, kFirst, kSecond, kFirstGap, kSecondGap, kRoundName };

PyObject* recallgap_consts() {
    Ref name = Ref::steal(PyUnicode_InternFromString("round"));
    if (!name) return nullptr;
    return Py_BuildValue("(iiiiiO)", 3, 0, 1, 1, 6, name.get());
}

// `a < b` for an int constant b.
int less_than(PyObject* a, PyObject* b) {
    long long x, y;
    if (PyLong_CheckExact(a) && fastnum::small_int(a, &x) && fastnum::small_int(b, &y)) return x < y;
    double d;
    if (PyFloat_CheckExact(a) && fastnum::exact_double(b, &d)) return PyFloat_AS_DOUBLE(a) < d;
    return frame::lt(a, b);
}

// `a == b` for an int constant b.
int equals(PyObject* a, PyObject* b) {
    double d;
    if (PyFloat_CheckExact(a) && fastnum::exact_double(b, &d)) return PyFloat_AS_DOUBLE(a) == d;
    return frame::eq(a, b);
}

// round() of a float, as the float's own rounding computes it: the nearest
// integer, halfway cases to the even one; infinities and NaN raise there.
PyObject* round_float(double x) {
    double rounded = std::round(x);
    if (std::fabs(x - rounded) == 0.5) rounded = 2.0 * std::round(x / 2.0);
    return PyLong_FromDouble(rounded);
}

PyObject* recallgap(frame::Function* self, PyObject* const* args) {
    PyObject* letztes_intervall = args[0];
    PyObject* ef = args[1];
    PyObject* qualitaet = args[2];

    int m = less_than(qualitaet, self->constant(kPassMark));
    if (m < 0) return nullptr;
    if (m) return Py_NewRef(self->constant(kFirstGap));
    m = equals(letztes_intervall, self->constant(kFirst));
    if (m < 0) return nullptr;
    if (m) return Py_NewRef(self->constant(kFirstGap));
    m = equals(letztes_intervall, self->constant(kSecond));
    if (m < 0) return nullptr;
    if (m) return Py_NewRef(self->constant(kSecondGap));

    PyObject* round_name = self->constant(kRoundName);
    Ref round = Ref::steal(frame::builtin(round_name));
    if (!round) return nullptr;

    // Exact ints and floats multiply as machine numbers; round() of the
    // product is worked out here only when `round` is the builtin itself.
    long long a, b, p;
    double x, y;
    if (PyLong_CheckExact(letztes_intervall) && PyLong_CheckExact(ef) &&
        fastnum::small_int(letztes_intervall, &a) && fastnum::small_int(ef, &b) &&
        !__builtin_mul_overflow(a, b, &p)) {
        Ref product = Ref::steal(PyLong_FromLongLong(p));
        if (!product) return nullptr;
        // round() of an exact int is that int.
        if (frame::is_original_builtin(round.get(), round_name)) return product.release();
        return PyObject_CallOneArg(round.get(), product.get());
    }
    if ((PyFloat_CheckExact(letztes_intervall) || PyFloat_CheckExact(ef)) &&
        fastnum::exact_double(letztes_intervall, &x) && fastnum::exact_double(ef, &y)) {
        const double product = x * y;
        if (frame::is_original_builtin(round.get(), round_name)) return round_float(product);
        Ref boxed = Ref::steal(PyFloat_FromDouble(product));
        if (!boxed) return nullptr;
        return PyObject_CallOneArg(round.get(), boxed.get());
    }
    Ref product = Ref::steal(PyNumber_Multiply(letztes_intervall, ef));
    if (!product) return nullptr;
    return PyObject_CallOneArg(round.get(), product.get());
}

const frame::Spec recallgap_spec{
    .name = "recallgap",
    .params = {"letztes_intervall", "ef", "qualitaet"},
    .body = recallgap,
    .consts = recallgap_consts,
};

}  // namespace

FRAME_MODULE(recallgap, frame::def(recallgap_spec))
