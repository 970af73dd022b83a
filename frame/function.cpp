// Code and function objects, and the argument binder.
#include "frame.hpp"

#include <structmember.h>

#include <new>

namespace frame {

// Turns static definitions into objects that behave like Python functions, and carries each call
// to its C++ body. A Spec is first compiled by make_code into a Code tree, and new_function then
// wraps a Code with globals, defaults and closure cells. A call enters at function_vectorcall,
// which hands the caller's argument array straight to run_body when it already matches the
// parameters, and otherwise goes through bind to fill a slot array first. Several functions may
// share one Code, while the attributes that Python code can assign live in each Function. Closure
// cells are shared between the enclosing body and its nested functions, so both see a rebinding.
void set_name_attribute(PyObject* name);

namespace {

// Sizes the stack array of slots in bind_and_run. make_code refuses a longer parameter list, so
// bind can fill one slot per parameter without checking the bound again.
constexpr Py_ssize_t kMaxParams = 8;

// Interned on first use and kept for the life of the process; callers get a borrowed reference and
// must not release it.
PyObject* signature_name() {
    static PyObject* const name = PyUnicode_InternFromString("__signature__");
    return name;
}

// ---------------------------------------------------------------------------
// Code objects

void code_dealloc(PyObject* self) {
    // Also runs on a Code that make_code gave up halfway. The fields not yet reached are still
    // NULL then, hence Py_XDECREF throughout.
    Code* c = reinterpret_cast<Code*>(self);
    Py_XDECREF(c->name);
    Py_XDECREF(c->qualname);
    Py_XDECREF(c->params);
    Py_XDECREF(c->doc);
    Py_XDECREF(c->consts);
    Py_XDECREF(c->nested);
    Py_XDECREF(c->freevars);
    Py_TYPE(self)->tp_free(self);
}

// Has no garbage collector support: a Code holds names, constants and its inner Codes, and no
// pointer back to its parent or to a Function.
PyTypeObject CodeType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "frame.code",
    .tp_basicsize = sizeof(Code),
    .tp_dealloc = code_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
};

}  // namespace

// The compiled form of `spec`; `parent` is the qualified name of the
// enclosing definition, or NULL at module level.
Code* make_code(const Spec& spec, PyObject* parent) {
    // Costs little after the first call, as PyType_Ready returns at once for a type that is
    // already ready.
    if (PyType_Ready(&CodeType) < 0) return nullptr;
    if (static_cast<Py_ssize_t>(spec.params.size()) > kMaxParams) {
        PyErr_SetString(PyExc_SystemError, "too many parameters");
        return nullptr;
    }
    // PyType_GenericAlloc zeroes the object, so each early return below can let `self` drop a
    // partly filled Code.
    Ref self = Ref::steal(PyType_GenericAlloc(&CodeType, 0));
    if (!self) return nullptr;
    Code* c = reinterpret_cast<Code*>(self.get());
    // Only the address is kept, and run_body reads the body through it on each call, so the Spec
    // must outlive every function made from it.
    c->spec = &spec;
    c->name = PyUnicode_InternFromString(spec.name);
    if (!c->name) return nullptr;
    if (parent) {
        // For example, a definition `inner` inside `outer` gets "outer.<locals>.inner", and one
        // nested deeper extends that text again.
        c->qualname = PyUnicode_FromFormat("%U.<locals>.%U", parent, c->name);
        if (!c->qualname) return nullptr;
    } else {
        c->qualname = Py_NewRef(c->name);
    }
    c->params = PyTuple_New(static_cast<Py_ssize_t>(spec.params.size()));
    if (!c->params) return nullptr;
    Py_ssize_t i = 0;
    for (const char* p : spec.params) {
        // Interning matters for speed: keywords_in_order and the first search in bind compare
        // names by address, which works because keywords in source code are interned too.
        PyObject* s = PyUnicode_InternFromString(p);
        if (!s) return nullptr;
        PyTuple_SET_ITEM(c->params, i++, s);
    }
    c->doc = spec.doc ? PyUnicode_FromString(spec.doc) : Py_NewRef(Py_None);
    if (!c->doc) return nullptr;
    // The hook's new tuple is owned by the Code from here on. Function::constant indexes it
    // without a bounds check, so its order and length must match what the body asks for.
    c->consts = spec.consts ? spec.consts() : PyTuple_New(0);
    if (!c->consts) return nullptr;
    // Index i here names the cell at index i of a function's closure; unbound_free relies on that
    // pairing for its message.
    c->freevars = PyTuple_New(static_cast<Py_ssize_t>(spec.freevars.size()));
    if (!c->freevars) return nullptr;
    i = 0;
    for (const char* v : spec.freevars) {
        PyObject* s = PyUnicode_InternFromString(v);
        if (!s) return nullptr;
        PyTuple_SET_ITEM(c->freevars, i++, s);
    }
    c->nested = PyTuple_New(static_cast<Py_ssize_t>(spec.nested.size()));
    if (!c->nested) return nullptr;
    i = 0;
    for (const Spec* n : spec.nested) {
        // Recursion compiles the whole tree at once, so running an inner `def` later only needs a
        // new Function around an existing Code. The order of spec.nested is the index that
        // Function::nested takes.
        Code* inner = make_code(*n, c->qualname);
        if (!inner) return nullptr;
        PyTuple_SET_ITEM(c->nested, i++, reinterpret_cast<PyObject*>(inner));
    }
    return reinterpret_cast<Code*>(self.release());
}

