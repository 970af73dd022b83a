/* Whether an exact dict holds only exact str keys.  The key kind lives in
 * the interpreter's internal dict layout, whose headers are C-only. */
#define Py_BUILD_CORE 1
#include <Python.h>
#include "detail/capi.h"
#include "internal/pycore_dict.h"


int frame_dict_str_keys(PyObject *dict)
{
    return DK_IS_UNICODE(((PyDictObject *)dict)->ma_keys);
}


/* Whether every key of an exact dict is an exact str or an exact int.  A
 * unicode-keyed table answers at once; any other is read entry by entry. */
int frame_dict_plain_keys(PyObject *dict)
{
    PyDictKeysObject *keys = ((PyDictObject *)dict)->ma_keys;
    if (DK_IS_UNICODE(keys))
        return 1;
    PyDictKeyEntry *entries = DK_ENTRIES(keys);
    Py_ssize_t n = keys->dk_nentries;
    for (Py_ssize_t i = 0; i < n; i++) {
        PyObject *key = entries[i].me_key;
        if (key != NULL && !PyLong_CheckExact(key) && !PyUnicode_CheckExact(key))
            return 0;
    }
    return 1;
}

/* The number of entries that frame_dict_plain_keys reads: the keys in use
 * and the slots of deleted ones. */
Py_ssize_t frame_dict_entry_count(PyObject *dict)
{
    return ((PyDictObject *)dict)->ma_keys->dk_nentries;
}
