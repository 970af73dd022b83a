// The init entry, the execution step that runs a module body, and the
// import statements a body performs.
#include "frame.hpp"

#include <cstring>

namespace frame {

PyObject* make_module_function(const Spec& spec, PyObject* globals, PyObject* module_name);
int record_original_builtins();

namespace {

// Returns 0, or -1 with an exception set. Statements run in order and each one binds its result in
// the module dict before the next starts, so a failure leaves the earlier bindings in place;
// exec_module deals with the half-filled module.
int run_body(Module& m, PyObject* module) {
    PyObject* dict = PyModule_GetDict(module);  // borrowed, lives with the module
    Ref name = Ref::steal(PyModule_GetNameObject(module));
    if (!name) return -1;

    // Direction -1 searches from the right, so the last dot splits the name: for "a.b.c" the
    // result is 3 and the package is "a.b". A result of -1 means no dot, and __package__ is then
    // left as it was; -2 is an error with an exception set.
    Py_ssize_t dot = PyUnicode_FindChar(name.get(), '.', 0, PyUnicode_GET_LENGTH(name.get()), -1);
    if (dot == -2) return -1;
    if (dot >= 0) {
        Ref package = Ref::steal(PyUnicode_Substring(name.get(), 0, dot));
        if (!package || PyDict_SetItemString(dict, "__package__", package.get()) < 0) return -1;
    }
    if (PyDict_SetItemString(dict, "__doc__", Py_None) < 0) return -1;
    // Comes before the statements, so that the table is_original_builtin reads has been filled
    // before the body imports or defines anything. Entries found by an earlier module are kept.
    if (record_original_builtins() < 0) return -1;

    for (const Statement& st : m.body) {
        switch (st.kind) {
            case Statement::Import: {
                Ref mod = Ref::steal(import_name(dict, st.module, Py_None));
                if (!mod) return -1;
                // `import a.b` binds `a`; the bodies here import plain names.
                if (PyDict_SetItemString(dict, st.module, mod.get()) < 0) return -1;
                break;
            }
            case Statement::ImportFrom: {
                Ref value = Ref::steal(import_attr(dict, st.module, st.name));
                if (!value || PyDict_SetItemString(dict, st.name, value.get()) < 0) return -1;
                break;
            }
            case Statement::Def: {
                // The function gets the live module dict as its globals, not a snapshot, so names
                // bound by later statements are visible when it is called.
                Ref f = Ref::steal(make_module_function(*st.def, dict, name.get()));
                if (!f || PyDict_SetItemString(dict, st.def->name, f.get()) < 0) return -1;
                break;
            }
        }
    }
    return 0;
}

// The Py_mod_exec slot that init installs. The cast from definition to Module holds only because
// def is Module's first member, which init asserts.
int exec_module(PyObject* module) {
    Module* m = reinterpret_cast<Module*>(PyModule_GetDef(module));
    if (!m) return -1;
    if (run_body(*m, module) == 0) return 0;

    // The import fails with the body's exception and leaves no module behind.
    PyObject *type, *value, *tb;
    // Set the body's exception aside first: the calls below can raise and clear errors of their
    // own, which would otherwise replace it.
    PyErr_Fetch(&type, &value, &tb);
    PyObject* name = PyModule_GetNameObject(module);
    if (name) {
        // The name may already be gone from sys.modules; the KeyError for that is dropped.
        if (PyDict_DelItem(PyImport_GetModuleDict(), name) < 0) PyErr_Clear();
        Py_DECREF(name);
    } else {
        PyErr_Clear();
    }
    PyErr_Restore(type, value, tb);
    return -1;
}

}  // namespace

// Only fills in the definition and hands it to the loader (multi-phase initialization). The body
// runs later, when the loader executes the module through the slot.
PyObject* init(Module& m) {
    static_assert(offsetof(Module, def) == 0);
    // While the loader runs us, the package context holds the full dotted
    // name; keep a copy of it when it differs from the built-in name.
    const char* context = _Py_PackageContext;
    // With "b" built in and "pkg.b" in the context, the full name is copied. A further init under
    // the same name compares equal and allocates nothing.
    if (context && std::strcmp(context, m.name_holder) != 0) {
        size_t len = std::strlen(context) + 1;
        char* copy = static_cast<char*>(PyMem_RawMalloc(len));
        // If the allocation fails, the name held so far stays in use and initialization goes on. A
        // successful copy must outlive the definition, since m_name points at it.
        if (copy) {
            std::memcpy(copy, context, len);
            m.name_holder = copy;
        }
    }
    m.def.m_name = m.name_holder;
    m.slots[0] = {Py_mod_exec, reinterpret_cast<void*>(exec_module)};
    // The zero entry ends the slot array.
    m.slots[1] = {0, nullptr};
    m.def.m_slots = m.slots;
    return PyModuleDef_Init(&m.def);
}

// ---------------------------------------------------------------------------
// Imports

PyObject* import_name(PyObject* globals, const char* module, PyObject* fromlist) {
    Ref name = Ref::steal(PyUnicode_FromString(module));
    if (!name) return nullptr;
    return import_name(globals, name.get(), fromlist);
}

// Looks __import__ up in the builtins on each call, so a replacement installed there takes effect.
// Level 0 requests an absolute import.
PyObject* import_name(PyObject* globals, PyObject* module, PyObject* fromlist) {
    // Interned once for the process, as the name of a code constant is.
    static PyObject* const import_str = PyUnicode_InternFromString("__import__");
    if (!import_str) return nullptr;
    // The lookup gives a borrowed reference; holding our own keeps the function alive if the
    // import rebinds __import__.
    Ref imp = Ref::borrow(PyDict_GetItemWithError(frame_builtins(), import_str));
    if (!imp) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, "__import__ not found");
        return nullptr;
    }
    Ref level = Ref::steal(PyLong_FromLong(0));  // a small int: no allocation
    if (!level) return nullptr;
    PyObject* args[] = {module, globals, Py_None, fromlist, level.get()};
    return PyObject_Vectorcall(imp.get(), args, 5, nullptr);
}