namespace {

// ---------------------------------------------------------------------------
// Argument binding

void set_missing(Function* f, PyObject* const* slots, Py_ssize_t k, Py_ssize_t required) {
    // Sets the TypeError for required parameters left empty. If building the text fails, the early
    // returns leave the exception of that failure in place, so the caller can report an error
    // either way.
    Ref names = Ref::steal(PyList_New(0));
    if (!names) return;
    for (Py_ssize_t i = 0; i < required && i < k; ++i) {
        if (slots[i]) continue;
        // The repr supplies the quotes around each name in the message.
        Ref r = Ref::steal(PyObject_Repr(PyTuple_GET_ITEM(f->code->params, i)));
        if (!r || PyList_Append(names.get(), r.get()) < 0) return;
    }
    Py_ssize_t m = PyList_GET_SIZE(names.get());
    Ref text;
    // The list reads as in Python: 'a' for one name, 'a' and 'b' for two, 'a', 'b', and 'c' for
    // three or more.
    if (m == 1) {
        text = Ref::borrow(PyList_GET_ITEM(names.get(), 0));
    } else if (m == 2) {
        text = Ref::steal(PyUnicode_FromFormat("%U and %U", PyList_GET_ITEM(names.get(), 0),
                                               PyList_GET_ITEM(names.get(), 1)));
    } else {
        // The last name is held before the slice is removed, since the list may own the only
        // reference to that repr.
        Ref last = Ref::borrow(PyList_GET_ITEM(names.get(), m - 1));
        if (PyList_SetSlice(names.get(), m - 1, m, nullptr) < 0) return;
        Ref sep = Ref::steal(PyUnicode_FromString(", "));
        if (!sep) return;
        Ref head = Ref::steal(PyUnicode_Join(sep.get(), names.get()));
        if (!head) return;
        text = Ref::steal(PyUnicode_FromFormat("%U, and %U", head.get(), last.get()));
    }
    if (!text) return;
    PyErr_Format(PyExc_TypeError, "%U() missing %zd required positional argument%s: %U",
                 f->qualname, m, m == 1 ? "" : "s", text.get());
}

// Fills one slot per parameter and returns 0, or -1 with a TypeError or the error of a failed
// comparison. The slots are borrowed from `args` and `defaults`, so the caller keeps both alive
// while the body runs, and nothing needs releasing on failure.
int bind(Function* f, PyObject* defaults, PyObject* const* args, Py_ssize_t nargs,
         PyObject* kwnames, PyObject** slots) {
    PyObject* params = f->code->params;
    const Py_ssize_t k = PyTuple_GET_SIZE(params);
    // NULL marks a parameter as not given; the checks for duplicates, defaults and missing
    // arguments below all rest on it.
    for (Py_ssize_t i = 0; i < k; ++i) slots[i] = nullptr;

    // Keywords first, in the caller's order.
    if (kwnames) {
        // Keyword values follow the positional ones in `args`: for f(1, b=2) nargs is 1 and the
        // value of b is args[1].
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t j = 0; j < nkw; ++j) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, j);
            if (!PyUnicode_Check(key)) {
                PyErr_SetString(PyExc_TypeError, "keywords must be strings");
                return -1;
            }
            Py_ssize_t found = -1;
            // The search by address comes first because it settles interned names without reading
            // any text.
            for (Py_ssize_t i = 0; i < k; ++i) {
                if (PyTuple_GET_ITEM(params, i) == key) {
                    found = i;
                    break;
                }
            }
            if (found < 0) {
                // A name built at run time, such as a key of a ** dict, may be equal without being
                // the same object, so it is compared by value.
                for (Py_ssize_t i = 0; i < k; ++i) {
                    if (PyUnicode_Compare(PyTuple_GET_ITEM(params, i), key) == 0) {
                        found = i;
                        break;
                    }
                }
                // PyUnicode_Compare returns -1 both for "less" and for failure; only the error
                // indicator tells them apart.
                if (PyErr_Occurred()) return -1;
            }
            if (found < 0) {
                PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%U'",
                             f->qualname, key);
                return -1;
            }
            slots[found] = args[nargs + j];
        }
    }

    // Positional arguments, in parameter order.
    const Py_ssize_t npos = nargs < k ? nargs : k;
    // Surplus positional arguments are left out here and reported at the end, so a parameter given
    // twice is reported before a surplus.
    for (Py_ssize_t i = 0; i < npos; ++i) {
        // Without keywords every slot is still NULL at this point, so the test is needed only when
        // there are some.
        if (kwnames && slots[i]) {
            PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%U'",
                         f->qualname, PyTuple_GET_ITEM(params, i));
            return -1;
        }
        slots[i] = args[i];
    }

    // Defaults for what is left; everything else is missing.
    const Py_ssize_t d = defaults ? PyTuple_GET_SIZE(defaults) : 0;
    // Defaults belong to the last d parameters. With k = 3 and d = 1, required is 2 and slot 2
    // takes defaults[0]. A longer tuple may be assigned to __defaults__: with k = 1 and d = 3,
    // required is -2 and slot 0 takes defaults[2], the last one.
    const Py_ssize_t required = k - d;
    bool missing = false;
    for (Py_ssize_t i = 0; i < k; ++i) {
        if (slots[i]) continue;
        if (i >= required)
            slots[i] = PyTuple_GET_ITEM(defaults, i - required);
        else
            missing = true;
    }
    if (missing) {
        set_missing(f, slots, k, required);
        return -1;
    }

    // A surplus and a missing argument cannot occur together, as nargs > k has filled every slot.
    // With k = 2 and nargs = 3 the text says "takes 2 positional arguments but 3 were given", or
    // "takes from 1 to 2" when one parameter has a default.
    if (nargs > k) {
        if (d == 0)
            PyErr_Format(PyExc_TypeError, "%U() takes %zd positional argument%s but %zd%s were given",
                         f->qualname, k, k == 1 ? "" : "s", nargs, "");
        else
            PyErr_Format(PyExc_TypeError,
                         "%U() takes from %zd to %zd positional argument%s but %zd%s were given",
                         f->qualname, required, k, k == 1 ? "" : "s", nargs, "");
        return -1;
    }
    return 0;
}

