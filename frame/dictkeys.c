/* Whether an exact dict holds only exact str keys.  The key kind lives in
 * the interpreter's internal dict layout, whose headers are C-only. */
#define Py_BUILD_CORE 1
#include <Python.h>
#include "internal/pycore_dict.h"

int frame_dict_str_keys(PyObject *dict);

int frame_dict_str_keys(PyObject *dict)
{
    return DK_IS_UNICODE(((PyDictObject *)dict)->ma_keys);
}
