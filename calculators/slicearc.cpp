// slicearc(werte): the sector angles of a pie chart, in degrees: each
// value's share of the sum, times 360, rounded to one decimal place.
#include "fastnum.hpp"

using frame::Ref;

namespace {

enum : Py_ssize_t { kFullCircle, kDigits, kRoundName };

PyObject* slicearc_consts() {
    Ref full = Ref::steal(PyLong_FromLong(360));
    Ref digits = Ref::steal(PyLong_FromLong(1));
    Ref name = Ref::steal(PyUnicode_InternFromString("round"));
    if (!full || !digits || !name) return nullptr;
    return PyTuple_Pack(3, full.get(), digits.get(), name.get());
}

// sum(werte): the int 0 plus every value, one addition at a time from left
// to right.  While the running sum is an exact int or float and the values
// are too, it is kept in a machine word or a double: the same values the
// interpreter's additions give, without their objects.
PyObject* total(PyObject* werte) {
    enum { Int, Float, Object } mode = Int;
    long long isum = 0;
    double fsum = 0.0;
    Ref osum;
    int r = frame::for_each(werte, [&](PyObject* w) -> int {
        long long v;
        const bool is_int = (PyLong_CheckExact(w) || PyBool_Check(w)) && fastnum::small_int(w, &v);
        if (mode == Int) {
            long long s;
            if (is_int && !__builtin_add_overflow(isum, v, &s)) {
                isum = s;
                return 0;
            }
            if (PyFloat_CheckExact(w)) {
                // int + float converts the int, correctly rounded, as the cast does.
                fsum = static_cast<double>(isum) + PyFloat_AS_DOUBLE(w);
                mode = Float;
                return 0;
            }
            osum = Ref::steal(PyLong_FromLongLong(isum));
            if (!osum) return -1;
            mode = Object;
        } else if (mode == Float) {
            if (PyFloat_CheckExact(w)) {
                fsum += PyFloat_AS_DOUBLE(w);
                return 0;
            }
            if (is_int) {
                fsum += static_cast<double>(v);
                return 0;
            }
            osum = Ref::steal(PyFloat_FromDouble(fsum));
            if (!osum) return -1;
            mode = Object;
        }
        osum = Ref::steal(PyNumber_Add(osum.get(), w));
        if (!osum) return -1;
        if (PyFloat_CheckExact(osum.get())) {
            fsum = PyFloat_AS_DOUBLE(osum.get());
            osum.reset();
            mode = Float;
        } else if (PyLong_CheckExact(osum.get()) && fastnum::small_int(osum.get(), &isum)) {
            osum.reset();
            mode = Int;
        }
        return 0;
    });
    if (r < 0) return nullptr;
    if (mode == Int) return PyLong_FromLongLong(isum);
    if (mode == Float) return PyFloat_FromDouble(fsum);
    return osum.release();
}

// round(x, 1) for a finite float below 2**48 in magnitude: the double
// nearest to x's exact value rounded to tenths, exact ties to the even digit.
//
// x * 10 == p + e exactly (e from the fused multiply-add, which rounds once).
// Below 2**52, p's unit in the last place is at most 0.5, so p - r (r being
// p rounded to the nearest integer, ties to even) is exact, and e can tip
// the result over only when p sits exactly halfway.  The tenths count n is
// below 2**53, so n / 10 is the correctly rounded double of n tenths, as
// reading its decimal text back gives.
inline double round_tenths(double x) {
    const double p = x * 10.0;
    const double e = std::fma(x, 10.0, -p);
    double n = std::nearbyint(p);
    const double d = p - n;
    if (d == 0.5 && e > 0.0)
        n += 1.0;
    else if (d == -0.5 && e < 0.0)
        n -= 1.0;
    return std::copysign(n / 10.0, x);
}

constexpr double kRoundFastLimit = 0x1p48;

PyObject* call_round(PyObject* round, PyObject* number, PyObject* digits) {
    PyObject* argv[] = {number, digits};
    return PyObject_Vectorcall(round, argv, 2, nullptr);
}

PyObject* slicearc(frame::Function* self, PyObject* const* args) {
    PyObject* werte = args[0];
    PyObject* full = self->constant(kFullCircle);
    PyObject* digits = self->constant(kDigits);
    PyObject* round_name = self->constant(kRoundName);

    Ref summe = Ref::steal(total(werte));
    if (!summe) return nullptr;

    // A nonzero exact sum lets exact values be divided as doubles; a zero
    // one takes the interpreter's division, which raises.
    double s;
    const bool plain_sum = fastnum::exact_double(summe.get(), &s) && s != 0.0;

    // The round last found to be the interpreter's own.
    Ref own_round;
    Ref result;
    auto angle = [&](PyObject* w) -> int {
        Ref round = Ref::steal(frame::builtin(round_name));
        if (!round) return -1;
        Ref a;
        double x;
        if (plain_sum && fastnum::exact_double(w, &x)) {
            const double product = x / s * 360.0;
            if (round.get() != own_round.get() && frame::is_original_builtin(round.get(), round_name))
                own_round = round;
            if (round.get() == own_round.get() && std::isfinite(product) &&
                std::fabs(product) < kRoundFastLimit) {
                a = Ref::steal(PyFloat_FromDouble(round_tenths(product)));
            } else {
                Ref p = Ref::steal(PyFloat_FromDouble(product));
                if (!p) return -1;
                a = Ref::steal(call_round(round.get(), p.get(), digits));
            }
        } else {
            Ref quotient = Ref::steal(PyNumber_TrueDivide(w, summe.get()));
            if (!quotient) return -1;
            Ref p = Ref::steal(PyNumber_Multiply(quotient.get(), full));
            if (!p) return -1;
            a = Ref::steal(call_round(round.get(), p.get(), digits));
        }
        if (!a || PyList_Append(result.get(), a.get()) < 0) return -1;
        return 0;
    };

    int r;
    if (PyList_CheckExact(werte) || PyTuple_CheckExact(werte)) {
        // Walked by index, as their own iterators walk them.
        result = Ref::steal(PyList_New(0));
        if (!result) return nullptr;
        r = frame::for_each(werte, angle);
    } else {
        Ref it = Ref::steal(PyObject_GetIter(werte));
        if (!it) return nullptr;
        result = Ref::steal(PyList_New(0));
        if (!result) return nullptr;
        r = frame::for_each_iter(it.get(), angle);
    }
    if (r < 0) return nullptr;
    return result.release();
}

const frame::Spec slicearc_spec{
    .name = "slicearc",
    .params = {"werte"},
    .body = slicearc,
    .consts = slicearc_consts,
};

}  // namespace

FRAME_MODULE(slicearc, frame::def(slicearc_spec))