// The body, as the call boundary: no C++ exception leaves it.  Everything
// the body made is owned by Refs, released on the way out; an allocation
// that failed inside is the interpreter's MemoryError.
PyObject* run_body(Function* f, PyObject* const* slots) noexcept {
    // The function is noexcept, so an exception that escaped both handlers would end the process.
    // Each handler turns one into a Python error and a NULL result, which is what the interpreter
    // expects from a failed call.
    try {
        return f->code->spec->body(f, slots);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected C++ exception in a function body");
        return nullptr;
    }
}

// Binding in full, out of line of the common call shapes.
[[gnu::noinline]] PyObject* bind_and_run(Function* f, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
    // The body may replace __defaults__; the slots keep pointing into the
    // tuple that was current when the call bound its arguments.
    Ref defaults = Ref::borrow(f->defaults);
    // Lives on the stack only for this call and owns nothing; `defaults` above and the caller's
    // array keep the objects alive.
    PyObject* slots[kMaxParams];
    if (bind(f, defaults.get(), args, nargs, kwnames, slots) < 0) return nullptr;
    return run_body(f, slots);
}

// Whether the keywords are the parameters after the positional arguments,
// in parameter order, by identity (a keyword in source code is the same
// interned str as the parameter name): then the arguments are the slots.
inline bool keywords_in_order(PyObject* params, Py_ssize_t nargs, PyObject* kwnames) {
    // For parameters (a, b, c) and the call f(1, b=2, c=3), nargs is 1 and kwnames is (b, c),
    // which match parameters 1 and 2, so args is already {1, 2, 3}. A differing order, a missing
    // name or an equal but distinct string gives false, and bind sorts it out.
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    if (nargs + nkw != PyTuple_GET_SIZE(params)) return false;
    for (Py_ssize_t j = 0; j < nkw; ++j)
        if (PyTuple_GET_ITEM(kwnames, j) != PyTuple_GET_ITEM(params, nargs + j)) return false;
    return true;
}

