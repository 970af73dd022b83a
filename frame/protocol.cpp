// Comparison, unpacking and name look-up as interpreted code performs them,
// and the generator type behind generator expressions.
#include "frame.hpp"

#include <new>

namespace frame {

namespace {

// Returns 1, 0 or -1 with an exception, so callers must test for a negative value before using it
// as a truth value. Results other than True and False, such as an array, go through their own
// truth test, which may raise.
int compare(PyObject* a, PyObject* b, int op) {
    // PyObject_RichCompare has no identity shortcut, unlike PyObject_RichCompareBool, so a NaN
    // compared with itself stays unequal.
    Ref r = Ref::steal(PyObject_RichCompare(a, b, op));
    if (!r) return -1;
    if (r.get() == Py_True) return 1;
    if (r.get() == Py_False) return 0;
    return PyObject_IsTrue(r.get());
}

}  // namespace

int eq_slow(PyObject* a, PyObject* b) { return compare(a, b, Py_EQ); }

int lt(PyObject* a, PyObject* b) { return compare(a, b, Py_LT); }

int le(PyObject* a, PyObject* b) { return compare(a, b, Py_LE); }

int unpack_slow(PyObject* item, Py_ssize_t n, Ref* out) {
    // An exact tuple or list is unpacked from its items; its iteration could
    // show nothing else.
    if (PyTuple_CheckExact(item) || PyList_CheckExact(item)) {
        Py_ssize_t size = Py_SIZE(item);
        if (size == n) {
            PyObject** items = PyTuple_CheckExact(item) ? &PyTuple_GET_ITEM(item, 0)
                                                        : &PyList_GET_ITEM(item, 0);
            for (Py_ssize_t i = 0; i < n; ++i) out[i] = Ref::borrow(items[i]);
            return 0;
        }
        if (size < n)
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %zd, got %zd)",
                         n, size);
        else
            PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
        return -1;
    }
    Ref it = Ref::steal(PyObject_GetIter(item));
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(item)->tp_iter == nullptr &&
            !PySequence_Check(item)) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                         Py_TYPE(item)->tp_name);
        }
        return -1;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        out[i] = Ref::steal(PyIter_Next(it.get()));
        if (!out[i]) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError,
                             "not enough values to unpack (expected %zd, got %zd)", n, i);
            for (Py_ssize_t j = 0; j < i; ++j) out[j].reset();
            return -1;
        }
    }
    Ref extra = Ref::steal(PyIter_Next(it.get()));
    if (!extra && !PyErr_Occurred()) return 0;
    if (extra) PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
    for (Py_ssize_t j = 0; j < n; ++j) out[j].reset();
    return -1;
}

// The pending NameError carries the name, as the interpreter's own does.
void set_name_attribute(PyObject* name) {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    if (value && PyObject_SetAttrString(value, "name", name) < 0) PyErr_Clear();
    PyErr_Restore(type, value, tb);
}

