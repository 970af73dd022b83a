// def slicearc(werte):
//     summe = sum(werte)
//     return [round(w / summe * 360, 1) for w in werte]
//
// `sum` is the builtin's behaviour, never looked up; `round` is taken from
// the interpreter's builtins at each value.
#include "constants.hpp"
#include "number.hpp"

using frame::Ref;

namespace {

enum Const { kFullCircle, kDigits, kRound, kConstCount };

constexpr double kFullCircleValue = 360.0;  // kFullCircle as the float operand it becomes
constexpr int kDigitsValue = 1;             // kDigits

PyObject* slicearc_consts() {
    return frame::constants<kConstCount>(frame::integer(360), frame::integer(kDigitsValue),
                                         frame::str("round"));
}

PyObject* call_round(PyObject* round, PyObject* number, PyObject* digits) {
    PyObject* argv[] = {number, digits};
    return PyObject_Vectorcall(round, argv, 2, nullptr);
}

PyObject* slicearc(frame::Function* self, PyObject* const* args) {
    PyObject* werte = args[0];
    PyObject* full = self->constant(kFullCircle);
    PyObject* digits = self->constant(kDigits);
    PyObject* round_name = self->constant(kRound);

    // summe = sum(werte)
    Ref summe = Ref::steal(frame::sum(werte));
    if (!summe) return nullptr;
    // A nonzero sum that a double holds lets values that doubles hold be
    // divided and multiplied as the float operations do it; a zero sum takes
    // the interpreter's division, which raises.
    double s = 0.0;
    const bool plain_sum = fastnum::exact_double(summe.get(), &s) && s != 0.0;

    // [round(w / summe * 360, 1) for w in werte]
    frame::Cursor values;
    if (values.open(werte) < 0) return nullptr;
    Ref result = Ref::steal(PyList_New(0));
    if (!result) return nullptr;
    Ref own_round;  // the round last found to be the interpreter's own
    if (frame::for_each_cursor(values, [&](PyObject* w) -> int {
            Ref round = Ref::steal(frame::builtin(round_name));
            if (!round) return -1;
            Ref a;
            double x;
            if (plain_sum && fastnum::exact_double(w, &x)) {
                // w / summe * 360
                const double product = x / s * kFullCircleValue;
                if (round.get() != own_round.get() && frame::is_original_builtin(round.get(), round_name))
                    own_round = round;
                // round(..., 1) settled natively while round is the interpreter's.
                // Bench "slicearc 100000 floats": about 8x fewer instructions per
                // call than calling round (callgrind).
                double r;
                if (round.get() == own_round.get() && frame::round_double(product, kDigitsValue, &r)) {
                    a = Ref::steal(PyFloat_FromDouble(r));
                } else {
                    Ref p = Ref::steal(PyFloat_FromDouble(product));
                    if (!p) return -1;
                    a = Ref::steal(call_round(round.get(), p.get(), digits));
                }
            } else {
                Ref quotient = Ref::steal(frame::true_divide(w, summe.get()));
                if (!quotient) return -1;
                Ref p = Ref::steal(frame::multiply(quotient.get(), full));
                if (!p) return -1;
                a = Ref::steal(call_round(round.get(), p.get(), digits));
            }
            return a ? PyList_Append(result.get(), a.get()) : -1;
        }) < 0)
        return nullptr;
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