// The entry of every call, also of those that arrive through tp_call. On the short path the body
// reads the caller's own array, so it must treat `args` as read-only and borrowed.
// PyVectorcall_NARGS strips the flag bit that nargsf may carry beside the count.
PyObject* function_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf,
                              PyObject* kwnames) {
    Function* f = reinterpret_cast<Function*>(self);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    PyObject* params = f->code->params;
    // Every parameter given once, by position or by its own name in
    // parameter order: the arguments are the slots.
    if (!kwnames ? nargs == PyTuple_GET_SIZE(params) : keywords_in_order(params, nargs, kwnames))
        return run_body(f, args);
    return bind_and_run(f, args, nargs, kwnames);
}

// ---------------------------------------------------------------------------
// The function type

int function_traverse(PyObject* self, visitproc visit, void* arg) {
    // Reports every owned reference, so the collector can find cycles such as a nested function
    // held by a cell of its own closure. The weakrefs list is not owned and is left out.
    Function* f = reinterpret_cast<Function*>(self);
    Py_VISIT(f->code);
    Py_VISIT(f->globals);
    Py_VISIT(f->module);
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    Py_VISIT(f->doc);
    Py_VISIT(f->defaults);
    Py_VISIT(f->closure);
    Py_VISIT(f->dict);
    Py_VISIT(f->annotations);
    Py_VISIT(f->builtins);
    Py_VISIT(f->kwdefaults);
    return 0;
}

// Breaks reference cycles. It leaves code, name and qualname in place, since a call reads the code
// and repr reads the qualified name, and either may still happen while another object of the cycle
// holds this function.
int function_clear(PyObject* self) {
    Function* f = reinterpret_cast<Function*>(self);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->module);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->closure);
    Py_CLEAR(f->dict);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->builtins);
    Py_CLEAR(f->kwdefaults);
    return 0;
}

void function_dealloc(PyObject* self) {
    Function* f = reinterpret_cast<Function*>(self);
    // Untracked first, so that a collection started by one of the releases below does not visit a
    // half-cleared object.
    PyObject_GC_UnTrack(self);
    // Weak references go while the fields are still whole, because their callbacks can run Python
    // code.
    if (f->weakrefs) PyObject_ClearWeakRefs(self);
    function_clear(self);
    // These three are the references that function_clear keeps; they are dropped only here, when
    // nothing can use the function any more.
    Py_CLEAR(f->code);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_TYPE(self)->tp_free(self);
}

PyObject* function_repr(PyObject* self) {
    Function* f = reinterpret_cast<Function*>(self);
    return PyUnicode_FromFormat("<function %U at %p>", f->qualname, self);
}

PyObject* get_name(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<Function*>(self)->name);
}

int set_str_attr(PyObject** field, PyObject* value, const char* what) {
    // A setter gets NULL for `del`, so deleting the name fails with the same TypeError as a wrong
    // type. Subclasses of str are accepted.
    if (!value || !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
        return -1;
    }
    // Py_XSETREF stores the new value before it releases the old one, so code run by that release
    // finds a valid field.
    Py_XSETREF(*field, Py_NewRef(value));
    return 0;
}

int set_name(PyObject* self, PyObject* value, void*) {
    return set_str_attr(&reinterpret_cast<Function*>(self)->name, value, "__name__");
}

PyObject* get_qualname(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<Function*>(self)->qualname);
}

// The new text shows at once in repr, in the binder's messages and in pickling, which all read
// this field. The qualified name in the shared Code stays as it was, and nested functions made
// later still take theirs from there.
int set_qualname(PyObject* self, PyObject* value, void*) {
    return set_str_attr(&reinterpret_cast<Function*>(self)->qualname, value, "__qualname__");
}

