// The module frame shared by every tool module.
//
// A tool module describes its module body declaratively (imports and
// function definitions, in source order) and writes each function body as a
// plain C++ function over parameter slots.  Everything between `import name`
// and the body of a call lives here: the init entry, the execution step, the
// function object type with its argument binder, the check for pending
// interpreter work, and the small object-protocol helpers every tool uses.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "detail/capi.h"
#include "detail/compare.hpp"

namespace frame {

// ---------------------------------------------------------------------------
// Ref: the one owner of a strong reference.

class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    ~Ref() { Py_XDECREF(p_); }
    Ref(const Ref& o) noexcept : p_(o.p_) { Py_XINCREF(p_); }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Takes over a new reference (may be NULL).
    static Ref steal(PyObject* p) noexcept {
        Ref r;
        r.p_ = p;
        return r;
    }
    // Adds a reference to a borrowed object (may be NULL).
    static Ref borrow(PyObject* p) noexcept {
        Py_XINCREF(p);
        return steal(p);
    }

    PyObject* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Gives the reference to the caller.
    [[nodiscard]] PyObject* release() noexcept {
        PyObject* p = p_;
        p_ = nullptr;
        return p;
    }
    void reset(PyObject* stolen = nullptr) noexcept {
        PyObject* old = p_;
        p_ = stolen;
        Py_XDECREF(old);
    }

private:
    PyObject* p_ = nullptr;
};

// ---------------------------------------------------------------------------
// Function definitions.

struct Function;

// A function body: `args` holds one borrowed object per parameter, in
// declaration order, valid for the whole call.  Returns a new reference or
// NULL with an exception set.
using Body = PyObject* (*)(Function* self, PyObject* const* args);

// The static description of one `def`, `lambda` or generator expression.
struct Spec {
    const char* name;
    std::initializer_list<const char*> params = {};
    Body body = nullptr;
    const char* doc = nullptr;              // NULL: no docstring
    PyObject* (*defaults)() = nullptr;      // new tuple, NULL result: error
    PyObject* (*consts)() = nullptr;        // new tuple of constants
    std::initializer_list<const Spec*> nested = {};  // code made inside
    // The names of the enclosing variables this definition reads through
    // its closure, in closure order (a code object's co_freevars).
    std::initializer_list<const char*> freevars = {};
};

// The compiled form of a Spec: what a code object is to a Python function.
// Made once per definition when the module body runs; nested definitions
// hang off their enclosing code, as code constants do.
struct Code {
    PyObject_HEAD
    const Spec* spec;
    PyObject* name;      // str
    PyObject* qualname;  // str
    PyObject* params;    // tuple of interned str
    PyObject* doc;       // str or None
    PyObject* consts;    // tuple
    PyObject* nested;    // tuple of Code
    PyObject* freevars;  // tuple of interned str
};

struct Function {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    Code* code;
    PyObject* globals;   // the module dict
    PyObject* module;    // __module__
    PyObject* name;
    PyObject* qualname;
    PyObject* doc;
    PyObject* defaults;  // tuple or NULL
    PyObject* closure;   // tuple of cells or NULL
    PyObject* dict;      // NULL until first used
    PyObject* weakrefs;
    PyObject* annotations;  // NULL until first read
    PyObject* builtins;  // the interpreter's builtins dict
    PyObject* kwdefaults;  // dict or NULL

    // The i-th constant of the definition (borrowed).
    PyObject* constant(Py_ssize_t i) const { return PyTuple_GET_ITEM(code->consts, i); }
    // The i-th nested definition.
    Code* nested(Py_ssize_t i) const {
        return reinterpret_cast<Code*>(PyTuple_GET_ITEM(code->nested, i));
    }
    // The free variable i read now, as the nested function reads it: a new
    // reference, or NULL with the interpreter's NameError when caller code
    // has emptied the cell.
    PyObject* free(Py_ssize_t i) const {
        if (PyObject* v = PyCell_GET(PyTuple_GET_ITEM(closure, i))) return Py_NewRef(v);
        return unbound_free(i);
    }
    // NULL with the NameError of the empty cell i.
    PyObject* unbound_free(Py_ssize_t i) const;
    // The contents of the i-th closure cell (borrowed, may be NULL).  Only
    // for an identity test that is repeated wherever caller code may have
    // run since; a value read for use comes from free().
    PyObject* peek_cell(Py_ssize_t i) const { return PyCell_GET(PyTuple_GET_ITEM(closure, i)); }
};

extern PyTypeObject FunctionType;

// A variable of a body that a nested definition closes over.  It lives in
// its cell for the enclosing body too: caller code can reach the cell
// through the nested function's __closure__ and empty or rebind it, so
// every read after the cell is made goes through get().
class Cell {
public:
    explicit Cell(const char* name) noexcept : name_(name) {}
    // `name = value`.  0, or -1 with an exception.
    int set(PyObject* value);
    // The value now: a new reference, or NULL with the interpreter's
    // UnboundLocalError when the cell is empty.
    PyObject* get() const;
    // The cell object itself, for a closure (borrowed; NULL before set()).
    PyObject* cell() const noexcept { return cell_.get(); }

private:
    Ref cell_;
    const char* name_;
};