namespace {

void name_error(PyObject* name) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    set_name_attribute(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// The interpreter's own builtins

namespace {

// The builtins whose work a fast path may stand in for, with the method
// table entry of each original.  Those entries are static in the
// interpreter, one per builtin for the process: a builtin function object
// carrying that entry is the interpreter's own builtin, in any of its
// interpreters, and nothing else can carry it.  Recorded when a module
// body runs; never changed after.
struct Original {
    const char* text;
    PyObject* name;     // interned
    PyMethodDef* entry;
};
Original originals[] = {
    {"round", nullptr, nullptr}, {"max", nullptr, nullptr}, {"min", nullptr, nullptr},
    {"sum", nullptr, nullptr},   {"len", nullptr, nullptr}, {"sorted", nullptr, nullptr},
};

}  // namespace

int record_original_builtins() {
    for (Original& o : originals) {
        if (o.entry) continue;
        Ref name = Ref::steal(PyUnicode_InternFromString(o.text));
        if (!name) return -1;
        PyObject* original = frame_original_builtin(name.get());
        if (!original || !PyCFunction_Check(original)) continue;
        o.entry = reinterpret_cast<PyCFunctionObject*>(original)->m_ml;
        o.name = name.release();  // kept for the process, as interned names are
    }
    return 0;
}

bool is_original_builtin(PyObject* obj, PyObject* name) {
    for (const Original& o : originals) {
        if (o.name == name)
            return o.entry && PyCFunction_Check(obj) &&
                   reinterpret_cast<PyCFunctionObject*>(obj)->m_ml == o.entry;
    }
    return frame_is_original_builtin(obj, name) != 0;
}

PyObject* builtin(PyObject* name) {
    PyObject* v = PyDict_GetItemWithError(frame_builtins(), name);
    if (v) return Py_NewRef(v);
    if (!PyErr_Occurred()) name_error(name);
    return nullptr;
}

PyObject* builtin(const char* name) {
    Ref s = Ref::steal(PyUnicode_InternFromString(name));
    if (!s) return nullptr;
    return builtin(s.get());
}

// Module globals come first, so a module-level `max` hides the builtin one. Returns a new
// reference.
PyObject* global(Function* f, PyObject* name) {
    PyObject* v = PyDict_GetItemWithError(f->globals, name);
    if (v) return Py_NewRef(v);
    if (PyErr_Occurred()) return nullptr;
    return builtin(name);
}

// ---------------------------------------------------------------------------
// Generators

namespace {

// Owns its body and a reference to its code object. The body goes as soon as iteration ends, while
// the code stays until deallocation because the name getters and repr still read it.
struct Generator {
    PyObject_HEAD
    Code* code;
    GenBody* body;  // NULL once exhausted
    Pending check;  // the pending-work check of the generator's interpreter
    // Stays false until the first gen_next, which therefore skips the pending-work check.
    bool started;
    bool running;
    PyObject* weakrefs;
};

void gen_finish(Generator* g) {
    // The field is emptied before the delete: destroying the body can release objects whose
    // finalizers run Python code, and that code must find the generator exhausted. Calling this
    // again is harmless, as deleting NULL does nothing.
    GenBody* b = g->body;
    g->body = nullptr;
    delete b;
}

int gen_traverse(PyObject* self, visitproc visit, void* arg) {
    Generator* g = reinterpret_cast<Generator*>(self);
    Py_VISIT(g->code);
    if (g->body) return g->body->traverse(visit, arg);
    return 0;
}

int gen_clear(PyObject* self) {
    Generator* g = reinterpret_cast<Generator*>(self);
    // While running, the body's next() is still on the stack, so the body must not be freed under
    // it.
    if (!g->running) gen_finish(g);
    return 0;
}

void gen_dealloc(PyObject* self) {
    Generator* g = reinterpret_cast<Generator*>(self);
    // Untracked first, so that a collection triggered by the releases below does not traverse a
    // half-destroyed object.
    PyObject_GC_UnTrack(self);
    if (g->weakrefs) PyObject_ClearWeakRefs(self);
    gen_finish(g);
    Py_CLEAR(g->code);
    Py_TYPE(self)->tp_free(self);
}

// One step of the body.  No C++ exception leaves it: an allocation that
// failed inside is the interpreter's MemoryError.
PyObject* gen_step(Generator* g) noexcept {
    try {
        return g->body->next();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected C++ exception in a generator");
        return nullptr;
    }
}

// The generator ends with the exception set: a StopIteration escaping the
// body is not the end of the generator, as in every generator since PEP 479.
PyObject* gen_fail(Generator* g) {
    gen_finish(g);
    if (PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_StopIteration))
        _PyErr_FormatFromCause(PyExc_RuntimeError, "generator raised StopIteration");
    return nullptr;
}

bool gen_busy(Generator* g) {
    if (!g->running) return false;
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return true;
}

PyObject* gen_next(PyObject* self) {
    Generator* g = reinterpret_cast<Generator*>(self);
    if (gen_busy(g)) return nullptr;
    if (!g->body) return nullptr;
    g->running = true;
    // A resumed generator expression is at the end of a loop iteration.
    if (g->started && g->check() < 0) {
        g->running = false;
        gen_finish(g);
        return nullptr;
    }
    g->started = true;
    PyObject* r = gen_step(g);
    g->running = false;
    if (!r) return gen_fail(g);
    return r;
}

// send(value): a generator expression drops the value its yield receives.
PyObject* gen_send(PyObject* self, PyObject* value) {
    Generator* g = reinterpret_cast<Generator*>(self);
    if (gen_busy(g)) return nullptr;
    if (!g->started && g->body && value != Py_None) {
        PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started generator");
        return nullptr;
    }
    PyObject* r = gen_next(self);
    if (!r && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return r;
}

// throw(type[, value[, traceback]]): the exception is raised where the
// generator stands; a generator expression handles none, so it ends with it.
PyObject* gen_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    Generator* g = reinterpret_cast<Generator*>(self);
    if (!_PyArg_CheckPositional("throw", nargs, 1, 3)) return nullptr;
    PyObject* typ = args[0];
    PyObject* val = nargs > 1 ? args[1] : nullptr;
    PyObject* tb = nargs > 2 ? args[2] : nullptr;
    if (tb == Py_None) tb = nullptr;
    if (tb && !PyTraceBack_Check(tb)) {
        PyErr_SetString(PyExc_TypeError, "throw() third argument must be a traceback object");
        return nullptr;
    }
    if (gen_busy(g)) return nullptr;
    Ref type_ref, value_ref, tb_ref = Ref::borrow(tb);
    if (PyExceptionClass_Check(typ)) {
        type_ref = Ref::borrow(typ);
        value_ref = Ref::borrow(val);
        PyObject *t = type_ref.release(), *v = value_ref.release(), *b = tb_ref.release();
        PyErr_NormalizeException(&t, &v, &b);
        type_ref = Ref::steal(t);
        value_ref = Ref::steal(v);
        tb_ref = Ref::steal(b);
        if (!value_ref) return nullptr;
    } else if (PyExceptionInstance_Check(typ)) {
        if (val && val != Py_None) {
            PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
            return nullptr;
        }
        value_ref = Ref::borrow(typ);
        type_ref = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(typ)));
        if (!tb_ref) tb_ref = Ref::steal(PyException_GetTraceback(typ));
    } else {
        PyErr_Format(PyExc_TypeError,
                     "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(typ)->tp_name);
        return nullptr;
    }
    const bool live = g->body != nullptr;
    PyErr_Restore(type_ref.release(), value_ref.release(), tb_ref.release());
    if (!live) return nullptr;
    g->started = true;
    return gen_fail(g);
}

// close(): GeneratorExit at the suspended yield ends the generator.
PyObject* gen_close(PyObject* self, PyObject*) {
    Generator* g = reinterpret_cast<Generator*>(self);
    if (gen_busy(g)) return nullptr;
    gen_finish(g);
    Py_RETURN_NONE;
}

PyMethodDef gen_methods[] = {
    {"send", gen_send, METH_O, nullptr},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(gen_throw)),
     METH_FASTCALL, nullptr},
    {"close", gen_close, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* gen_repr(PyObject* self) {
    Generator* g = reinterpret_cast<Generator*>(self);
    return PyUnicode_FromFormat("<generator object %U at %p>", g->code->qualname, self);
}

PyObject* gen_name(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<Generator*>(self)->code->name);
}

