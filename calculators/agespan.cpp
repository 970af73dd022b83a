// agespan(datum1, datum2): the whole years from one year-month-day date text
// to another, negative when the second lies before the first.
#include "frame.hpp"

using frame::Ref;

namespace {

// The body's constants: the parse format first, then the names it looks up.
enum Const : Py_ssize_t { kFormat, kDatetime, kStrptime, kYear, kMonth, kDay, kConstCount };

// The slot order must match Const, since every lookup goes by index. PyTuple_SET_ITEM takes over
// the reference to s, so a string that fails midway only needs the tuple dropped, which frees the
// slots filled so far.
PyObject* agespan_consts() {
    Ref consts = Ref::steal(PyTuple_New(kConstCount));
    if (!consts) return nullptr;
    const char* texts[kConstCount] = {"%Y-%m-%d", "datetime", "strptime", "year", "month", "day"};
    for (Py_ssize_t i = 0; i < kConstCount; ++i) {
        PyObject* s = i == kFormat ? PyUnicode_FromString(texts[i])
                                   : PyUnicode_InternFromString(texts[i]);
        if (!s) return nullptr;
        PyTuple_SET_ITEM(consts.get(), i, s);
    }
    return consts.release();
}

// datetime.strptime(text, date_format), with the global `datetime` read now.
PyObject* parse(frame::Function* self, PyObject* text) {
    Ref cls = Ref::steal(frame::global(self, self->constant(kDatetime)));
    if (!cls) return nullptr;
    Ref strptime = Ref::steal(PyObject_GetAttr(cls.get(), self->constant(kStrptime)));
    if (!strptime) return nullptr;
    PyObject* args[] = {text, self->constant(kFormat)};
    // A text that does not fit the format raises ValueError here, which reaches the caller as
    // nullptr.
    return PyObject_Vectorcall(strptime.get(), args, 2, nullptr);
}

// (d.month, d.day), the attributes read in that order.
PyObject* month_day(frame::Function* self, PyObject* d) {
    Ref month = Ref::steal(PyObject_GetAttr(d, self->constant(kMonth)));
    if (!month) return nullptr;
    Ref day = Ref::steal(PyObject_GetAttr(d, self->constant(kDay)));
    if (!day) return nullptr;
    return PyTuple_Pack(2, month.get(), day.get());
}

// Takes the difference of the years, then one less if the end's month and day come before the
// start's. From 2000-05-20 to 2024-05-19 that is 24 - 1 = 23; from 2000-05-20 to 2000-05-19 it is
// 0 - 1 = -1.
PyObject* agespan(frame::Function* self, PyObject* const* args) {
    // Both texts are parsed before any attribute is read, so a bad datum1 raises before datum2 is
    // looked at.
    Ref d1 = Ref::steal(parse(self, args[0]));
    if (!d1) return nullptr;
    Ref d2 = Ref::steal(parse(self, args[1]));
    if (!d2) return nullptr;

    Ref years_diff;
    {
        Ref y2 = Ref::steal(PyObject_GetAttr(d2.get(), self->constant(kYear)));
        if (!y2) return nullptr;
        Ref y1 = Ref::steal(PyObject_GetAttr(d1.get(), self->constant(kYear)));
        if (!y1) return nullptr;
        years_diff = Ref::steal(PyNumber_Subtract(y2.get(), y1.get()));
        if (!years_diff) return nullptr;
    }

    // Tuples compare by month first and by day only within equal months. A start on 29 February
    // therefore completes its year on 1 March when the end year has no such day: (2, 28) is still
    // below (2, 29).
    Ref end = Ref::steal(month_day(self, d2.get()));
    if (!end) return nullptr;
    Ref start = Ref::steal(month_day(self, d1.get()));
    if (!start) return nullptr;
    int before = frame::lt(end.get(), start.get());
    // The comparison has three outcomes, and a negative one means an exception is pending, so it
    // must be ruled out before the value is used as a truth value.
    if (before < 0) return nullptr;
    if (before) {
        Ref one = Ref::steal(PyLong_FromLong(1));
        if (!one) return nullptr;
        years_diff = Ref::steal(PyNumber_InPlaceSubtract(years_diff.get(), one.get()));
        if (!years_diff) return nullptr;
    }
    return years_diff.release();
}

const frame::Spec agespan_spec{
    .name = "agespan",
    .params = {"datum1", "datum2"},
    .body = agespan,
    .consts = agespan_consts,
};

}  // namespace

FRAME_MODULE(agespan, frame::import_from("datetime", "datetime"), frame::def(agespan_spec))