// A new nested function object (a `def` or `lambda` inside a body), with the
// enclosing call's globals, module and builtins, and a closure of the given
// cells, in the order of the definition's freevars.
PyObject* make_function(Function* outer, Code* code,
                        std::initializer_list<const Cell*> closure = {});

// ---------------------------------------------------------------------------
// Generator expressions: a lazy iterator whose steps are written in C++.

class GenBody {
public:
    virtual ~GenBody() = default;
    // The next value (new reference); NULL without an exception when done;
    // NULL with an exception set on failure.
    virtual PyObject* next() = 0;
    virtual int traverse(visitproc, void*) { return 0; }
};

// A new generator object named after `code` that yields what `body` yields.
// The pending-work check runs at every resumption after the first.
PyObject* make_generator(Code* code, std::unique_ptr<GenBody> body);

// ---------------------------------------------------------------------------
// The module body.

struct Statement {
    enum Kind { Import, ImportFrom, Def } kind;
    const char* module;   // Import / ImportFrom
    const char* name;     // ImportFrom: the imported name
    const Spec* def;      // Def
};

constexpr Statement import_module(const char* module) {
    return {Statement::Import, module, nullptr, nullptr};
}
constexpr Statement import_from(const char* module, const char* name) {
    return {Statement::ImportFrom, module, name, nullptr};
}
constexpr Statement def(const Spec& spec) {
    return {Statement::Def, nullptr, nullptr, &spec};
}

// One deliverable.  `def` must stay the first member: the execution step
// finds the Module from the definition the interpreter hands back.
struct Module {
    PyModuleDef def;
    PyModuleDef_Slot slots[2];
    const char* name_holder;
    std::initializer_list<Statement> body;
};

PyObject* init(Module& m);

// ---------------------------------------------------------------------------
// Pending interpreter work: signals, pending calls, a request for the GIL
// and an asynchronous exception.  A loop over caller data makes one Pending
// before it starts (the flag's address is taken once, since a call stays in
// its thread's interpreter) and calls it at the end of every iteration: 0,
// or -1 with an exception set when the call must end.
class Pending {
public:
    Pending() : flag_(frame_eval_breaker_flag()) {}
    int operator()() const {
        if (__builtin_expect(__atomic_load_n(flag_, __ATOMIC_RELAXED) != 0, 0))
            return frame_handle_pending();
        return 0;
    }
    // Whether work is pending, so that the next check would run it.
    bool due() const { return __atomic_load_n(flag_, __ATOMIC_RELAXED) != 0; }

private:
    const int* flag_;
};

// ---------------------------------------------------------------------------
// Object-protocol helpers.

// `a == b` followed by the truth test: 1, 0, or -1 with an exception.  The
// objects are asked even when they are one object (a NaN is not equal to
// itself).
int eq_slow(PyObject* a, PyObject* b);

// Whether the str `s` has its canonical form (length, kind and data).  A
// str made through the legacy wide-character API may not have it yet; it
// gets it on its first ordinary use, so a fast path that reads the text
// leaves such a str to the object protocol.
inline bool str_ready(PyObject* s) { return detail::str_ready(s); }

// `a == b` where it is settled by value with no code of the caller's run
// (two exact strs, two exact ints, which are equal to themselves, or two
// exact floats, compared as doubles, so a NaN is equal to nothing): 1 or 0;
// -1 when the objects must be asked.
inline int plain_eq(PyObject* a, PyObject* b) {
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) {
        if (a == b) return 1;  // a str is equal to itself, ready or not
        // Two cached hashes that differ settle it: a str gets its hash only
        // once it is ready, and equal strs hash alike.
        if (detail::hashes_differ(a, b)) return 0;
        return str_ready(a) && str_ready(b) ? detail::exact_str_equal(a, b) : -1;
    }
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) return detail::exact_int_equal(a, b);
    if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b))
        return PyFloat_AS_DOUBLE(a) == PyFloat_AS_DOUBLE(b);
    return -1;
}

inline int eq(PyObject* a, PyObject* b) {
    int r = plain_eq(a, b);
    return r >= 0 ? r : eq_slow(a, b);
}

// `a < b` and `a <= b`, each followed by the truth test.
int lt(PyObject* a, PyObject* b);
int le(PyObject* a, PyObject* b);

// The truth test.
inline int truth(PyObject* o) { return PyObject_IsTrue(o); }

// Unpacks `item` into exactly n values (new references into out[0..n)), with
// the interpreter's messages.  Returns 0, or -1 with nothing left in `out`.
int unpack_slow(PyObject* item, Py_ssize_t n, Ref* out);
inline int unpack(PyObject* item, Py_ssize_t n, Ref* out) {
    // An exact tuple or list of the right size is unpacked from its items;
    // its iteration could show nothing else.
    if ((PyTuple_CheckExact(item) || PyList_CheckExact(item)) && Py_SIZE(item) == n) {
        PyObject** items = PyTuple_CheckExact(item) ? &PyTuple_GET_ITEM(item, 0)
                                                    : &PyList_GET_ITEM(item, 0);
        for (Py_ssize_t i = 0; i < n; ++i) out[i] = Ref::borrow(items[i]);
        return 0;
    }
    return unpack_slow(item, n, out);
}