namespace {

// The interpreter's rule for `from m import x` when `m` has no attribute x:
// a submodule already in sys.modules, else ImportError.
PyObject* from_import(PyObject* mod, PyObject* name) {
    PyObject* x = nullptr;
    // Nonzero covers two outcomes: 1 with the attribute in x, and -1 with x NULL and an exception
    // set. Only 0, a missing attribute with no exception, continues.
    if (_PyObject_LookupAttr(mod, name, &x) != 0) return x;

    Ref pkgname = Ref::steal(PyObject_GetAttrString(mod, "__name__"));
    if (pkgname && !PyUnicode_Check(pkgname.get())) pkgname.reset();
    if (pkgname) {
        // For module "pkg" and name "sub" this looks for "pkg.sub", which can be loaded before it
        // is set as an attribute of its package, as in a circular import.
        Ref full = Ref::steal(PyUnicode_FromFormat("%U.%U", pkgname.get(), name));
        if (!full) return nullptr;
        x = PyImport_GetModule(full.get());
        if (x || PyErr_Occurred()) return x;
    }
    // Drops the error from a failed __name__ lookup, so that it doesn't mix with the calls that
    // build the message.
    PyErr_Clear();
    Ref path = Ref::steal(PyModule_GetFilenameObject(mod));
    Ref shown = pkgname ? pkgname : Ref::steal(PyUnicode_FromString("<unknown module name>"));
    if (!shown) return nullptr;
    Ref msg;
    // A module without a usable __file__ ends up here; the error of that lookup is replaced by the
    // ImportError.
    if (!path || !PyUnicode_Check(path.get())) {
        PyErr_Clear();
        msg = Ref::steal(PyUnicode_FromFormat("cannot import name %R from %R (unknown location)",
                                              name, shown.get()));
        PyErr_SetImportError(msg.get(), pkgname.get(), nullptr);
    } else {
        // Stays false if __spec__ or its flag is missing or can't be tested; this only selects the
        // wording, so such errors are discarded.
        bool initializing = false;
        Ref spec = Ref::steal(PyObject_GetAttrString(mod, "__spec__"));
        if (spec) {
            Ref flag = Ref::steal(PyObject_GetAttrString(spec.get(), "_initializing"));
            if (flag) initializing = PyObject_IsTrue(flag.get()) > 0;
        }
        PyErr_Clear();
        const char* fmt = initializing
                              ? "cannot import name %R from partially initialized module %R "
                                "(most likely due to a circular import) (%S)"
                              : "cannot import name %R from %R (%S)";
        msg = Ref::steal(PyUnicode_FromFormat(fmt, name, shown.get(), path.get()));
        PyErr_SetImportError(msg.get(), pkgname.get(), path.get());
    }
    return nullptr;
}

}  // namespace

PyObject* import_attr(PyObject* globals, const char* module, const char* name) {
    Ref attr = Ref::steal(PyUnicode_InternFromString(name));
    if (!attr) return nullptr;
    // The non-empty fromlist makes the standard __import__ return the module "a.b" itself; without
    // it the result would be the top package "a".
    Ref fromlist = Ref::steal(PyTuple_Pack(1, attr.get()));
    if (!fromlist) return nullptr;
    return import_attr(globals, module, attr.get(), fromlist.get());
}

// For callers that already hold the name and its fromlist tuple, sparing their construction on
// each import.
PyObject* import_attr(PyObject* globals, const char* module, PyObject* name, PyObject* fromlist) {
    Ref mod = Ref::steal(import_name(globals, module, fromlist));
    if (!mod) return nullptr;
    return from_import(mod.get(), name);
}

}  // namespace frame

namespace frame {

PyObject* import_attr(PyObject* globals, PyObject* module, PyObject* name, PyObject* fromlist) {
    Ref mod = Ref::steal(import_name(globals, module, fromlist));
    if (!mod) return nullptr;
    return from_import(mod.get(), name);
}

}  // namespace frame