PyObject* get_defaults(PyObject* self, void*) {
    Function* f = reinterpret_cast<Function*>(self);
    return Py_NewRef(f->defaults ? f->defaults : Py_None);
}

int set_defaults(PyObject* self, PyObject* value, void*) {
    Function* f = reinterpret_cast<Function*>(self);
    // None and `del` both remove the defaults, which makes every parameter required. A call
    // already bound is not affected, as bind_and_run holds the earlier tuple.
    if (value == Py_None) value = nullptr;
    if (value && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    Py_XSETREF(f->defaults, Py_XNewRef(value));
    return 0;
}

PyObject* get_kwdefaults(PyObject* self, void*) {
    Function* f = reinterpret_cast<Function*>(self);
    return Py_NewRef(f->kwdefaults ? f->kwdefaults : Py_None);
}

// Stored only to be read back: no parameter is keyword-only, and bind takes defaults from
// __defaults__ alone, so this value does not change a call.
int set_kwdefaults(PyObject* self, PyObject* value, void*) {
    Function* f = reinterpret_cast<Function*>(self);
    if (value == Py_None) value = nullptr;
    if (value && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__kwdefaults__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(f->kwdefaults, Py_XNewRef(value));
    return 0;
}

PyObject* get_builtins(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<Function*>(self)->builtins);
}

// An empty dict made on first use and kept, as a Python function keeps it.
PyObject* get_annotations(PyObject* self, void*) {
    Function* f = reinterpret_cast<Function*>(self);
    if (!f->annotations) {
        f->annotations = PyDict_New();
        if (!f->annotations) return nullptr;
    }
    return Py_NewRef(f->annotations);
}

int set_annotations(PyObject* self, PyObject* value, void*) {
    Function* f = reinterpret_cast<Function*>(self);
    // After None or `del` the field is NULL, and the next read makes a fresh empty dict.
    if (value == Py_None) value = nullptr;
    if (value && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(f->annotations, Py_XNewRef(value));
    return 0;
}

PyObject* get_globals(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<Function*>(self)->globals);
}

PyObject* get_closure(PyObject* self, void*) {
    Function* f = reinterpret_cast<Function*>(self);
    return Py_NewRef(f->closure ? f->closure : Py_None);
}

// inspect.signature reads this: every parameter positional-or-keyword, the
// trailing ones with the current defaults.  A signature assigned to the
// function is kept in its __dict__, where a Python function keeps it, and
// wins.
PyObject* get_signature(PyObject* self, void*) {
    Function* f = reinterpret_cast<Function*>(self);
    // The getset entry is a data descriptor and so takes precedence over the instance dict; an
    // assigned signature must therefore be looked up here by hand.
    if (f->dict) {
        PyObject* own = PyDict_GetItemWithError(f->dict, signature_name());
        if (own) return Py_NewRef(own);
        // A NULL result means either absent or failed, and only the absent case goes on to build a
        // signature.
        if (PyErr_Occurred()) return nullptr;
    }
    Ref inspect = Ref::steal(PyImport_ImportModule("inspect"));
    if (!inspect) return nullptr;
    Ref parameter = Ref::steal(PyObject_GetAttrString(inspect.get(), "Parameter"));
    if (!parameter) return nullptr;
    Ref kind = Ref::steal(PyObject_GetAttrString(parameter.get(), "POSITIONAL_OR_KEYWORD"));
    if (!kind) return nullptr;
    PyObject* params = f->code->params;
    const Py_ssize_t k = PyTuple_GET_SIZE(params);
    // The calls into inspect below run Python code, which could replace __defaults__; holding the
    // tuple keeps the count d and the items valid through the loop.
    Ref defaults = Ref::borrow(f->defaults);
    const Py_ssize_t d = defaults ? PyTuple_GET_SIZE(defaults.get()) : 0;
    Ref list = Ref::steal(PyList_New(k));
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < k; ++i) {
        // The third place holds the value of the keyword "default" when there is one. The
        // positional count passed is 2 in both calls, and the tuple of keyword names tells the
        // callee whether args[2] is to be read.
        PyObject* args[] = {PyTuple_GET_ITEM(params, i), kind.get(), nullptr};
        Ref p;
        // Same rule as in bind: with k = 3 and d = 1 only i = 2 has a default, at index 0.
        if (i >= k - d) {
            args[2] = PyTuple_GET_ITEM(defaults.get(), i - (k - d));
            Ref kw = Ref::steal(Py_BuildValue("(s)", "default"));
            if (!kw) return nullptr;
            p = Ref::steal(PyObject_Vectorcall(parameter.get(), args, 2, kw.get()));
        } else {
            p = Ref::steal(PyObject_Vectorcall(parameter.get(), args, 2, nullptr));
        }
        if (!p) return nullptr;
        // The list takes over the reference. Places not yet filled are NULL, which its
        // deallocation accepts if a later step fails.
        PyList_SET_ITEM(list.get(), i, p.release());
    }
    // The format "(O)" passes the list as the one argument, the sequence of parameters.
    return PyObject_CallMethod(inspect.get(), "Signature", "(O)", list.get());
}