// The builtin of that name, looked up in the interpreter's builtins at this
// moment.  New reference, or NULL with NameError.
PyObject* builtin(const char* name);
PyObject* builtin(PyObject* name);

// Whether `obj` is the interpreter's own builtin `name` (a str), the one the
// builtins module held at start-up, whatever the name is bound to now.  A
// fast path that stands in for a builtin's work may run only when the object
// found at use is that one.
bool is_original_builtin(PyObject* obj, PyObject* name);

// The attribute `name` as the type `type` defines it (its MRO's dicts, no
// descriptor called): borrowed, or NULL with no exception when absent.
inline PyObject* type_lookup(PyTypeObject* type, PyObject* name) { return _PyType_Lookup(type, name); }

// A module global read at use: the function's globals, then builtins;
// NameError "name '...' is not defined" when neither has it.
PyObject* global(Function* f, PyObject* name);

// `import module` / `from module import name` as a statement in code whose
// globals are `globals`, through the builtin __import__.
PyObject* import_name(PyObject* globals, const char* module, PyObject* fromlist);
PyObject* import_attr(PyObject* globals, const char* module, const char* name);
// The same with the name and the from-list (a tuple holding the name) given,
// as code constants are, so that nothing is built per call.
PyObject* import_attr(PyObject* globals, const char* module, PyObject* name, PyObject* fromlist);
// The same with the module name a constant too: nothing is made per call.
PyObject* import_name(PyObject* globals, PyObject* module, PyObject* fromlist);
PyObject* import_attr(PyObject* globals, PyObject* module, PyObject* name, PyObject* fromlist);

// The next item of the iterator `it` (new reference), as a for loop asks
// for it: NULL at the end with no exception (a StopIteration is cleared),
// NULL with the exception on failure.
inline PyObject* iter_next(PyObject* it) {
    PyObject* item = Py_TYPE(it)->tp_iternext(it);
    if (!item && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return nullptr;
        PyErr_Clear();
    }
    return item;
}

// A for loop's hold on what it iterates: an exact list or tuple is read by
// position against its current size, as its own iterator reads it (so a
// change made meanwhile is seen as interpreted code sees it, and an
// exhausted list stays exhausted), anything else through its iterator.
class Cursor {
public:
    // `iter(iterable)`: 0, or -1 with the exception.
    int open(PyObject* iterable) {
        if (PyList_CheckExact(iterable) || PyTuple_CheckExact(iterable)) {
            seq_ = Ref::borrow(iterable);
            list_ = PyList_CheckExact(iterable);
            return 0;
        }
        it_ = Ref::steal(PyObject_GetIter(iterable));
        return it_ ? 0 : -1;
    }

    // The next item (new reference): NULL at the end with no exception, or
    // NULL with the exception of the iteration.
    PyObject* next() {
        if (PyObject* s = seq_.get()) {
            if (pos_ < Py_SIZE(s))
                return Py_NewRef(list_ ? PyList_GET_ITEM(s, pos_++) : PyTuple_GET_ITEM(s, pos_++));
            seq_.reset();
            return nullptr;
        }
        return it_ ? iter_next(it_.get()) : nullptr;
    }

    int traverse(visitproc visit, void* arg) const {
        Py_VISIT(seq_.get());
        Py_VISIT(it_.get());
        return 0;
    }

private:
    Ref seq_, it_;
    Py_ssize_t pos_ = 0;
    bool list_ = false;
};

// Iterates `iterable` (or, for for_each_cursor, a cursor already opened),
// calling body(item) with a borrowed item that stays alive during the call.
// body returns 0 to go on, 1 to stop early, -1 on error.  The pending-work
// check runs after every body that returns 0.  Returns -1 on error, 1 when
// stopped early, 0 at the end.
template <class F>
int for_each_cursor(Cursor& cursor, F&& body) {
    Pending check;
    for (;;) {
        Ref item = Ref::steal(cursor.next());
        if (!item) return PyErr_Occurred() ? -1 : 0;
        int r = body(item.get());
        if (r) return r;
        if (check()) return -1;
    }
}

template <class F>
int for_each(PyObject* iterable, F&& body) {
    Cursor cursor;
    if (cursor.open(iterable) < 0) return -1;
    return for_each_cursor(cursor, std::forward<F>(body));
}

}  // namespace frame

// Defines the deliverable NAME with its module body.
#define FRAME_MODULE(NAME, ...)                                                   \
    static frame::Module frame_module_##NAME{                                     \
        {PyModuleDef_HEAD_INIT, #NAME, nullptr, 0, nullptr, nullptr, nullptr,     \
         nullptr, nullptr},                                                       \
        {},                                                                       \
        #NAME,                                                                    \
        {__VA_ARGS__}};                                                           \
    PyMODINIT_FUNC PyInit_##NAME(void) { return frame::init(frame_module_##NAME); }
