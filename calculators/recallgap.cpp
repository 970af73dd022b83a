// def recallgap(letztes_intervall, ef, qualitaet):
//     if qualitaet < 3:
//         return 1
//     if letztes_intervall == 0:
//         return 1
//     if letztes_intervall == 1:
//         return 6
//     return round(letztes_intervall * ef)
#include "constants.hpp"
#include "fastnum.hpp"

using frame::Ref;

namespace {

constexpr long long kPassMarkValue = 3;   // a quality below it fails
constexpr long long kNewCardValue = 0;    // no review yet
constexpr long long kFirstStepValue = 1;  // one review passed

enum Const { kPassMark, kNewCard, kFirstStep, kOneDay, kSixDays, kRound, kConstCount };

PyObject* recallgap_consts() {
    return frame::constants<kConstCount>(
        frame::integer(kPassMarkValue), frame::integer(kNewCardValue),
        frame::integer(kFirstStepValue), frame::integer(1), frame::integer(6), frame::str("round"));
}

// `a < b` and `a == b` for the int constant b of value v.  An exact int or
// float is compared by value; a float compares with a small int exactly.
// (bench "recallgap 10000 fixed outcomes": about 2.2x against 1.8x through
// the comparison protocol; "review cards" 2.4x against 2.2x.)
int less_than(PyObject* a, PyObject* b, long long v) {
    long long x;
    if (PyLong_CheckExact(a) && fastnum::small_int(a, &x)) return x < v;
    if (PyFloat_CheckExact(a)) return PyFloat_AS_DOUBLE(a) < static_cast<double>(v);
    return frame::lt(a, b);
}

int equals(PyObject* a, PyObject* b, long long v) {
    long long x;
    if (PyLong_CheckExact(a) && fastnum::small_int(a, &x)) return x == v;
    if (PyFloat_CheckExact(a)) return PyFloat_AS_DOUBLE(a) == static_cast<double>(v);
    return frame::eq(a, b);
}

// round(x) of a float as float.__round__ computes it: halves to the even
// neighbour; infinities and NaN raise in the conversion.
PyObject* round_float(double x) {
    double rounded = std::round(x);
    if (std::fabs(x - rounded) == 0.5) rounded = 2.0 * std::round(x / 2.0);
    return PyLong_FromDouble(rounded);
}

PyObject* recallgap(frame::Function* self, PyObject* const* args) {
    PyObject* letztes_intervall = args[0];
    PyObject* ef = args[1];
    PyObject* qualitaet = args[2];

    // if qualitaet < 3: return 1
    int m = less_than(qualitaet, self->constant(kPassMark), kPassMarkValue);
    if (m < 0) return nullptr;
    if (m) return Py_NewRef(self->constant(kOneDay));
    // if letztes_intervall == 0: return 1
    m = equals(letztes_intervall, self->constant(kNewCard), kNewCardValue);
    if (m < 0) return nullptr;
    if (m) return Py_NewRef(self->constant(kOneDay));
    // if letztes_intervall == 1: return 6
    m = equals(letztes_intervall, self->constant(kFirstStep), kFirstStepValue);
    if (m < 0) return nullptr;
    if (m) return Py_NewRef(self->constant(kSixDays));

    // return round(letztes_intervall * ef)
    PyObject* round_name = self->constant(kRound);
    Ref round = Ref::steal(frame::builtin(round_name));
    if (!round) return nullptr;

    // Exact ints and floats multiply as machine numbers; the rounding is
    // worked out here only while `round` is the interpreter's own.  (bench
    // "recallgap 10000 later steps": about 2.5x against 1.3x through the
    // product object and the call of round.)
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
