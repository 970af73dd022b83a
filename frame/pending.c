/* Reading the interpreter's pending-work flags.  The flags live in its
 * internal state, whose headers are C-only; nothing else of the frame needs
 * them. */
#define Py_BUILD_CORE 1
#include <Python.h>
#include "detail/capi.h"
#include "internal/pycore_interp.h"
#include "internal/pycore_pystate.h"
#include "internal/pycore_runtime.h"


/* The dict of the interpreter's builtins module (borrowed). */
PyObject *frame_builtins(void)
{
    return _PyInterpreterState_GET()->builtins;
}

/* Where that flag lives for the calling thread's interpreter. */
const int *frame_eval_breaker_flag(void)
{
    PyThreadState *ts = _PyThreadState_GET();
    return (const int *)&ts->interp->ceval.eval_breaker._value;
}

static void recompute_eval_breaker(PyInterpreterState *interp)
{
    struct _ceval_state *c = &interp->ceval;
    int value = _Py_atomic_load_relaxed(&c->gil_drop_request)
        | (_Py_atomic_load_relaxed(&_PyRuntime.ceval.signals_pending)
           && _Py_ThreadCanHandleSignals(interp))
        | (_Py_atomic_load_relaxed(&c->pending.calls_to_do)
           && _Py_ThreadCanHandlePendingCalls())
        | c->pending.async_exc;
    _Py_atomic_store_relaxed(&c->eval_breaker, value);
}

/* Does what the eval loop does when its breaker is set: signal handlers
 * and pending calls, a hand-over of the GIL to a thread that asked for it,
 * and an asynchronous exception posted for this thread. */
int frame_handle_pending(void)
{
    PyThreadState *ts = _PyThreadState_GET();
    PyInterpreterState *interp = ts->interp;
    struct _ceval_state *c = &interp->ceval;

    if (_Py_atomic_load_relaxed(&_PyRuntime.ceval.signals_pending)
        || _Py_atomic_load_relaxed(&c->pending.calls_to_do)) {
        if (Py_MakePendingCalls() != 0 && PyErr_Occurred())
            return -1;
    }
    if (_Py_atomic_load_relaxed(&c->gil_drop_request)) {
        PyThreadState *saved = PyEval_SaveThread();
        PyEval_RestoreThread(saved);
    }
    if (ts->async_exc != NULL) {
        PyObject *exc = ts->async_exc;
        ts->async_exc = NULL;
        c->pending.async_exc = 0;
        recompute_eval_breaker(interp);
        PyErr_SetNone(exc);
        Py_DECREF(exc);
        return -1;
    }
    return 0;
}

/* Whether `obj` is the interpreter's own builtin `name`: the object that the
 * builtins module held under that name when the interpreter started (the
 * start-up copy of the builtins dict, which later rebinding never touches).
 * 1 or 0; leaves any pending exception as it was. */
int frame_is_original_builtin(PyObject *obj, PyObject *name)
{
    PyInterpreterState *interp = _PyInterpreterState_GET();
    PyObject *copy = interp->builtins_copy;
    if (copy == NULL || !PyDict_CheckExact(copy))
        return 0;
    PyObject *original = PyDict_GetItem(copy, name);
    return original != NULL && original == obj;
}

/* The object that the builtins module held under `name` when the
 * interpreter started (borrowed), or NULL. */
PyObject *frame_original_builtin(PyObject *name)
{
    PyObject *copy = _PyInterpreterState_GET()->builtins_copy;
    if (copy == NULL || !PyDict_CheckExact(copy))
        return NULL;
    return PyDict_GetItem(copy, name);
}
