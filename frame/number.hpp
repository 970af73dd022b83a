// Number operations as the interpreter performs them: the builtin sum, true
// division, multiplication, addition and round(x, n).  Exact ints and floats
// whose values a double holds are computed as doubles, which give what the
// interpreter's own int and float operations give; everything else takes
// the object protocol.
#pragma once

#include "fastnum.hpp"
#include "frame.hpp"
#include "mapping.hpp"

#include <cmath>

namespace frame {

// a + b, a * b and a / b, each with a as the left operand: new reference,
// or NULL with the interpreter's exception (a zero divisor included).
PyObject* add(PyObject* a, PyObject* b);
PyObject* multiply(PyObject* a, PyObject* b);
PyObject* true_divide(PyObject* a, PyObject* b);

// Who runs the pending-work check of a sum's loop.
enum class SumCheck {
    Here,        // after every item, as every loop over caller data does
    InIterator,  // the iterator's own resumption runs it (a generator's)
};

// sum(iterable, start): start (the int 0 when NULL) plus every item, from
// left to right, the partial sum as the left operand.  As the builtin does, a
// run of ints that fit a C long is added in a machine word and a run of
// floats (with such ints among them) in a double, from the first float on.
PyObject* sum(PyObject* iterable, SumCheck check = SumCheck::Here, PyObject* start = nullptr);

// round(x, ndigits) for a finite double x and 0 <= ndigits <= 22, where the
// interpreter's float rounding is settled with the fused multiply-add: true
// with the result in *out when |x * 10**ndigits| < 2**52, else false.
inline bool round_double(double x, int ndigits, double* out) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (ndigits < 0 || ndigits > 22 || !std::isfinite(x)) return false;
    // x * 10**n == p + e exactly.  Below 2**52, p - nearbyint(p) is exact and
    // e can tip the result only when p sits exactly halfway; the count n of
    // units is then exact, and n / 10**n is the double nearest to it, as the
    // interpreter's reading of the rounded decimal text gives.
    const double scale = kPowers[ndigits];
    const double p = x * scale;
    if (!(std::fabs(p) < 0x1p52)) return false;
    const double e = std::fma(x, scale, -p);
    double n = std::nearbyint(p);
    const double d = p - n;
    if (d == 0.5 && e > 0.0)
        n += 1.0;
    else if (d == -0.5 && e < 0.0)
        n -= 1.0;
    *out = std::copysign(n / scale, x);
    return true;
}

// What the builtin round does with `number` and `ndigits` (None: no digits):
// number's type's __round__, called with ndigits.
PyObject* round(PyObject* number, PyObject* ndigits);

// sum(<generator expression>) over `walk`, the generator expression's loop
// run here while term(key, value, &x) gives the next item's term as a double
// with nothing of the caller's run (key and value borrowed) and no
// interpreter work pending.  Where that stops, a generator of `genexpr` is
// made with the body that make(check_first) gives, at the item reached, and
// the sum goes on over it from the partial sum; when made for pending work,
// its body's first step must run that check, inside the generator.
template <class Term, class Make>
PyObject* sum_walk(Code* genexpr, MappingWalk& walk, Term term, Make make) {
    Pending pending;
    double partial = 0.0;  // the int 0 plus floats adds as 0.0 plus them
    bool started = false;
    for (bool first = true;; first = false) {
        const bool due = !first && pending.due();
        PyObject *key, *value;
        Py_ssize_t after;
        double x;
        const int r = due ? -1 : walk.peek(&key, &value, &after);
        if (r > 0 && term(key, value, &x)) {
            walk.take(after);
            partial += x;
            started = true;
            continue;
        }
        Ref sum_so_far = Ref::steal(started ? PyFloat_FromDouble(partial) : PyLong_FromLong(0));
        if (!sum_so_far || r == 0) return sum_so_far.release();
        Ref gen = Ref::steal(make_generator(genexpr, make(due)));
        if (!gen) return nullptr;
        return sum(gen.get(), SumCheck::InIterator, sum_so_far.get());
    }
}

}  // namespace frame