int set_signature(PyObject* self, PyObject* value, void*) {
    // Creates the dict when the function has none yet and returns a new reference, unlike a read
    // of f->dict.
    Ref dict = Ref::steal(PyObject_GenericGetDict(self, nullptr));
    if (!dict) return -1;
    if (value) return PyDict_SetItem(dict.get(), signature_name(), value);
    if (PyDict_DelItem(dict.get(), signature_name()) == 0) return 0;
    // Deleting a signature that was never assigned must fail as a missing attribute does, so the
    // dict's KeyError is replaced; other errors pass through.
    if (PyErr_ExceptionMatches(PyExc_KeyError)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_AttributeError, "__signature__");
    }
    return -1;
}

// A Python function is a descriptor: read from an instance it is a bound
// method, read from its class it is itself.
PyObject* function_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    // With no instance there is nothing to bind, so the function itself is returned, with a new
    // reference.
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

// Pickled by reference, as the interpreter pickles a function: the name is
// looked up in the module named by __module__ (a nested function, whose
// qualified name holds "<locals>", cannot be found there and fails as a
// Python one does).  copy and deepcopy return the function itself.
PyObject* function_reduce(PyObject* self, PyObject*) {
    // A string result tells pickle to store a global name instead of a recipe for rebuilding the
    // object. The current __qualname__ is used, so assigning it changes what is stored.
    return Py_NewRef(reinterpret_cast<Function*>(self)->qualname);
}

PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Entries without a setter are read-only. That matters for __closure__, which bodies index by
// position without a check; a cell's contents can still be changed from Python.
PyGetSetDef function_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__builtins__", get_builtins, nullptr, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__closure__", get_closure, nullptr, nullptr, nullptr},
    {"__signature__", get_signature, set_signature, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// T_OBJECT fields accept any object without a type check and read as None when the field is NULL.
PyMemberDef function_members[] = {
    {"__module__", T_OBJECT, offsetof(Function, module), 0, nullptr},
    {"__doc__", T_OBJECT, offsetof(Function, doc), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace

// Calls with a tuple and dict go through PyVectorcall_Call to the pointer at tp_vectorcall_offset,
// so both ways of calling share one binder. Py_TPFLAGS_METHOD_DESCRIPTOR lets the interpreter call
// obj.f(x) as f(obj, x) without making a bound method, which is valid only while
// function_descr_get binds in just that way.
PyTypeObject FunctionType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "function",
    .tp_basicsize = sizeof(Function),
    .tp_dealloc = function_dealloc,
    .tp_vectorcall_offset = offsetof(Function, vectorcall),
    .tp_repr = function_repr,
    .tp_call = PyVectorcall_Call,
    .tp_getattro = PyObject_GenericGetAttr,
    .tp_setattro = PyObject_GenericSetAttr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                Py_TPFLAGS_METHOD_DESCRIPTOR,
    .tp_traverse = function_traverse,
    .tp_clear = function_clear,
    .tp_weaklistoffset = offsetof(Function, weakrefs),
    .tp_methods = function_methods,
    .tp_members = function_members,
    .tp_getset = function_getset,
    .tp_descr_get = function_descr_get,
    .tp_dictoffset = offsetof(Function, dict),
};

namespace {

// Takes over `defaults` and `closure` only on success; when it returns NULL both still belong to
// the caller. Either may be NULL, while the other arguments are borrowed and must not be.
PyObject* new_function(Code* code, PyObject* globals, PyObject* module, PyObject* defaults,
                       PyObject* closure) {
    if (PyType_Ready(&FunctionType) < 0) return nullptr;
    // PyObject_GC_New does not zero the fields, so every one of them has to be set before the
    // object is tracked; a field added to Function needs a line here as well.
    Function* f = PyObject_GC_New(Function, &FunctionType);
    if (!f) return nullptr;
    f->vectorcall = function_vectorcall;
    f->code = reinterpret_cast<Code*>(Py_NewRef(reinterpret_cast<PyObject*>(code)));
    f->globals = Py_NewRef(globals);
    f->module = Py_NewRef(module);
    f->name = Py_NewRef(code->name);
    f->qualname = Py_NewRef(code->qualname);
    f->doc = Py_NewRef(code->doc);
    f->defaults = defaults;  // stolen
    f->closure = closure;    // stolen
    f->dict = nullptr;
    f->weakrefs = nullptr;
    f->annotations = nullptr;
    f->builtins = Py_NewRef(frame_builtins());
    f->kwdefaults = nullptr;
    // Comes last because the collector may call function_traverse from this point on.
    PyObject_GC_Track(f);
    return reinterpret_cast<PyObject*>(f);
}

}  // namespace

// A module-level function: its code, its defaults and the module's dict.
PyObject* make_module_function(const Spec& spec, PyObject* globals, PyObject* module_name) {
    // This reference is dropped on return; the function keeps its own to the Code.
    Ref code = Ref::steal(reinterpret_cast<PyObject*>(make_code(spec, nullptr)));
    if (!code) return nullptr;
    PyObject* defaults = nullptr;
    if (spec.defaults) {
        defaults = spec.defaults();
        if (!defaults) return nullptr;
    }
    PyObject* f = new_function(reinterpret_cast<Code*>(code.get()), globals, module_name,
                               defaults, nullptr);
    // new_function did not take the tuple over when it failed, so it is released here.
    if (!f) Py_XDECREF(defaults);
    return f;
}

// Runs for each execution of an inner `def` or `lambda`: the Code is reused, while the function
// object, its closure tuple and its defaults are made anew.
PyObject* make_function(Function* outer, Code* code, std::initializer_list<const Cell*> cells) {
    PyObject* closure = nullptr;
    if (cells.size()) {
        closure = PyTuple_New(static_cast<Py_ssize_t>(cells.size()));
        if (!closure) return nullptr;
        Py_ssize_t i = 0;
        // Each Cell must have been set once before this, as cell() is NULL until then. The tuple
        // holds the cell objects and not their values, so later assignments in the enclosing body
        // reach the nested function.
        for (const Cell* c : cells) PyTuple_SET_ITEM(closure, i++, Py_NewRef(c->cell()));
    }
    PyObject* defaults = nullptr;
    if (code->spec->defaults) {
        // Evaluated after the closure is built, so a failing default has to release the closure
        // tuple.
        defaults = code->spec->defaults();
        if (!defaults) {
            Py_XDECREF(closure);
            return nullptr;
        }
    }
    PyObject* f = new_function(code, outer->globals, outer->module, defaults, closure);
    if (!f) {
        Py_XDECREF(defaults);
        Py_XDECREF(closure);
    }
    return f;
}

// ---------------------------------------------------------------------------
// Closure cells

PyObject* Function::unbound_free(Py_ssize_t i) const {
    PyObject* name = PyTuple_GET_ITEM(code->freevars, i);
    PyErr_Format(PyExc_NameError,
                 "cannot access free variable '%U' where it is not associated with a value"
                 " in enclosing scope",
                 name);
    // Called while the NameError is already set, and given the same name that its message shows.
    set_name_attribute(name);
    return nullptr;
}

int Cell::set(PyObject* value) {
    // Later assignments go into the same cell, so closures made earlier see the new value. The
    // cell takes its own reference, and the caller keeps the one it passed.
    if (cell_) return PyCell_Set(cell_.get(), value);
    cell_ = Ref::steal(PyCell_New(value));
    return cell_ ? 0 : -1;
}

PyObject* Cell::get() const {
    // Empty covers two cases: set() has not run yet, or Python code has emptied the cell through
    // __closure__. Both read as an unbound local.
    PyObject* v = cell_ ? PyCell_GET(cell_.get()) : nullptr;
    // A new reference is needed because the cell may be rebound while the caller still uses the
    // value.
    if (v) return Py_NewRef(v);
    PyErr_Format(PyExc_UnboundLocalError,
                 "cannot access local variable '%s' where it is not associated with a value",
                 name_);
    return nullptr;
}

}  // namespace frame
