#include "number.hpp"

#include <climits>
#include <cmath>

namespace frame {

namespace {

// Two operands a double holds exactly, as the interpreter's float operation
// would read them: floats, or ints of at most 53 bits beside a float.  Two
// ints are left to int arithmetic, except for true division.
bool float_operands(PyObject* a, PyObject* b, double* x, double* y) {
    if (PyFloat_CheckExact(a)) {
        *x = PyFloat_AS_DOUBLE(a);
        return fastnum::exact_double(b, y);
    }
    if (PyFloat_CheckExact(b)) {
        *y = PyFloat_AS_DOUBLE(b);
        return fastnum::exact_int_double(a, x);
    }
    return false;
}

// An int of the builtin sum's int run: its value when it fits a C long.
bool long_value(PyObject* item, long* out) {
    if (!PyLong_CheckExact(item) && !PyBool_Check(item)) return false;
    long long v;
    if (fastnum::small_int(item, &v)) {
        *out = static_cast<long>(v);
        return true;
    }
    int overflow = 0;
    *out = PyLong_AsLongAndOverflow(item, &overflow);
    return overflow == 0;
}

}  // namespace

PyObject* add(PyObject* a, PyObject* b) {
    double x, y;
    if (float_operands(a, b, &x, &y)) return PyFloat_FromDouble(x + y);
    return PyNumber_Add(a, b);
}

PyObject* multiply(PyObject* a, PyObject* b) {
    double x, y;
    if (float_operands(a, b, &x, &y)) return PyFloat_FromDouble(x * y);
    return PyNumber_Multiply(a, b);
}

PyObject* true_divide(PyObject* a, PyObject* b) {
    // Two ints below 2**53 divide as doubles in the interpreter too.
    double x, y;
    if ((float_operands(a, b, &x, &y) ||
         (fastnum::exact_int_double(a, &x) && fastnum::exact_int_double(b, &y))) &&
        y != 0.0)
        return PyFloat_FromDouble(x / y);
    return PyNumber_TrueDivide(a, b);
}

PyObject* sum(PyObject* iterable, SumCheck when, PyObject* start) {
    Cursor items;
    if (items.open(iterable) < 0) return nullptr;
    Pending pending;
    auto check = [&] { return when == SumCheck::Here ? pending() : 0; };
    Ref result = Ref::borrow(start);  // NULL while the partial sum is in `i_result`
    // The int run: the partial sum is an int that fits a C long and grows in one.
    long i_result = 0;
    if (result && PyLong_CheckExact(result.get())) {
        int overflow = 0;
        i_result = PyLong_AsLongAndOverflow(result.get(), &overflow);
        if (!overflow) result.reset();
    }
    while (!result) {
        Ref item = Ref::steal(items.next());
        if (!item) return PyErr_Occurred() ? nullptr : PyLong_FromLong(i_result);
        long b, s;
        if (long_value(item.get(), &b) && !__builtin_add_overflow(i_result, b, &s)) {
            i_result = s;
            if (check() < 0) return nullptr;
            continue;
        }
        Ref partial = Ref::steal(PyLong_FromLong(i_result));
        if (!partial) return nullptr;
        result = Ref::steal(PyNumber_Add(partial.get(), item.get()));
        if (!result || check() < 0) return nullptr;
        break;
    }
    // The float run, entered only from the int run's first other item.
    if (PyFloat_CheckExact(result.get())) {
        double f_result = PyFloat_AS_DOUBLE(result.get());
        result.reset();
        for (;;) {
            Ref item = Ref::steal(items.next());
            if (!item) return PyErr_Occurred() ? nullptr : PyFloat_FromDouble(f_result);
            if (PyFloat_CheckExact(item.get())) {
                f_result += PyFloat_AS_DOUBLE(item.get());
                if (check() < 0) return nullptr;
                continue;
            }
            if (PyLong_Check(item.get())) {
                int overflow = 0;
                const long v = PyLong_AsLongAndOverflow(item.get(), &overflow);
                if (!overflow) {
                    f_result += static_cast<double>(v);
                    if (check() < 0) return nullptr;
                    continue;
                }
            }
            Ref partial = Ref::steal(PyFloat_FromDouble(f_result));
            if (!partial) return nullptr;
            result = Ref::steal(PyNumber_Add(partial.get(), item.get()));
            if (!result || check() < 0) return nullptr;
            break;
        }
    }
    // Every other partial sum: the interpreter's addition, to the end.
    for (;;) {
        Ref item = Ref::steal(items.next());
        if (!item) return PyErr_Occurred() ? nullptr : result.release();
        result = Ref::steal(PyNumber_Add(result.get(), item.get()));
        if (!result || check() < 0) return nullptr;
    }
}

PyObject* round(PyObject* number, PyObject* ndigits) {
    // float.__round__ of an exact float (a built-in type's method is fixed).
    // Bench "docscout 200 short docs": about 3% fewer instructions per call.
    long long n;
    double r;
    if (PyFloat_CheckExact(number) && PyLong_CheckExact(ndigits) && fastnum::small_int(ndigits, &n) &&
        n >= 0 && n <= 22 && round_double(PyFloat_AS_DOUBLE(number), static_cast<int>(n), &r))
        return PyFloat_FromDouble(r);
    static PyObject* const round_name = PyUnicode_InternFromString("__round__");
    if (!round_name) return nullptr;
    PyTypeObject* type = Py_TYPE(number);
    if (!type->tp_dict && PyType_Ready(type) < 0) return nullptr;
    Ref method = Ref::borrow(type_lookup(type, round_name));
    if (!method) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError, "type %.100s doesn't define __round__ method", type->tp_name);
        return nullptr;
    }
    if (descrgetfunc get = Py_TYPE(method.get())->tp_descr_get) {
        method = Ref::steal(get(method.get(), number, reinterpret_cast<PyObject*>(type)));
        if (!method) return nullptr;
    }
    return ndigits == Py_None ? PyObject_CallNoArgs(method.get()) : PyObject_CallOneArg(method.get(), ndigits);
}

}  // namespace frame