PyObject* gen_qualname(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<Generator*>(self)->code->qualname);
}

PyObject* gen_running(PyObject* self, void*) {
    return PyBool_FromLong(reinterpret_cast<Generator*>(self)->running);
}

// The missing setters make these attributes read-only, and the all-null entry ends the table.
PyGetSetDef gen_getset[] = {
    {"__name__", gen_name, nullptr, nullptr, nullptr},
    {"__qualname__", gen_qualname, nullptr, nullptr, nullptr},
    {"gi_running", gen_running, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject GeneratorType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "generator",
    .tp_basicsize = sizeof(Generator),
    .tp_dealloc = gen_dealloc,
    .tp_repr = gen_repr,
    .tp_getattro = PyObject_GenericGetAttr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
    .tp_traverse = gen_traverse,
    .tp_clear = gen_clear,
    .tp_weaklistoffset = offsetof(Generator, weakrefs),
    .tp_iter = PyObject_SelfIter,
    .tp_iternext = gen_next,
    .tp_methods = gen_methods,
    .tp_getset = gen_getset,
};

}  // namespace

// Takes over the body. If a step before release() fails, the unique_ptr still owns the body and
// frees it.
PyObject* make_generator(Code* code, std::unique_ptr<GenBody> body) {
    // Returns at once when the type is already set up, so calling it for each generator costs
    // little.
    if (PyType_Ready(&GeneratorType) < 0) return nullptr;
    Generator* g = PyObject_GC_New(Generator, &GeneratorType);
    if (!g) return nullptr;
    g->code = reinterpret_cast<Code*>(Py_NewRef(reinterpret_cast<PyObject*>(code)));
    g->body = body.release();
    // PyObject_GC_New runs no C++ constructors, so this member is constructed in place and the
    // others are assigned one by one.
    new (&g->check) Pending();
    g->started = false;
    g->running = false;
    g->weakrefs = nullptr;
    // Tracking comes last: from here on the collector may call gen_traverse, which reads code and
    // body.
    PyObject_GC_Track(g);
    return reinterpret_cast<PyObject*>(g);
}

}  // namespace frame
