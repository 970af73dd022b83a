// Scoped interpreter states that a body enters and must leave on every way
// out, C++ exceptions included.
#pragma once

#include "frame.hpp"

namespace frame {

// An `except` clause entered: the pending exception (normalized, with its
// traceback) becomes the thread's handled exception, as the eval loop makes
// it for the handler's body, so an exception raised there carries it as its
// __context__ and sys.exc_info() shows it.  Leaving gives back the handled
// exception of before and drops the caught one.
class Handling {
public:
    Handling() {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        PyErr_NormalizeException(&type, &value, &tb);
        if (tb && value) PyException_SetTraceback(value, tb);
        Py_XDECREF(type);
        Py_XDECREF(tb);
        info_ = PyThreadState_Get()->exc_info;
        outer_ = info_->exc_value;
        info_->exc_value = value;  // takes the fetched reference
    }
    ~Handling() {
        PyObject* caught = info_->exc_value;
        info_->exc_value = outer_;
        Py_XDECREF(caught);
    }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    _PyErr_StackItem* info_;
    PyObject* outer_;  // the stack item's own reference, held while away
};

// A list's items taken out of it for the time of a native sort, as list.sort
// takes them: the list reads as empty, and any change made to it meanwhile
// shows in modified().  Leaving puts the items back and releases whatever
// was added in between, as list.sort does.
class DetachedItems {
public:
    explicit DetachedItems(PyObject* list) : list_(reinterpret_cast<PyListObject*>(list)) {
        size_ = Py_SIZE(list_);
        items_ = list_->ob_item;
        allocated_ = list_->allocated;
        Py_SET_SIZE(list_, 0);
        list_->ob_item = nullptr;
        list_->allocated = -1;  // any change to the list sets it again
    }
    ~DetachedItems() {
        PyObject** added = list_->ob_item;
        Py_ssize_t added_size = Py_SIZE(list_);
        Py_SET_SIZE(list_, size_);
        list_->ob_item = items_;
        list_->allocated = allocated_;
        if (added) {
            while (--added_size >= 0) Py_XDECREF(added[added_size]);
            PyMem_Free(added);
        }
    }
    DetachedItems(const DetachedItems&) = delete;
    DetachedItems& operator=(const DetachedItems&) = delete;

    Py_ssize_t size() const { return size_; }
    // The items, still owned by the list; their order may be changed.
    PyObject** items() const { return items_; }
    bool modified() const { return list_->allocated != -1; }

private:
    PyListObject* list_;
    Py_ssize_t size_;
    PyObject** items_;
    Py_ssize_t allocated_;
};

}  // namespace frame
