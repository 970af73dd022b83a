// from datetime import datetime
//
// def agespan(datum1, datum2):
//     date_format = "%Y-%m-%d"
//     d1 = datetime.strptime(datum1, date_format)
//     d2 = datetime.strptime(datum2, date_format)
//     years_diff = d2.year - d1.year
//     if (d2.month, d2.day) < (d1.month, d1.day):
//         years_diff -= 1
//     return years_diff
#include "constants.hpp"

using frame::Ref;

namespace {

enum Const { kDateFormat, kDatetime, kStrptime, kYear, kMonth, kDay, kOne, kConstCount };

PyObject* agespan_consts() {
    // The format is a literal, not a name: not interned.
    return frame::constants<kConstCount>(PyUnicode_FromString("%Y-%m-%d"), frame::str("datetime"),
                                         frame::str("strptime"), frame::str("year"),
                                         frame::str("month"), frame::str("day"), frame::integer(1));
}

// datetime.strptime(text, date_format), with the global `datetime` read now.
PyObject* parse(frame::Function* self, PyObject* text) {
    Ref cls = Ref::steal(frame::global(self, self->constant(kDatetime)));
    if (!cls) return nullptr;
    Ref strptime = Ref::steal(PyObject_GetAttr(cls.get(), self->constant(kStrptime)));
    if (!strptime) return nullptr;
    PyObject* args[] = {text, self->constant(kDateFormat)};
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

PyObject* agespan(frame::Function* self, PyObject* const* args) {
    // d1 = datetime.strptime(datum1, date_format)
    Ref d1 = Ref::steal(parse(self, args[0]));
    if (!d1) return nullptr;
    // d2 = datetime.strptime(datum2, date_format)
    Ref d2 = Ref::steal(parse(self, args[1]));
    if (!d2) return nullptr;

    // years_diff = d2.year - d1.year
    Ref years_diff;
    {
        Ref y2 = Ref::steal(PyObject_GetAttr(d2.get(), self->constant(kYear)));
        if (!y2) return nullptr;
        Ref y1 = Ref::steal(PyObject_GetAttr(d1.get(), self->constant(kYear)));
        if (!y1) return nullptr;
        years_diff = Ref::steal(PyNumber_Subtract(y2.get(), y1.get()));
        if (!years_diff) return nullptr;
    }

    // if (d2.month, d2.day) < (d1.month, d1.day):
    Ref end = Ref::steal(month_day(self, d2.get()));
    if (!end) return nullptr;
    Ref start = Ref::steal(month_day(self, d1.get()));
    if (!start) return nullptr;
    int before = frame::lt(end.get(), start.get());
    if (before < 0) return nullptr;
    if (before) {
        // years_diff -= 1
        years_diff = Ref::steal(PyNumber_InPlaceSubtract(years_diff.get(), self->constant(kOne)));
        if (!years_diff) return nullptr;
    }
    // return years_diff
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
