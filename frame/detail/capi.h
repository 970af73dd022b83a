/* The frame's C entry points: the parts that read the interpreter's internal
 * state, whose headers are C-only (pending.c, dictkeys.c).  Declared once for
 * the C and the C++ side; tools reach them only through frame.hpp. */
#ifndef FRAME_DETAIL_CAPI_H
#define FRAME_DETAIL_CAPI_H

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pending interpreter work (pending.c). */
const int *frame_eval_breaker_flag(void);
int frame_handle_pending(void);

/* Builtins (pending.c). */
PyObject *frame_builtins(void);
int frame_is_original_builtin(PyObject *obj, PyObject *name);
PyObject *frame_original_builtin(PyObject *name);

/* An exact dict's key layout (dictkeys.c). */
int frame_dict_str_keys(PyObject *dict);
int frame_dict_plain_keys(PyObject *dict);
Py_ssize_t frame_dict_entry_count(PyObject *dict);

#ifdef __cplusplus
}
#endif

#endif
