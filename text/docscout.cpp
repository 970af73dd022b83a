// def _toks(s):
//     return re.findall(r"[a-zA-ZäöüÄÖÜß0-9]+", (s or "").lower())
//
// def docscout(frage, dokumente, n=3):
//     if not dokumente:
//         return []
//     docs_tok = [_toks(d) for d in dokumente]
//     N = len(dokumente)
//     df = Counter()
//     for dt in docs_tok:
//         for w in set(dt):
//             df[w] += 1
//     idf = {w: math.log((N + 1) / (df[w] + 1)) + 1.0 for w in df}
//
//     def vec(toks):
//         if not toks:
//             return {}
//         tf = Counter(toks)
//         ln = len(toks)
//         return {w: (c / ln) * idf[w] for w, c in tf.items() if w in idf}
//
//     def cos(a, b):
//         if not a or not b:
//             return 0.0
//         dot = sum(val * b.get(w, 0.0) for w, val in a.items())
//         na = math.sqrt(sum(v * v for v in a.values()))
//         nb = math.sqrt(sum(v * v for v in b.values()))
//         return dot / (na * nb) if na and nb else 0.0
//
//     qv = vec(_toks(frage))
//     scored = [[i, round(cos(qv, vec(dt)), 4), dokumente[i]] for i, dt in enumerate(docs_tok)]
//     scored.sort(key=lambda x: -x[1])
//     return scored[:n]
//
// The module body is `import math`, `import re`, `from collections import
// Counter` and the two definitions.  `re`, `math`, `Counter` and `_toks` are
// read from the module at each use; `idf` lives in the cell that vec closes
// over, and every read of it goes through that cell.
#include "constants.hpp"
#include "dictkeys.hpp"
#include "frame.hpp"
#include "mapping.hpp"
#include "number.hpp"
#include "subscript.hpp"

#include <climits>
#include <memory>
#include <utility>
#include <vector>

using frame::Ref;

namespace {

// _toks(s)

enum ToksConst { kRe, kFindall, kLower, kPattern, kEmpty, kToksConstCount };

PyObject* toks_consts() {
    return frame::constants<kToksConstCount>(
        frame::str("re"), frame::str("findall"), frame::str("lower"),
        PyUnicode_FromString("[a-zA-Z\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc\u00df0-9]+"),
        PyUnicode_FromString(""));
}

PyObject* toks(frame::Function* self, PyObject* const* args) {
    PyObject* s = args[0];
    // re.findall
    Ref re = Ref::steal(frame::global(self, self->constant(kRe)));
    if (!re) return nullptr;
    Ref findall = Ref::steal(PyObject_GetAttr(re.get(), self->constant(kFindall)));
    if (!findall) return nullptr;
    // (s or "").lower()
    const int t = frame::truth(s);
    if (t < 0) return nullptr;
    PyObject* text = t ? s : self->constant(kEmpty);
    Ref lowered = Ref::steal(PyObject_VectorcallMethod(
        self->constant(kLower), &text, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!lowered) return nullptr;
    // findall(pattern, lowered)
    PyObject* call[] = {self->constant(kPattern), lowered.get()};
    return PyObject_Vectorcall(findall.get(), call, 2, nullptr);
}

const frame::Spec toks_spec{.name = "_toks", .params = {"s"}, .body = toks, .consts = toks_consts};

// vec(toks)

enum VecConst { kVecCounter, kItems, kVecConstCount };

PyObject* vec_consts() {
    return frame::constants<kVecConstCount>(frame::str("Counter"), frame::str("items"));
}

// (c / ln) * weight of an exact int count and length and an exact float
// weight, as the two float operations give it; false when objects must be asked.
bool plain_weight(PyObject* c, PyObject* ln, PyObject* weight, double* out) {
    double count, length;
    if (!PyFloat_CheckExact(weight) || !fastnum::exact_int_double(c, &count) ||
        !fastnum::exact_int_double(ln, &length) || length == 0.0)
        return false;
    *out = (count / length) * PyFloat_AS_DOUBLE(weight);
    return true;
}

// The idf table as docscout built it, answered by term number: while vec's
// cell holds that table unchanged, a term of the document at hand, known by
// identity in the order of its first occurrences (the order of its counts),
// has the weight stored for its number.  Bench "docscout 2000 docs of ~30
// words": about 3% fewer instructions per call than a look-up per term.
struct Hints {
    PyObject* idf;
    uint64_t version;
    const std::vector<PyObject*>* weights;  // borrowed from the table, by number
    const Ref* objects;                     // the document's distinct terms
    const size_t* numbers;
    size_t count;

    // idf[w] for the term at position k of the counts (borrowed), or NULL
    // when the table must be asked.
    PyObject* weight(const frame::Function* vec, size_t k, PyObject* w) const {
        if (k >= count || objects[k].get() != w || vec->peek_cell(0) != idf ||
            frame::dict_version(idf) != version)
            return nullptr;
        return (*weights)[numbers[k]];
    }
};

// One term of the comprehension: result[w] = (c / ln) * idf[w] if w in idf.
int add_term(frame::Function* self, PyObject* result, PyObject* w, PyObject* c, PyObject* ln,
             const Hints* hints, size_t k) {
    double plain;
    if (PyObject* weight = hints ? hints->weight(self, k, w) : nullptr;
        weight && plain_weight(c, ln, weight, &plain)) {
        Ref v = Ref::steal(PyFloat_FromDouble(plain));
        return v ? PyDict_SetItem(result, w, v.get()) : -1;
    }
    // w in idf
    Ref idf = Ref::steal(self->free(0));
    if (!idf) return -1;
    if (PyDict_CheckExact(idf.get()) && frame::dict_has_only_str_keys(idf.get()) &&
        PyUnicode_CheckExact(w) && frame::str_ready(w)) {
        // A str looked up among str keys runs nothing of the caller's, so
        // `w in idf` and `idf[w]` find the same entry; with an exact count
        // the division between them runs nothing either.  Bench "docscout
        // 2000 docs of ~30 words": about 6% fewer instructions per call.
        PyObject* weight = PyDict_GetItemWithError(idf.get(), w);
        if (!weight) return PyErr_Occurred() ? -1 : 0;
        if (plain_weight(c, ln, weight, &plain)) {
            Ref v = Ref::steal(PyFloat_FromDouble(plain));
            return v ? PyDict_SetItem(result, w, v.get()) : -1;
        }
    } else {
        const int has = PySequence_Contains(idf.get(), w);
        if (has <= 0) return has;
    }
    // c / ln
    Ref share = Ref::steal(frame::true_divide(c, ln));
    if (!share) return -1;
    // idf[w], the cell read again: the division may have run caller code.
    idf = Ref::steal(self->free(0));
    if (!idf) return -1;
    Ref weight = Ref::steal(frame::subscript(idf.get(), w));
    if (!weight) return -1;
    // (c / ln) * idf[w]
    Ref value = Ref::steal(frame::multiply(share.get(), weight.get()));
    if (!value) return -1;
    return PyDict_SetItem(result, w, value.get());
}

// vec(toks), with the hints of the document whose token list `toks` is.
// *str_version, when given, is the new vector's version if all its keys are
// exact strs, else 0.
PyObject* term_vector(frame::Function* self, PyObject* toks, const Hints* hints,
                      uint64_t* str_version = nullptr) {
    // if not toks: return {}
    const int t = frame::truth(toks);
    if (t < 0) return nullptr;
    if (!t) return PyDict_New();
    // tf = Counter(toks)
    Ref counter = Ref::steal(frame::global(self, self->constant(kVecCounter)));
    if (!counter) return nullptr;
    Ref tf = Ref::steal(PyObject_CallOneArg(counter.get(), toks));
    if (!tf) return nullptr;
    // ln = len(toks)
    const Py_ssize_t size = PyObject_Size(toks);
    if (size < 0) return nullptr;
    Ref ln = Ref::steal(PyLong_FromSsize_t(size));
    if (!ln) return nullptr;
    // {w: (c / ln) * idf[w] for w, c in tf.items() if w in idf}
    // Room for every term at once: the vector never leaves the call, so only
    // the time of its growth differs.
    Ref result = Ref::steal(frame::presized_dict(PyDict_Check(tf.get()) ? PyDict_GET_SIZE(tf.get()) : 0));
    if (!result) return nullptr;
    bool all_str = true;
    frame::MappingWalk counts;
    if (counts.open(tf.get(), self->constant(kItems), frame::MappingWalk::Items) < 0) return nullptr;
    frame::Pending pending;
    for (size_t k = 0;; ++k) {
        Ref w, c;
        const int more = counts.next(&w, &c);
        if (more < 0) return nullptr;
        if (more == 0) {
            if (str_version) *str_version = all_str ? frame::dict_version(result.get()) : 0;
            return result.release();
        }
        all_str = all_str && PyUnicode_CheckExact(w.get()) && frame::str_ready(w.get());
        if (add_term(self, result.get(), w.get(), c.get(), ln.get(), hints, k) < 0 || pending() < 0)
            return nullptr;
    }
}

PyObject* vec(frame::Function* self, PyObject* const* args) { return term_vector(self, args[0], nullptr); }

// cos(a, b) and its three generator expressions

enum CosConst { kZero, kCosItems, kValues, kGet, kMath, kSqrt, kCosConstCount };

PyObject* cos_consts() {
    return frame::constants<kCosConstCount>(frame::floating(0.0), frame::str("items"),
                                            frame::str("values"), frame::str("get"),
                                            frame::str("math"), frame::str("sqrt"));
}

// val * b.get(w, 0.0) for w, val in a.items()
class DotTerms final : public frame::GenBody {
public:
    DotTerms(frame::MappingWalk a, PyObject* b, PyObject* get, PyObject* zero, bool check_first)
        : a_(std::move(a)), b_(Ref::borrow(b)), get_(Ref::borrow(get)), zero_(Ref::borrow(zero)),
          check_first_(check_first) {}

    PyObject* next() override {
        // The check that ended the iteration before this one, left to it.
        if (std::exchange(check_first_, false) && frame::Pending()() < 0) return nullptr;
        Ref w, val;
        if (a_.next(&w, &val) <= 0) return nullptr;
        // b.get(w, 0.0); an exact dict's get is dict.get itself.
        Ref other;
        if (PyDict_CheckExact(b_.get())) {
            other = Ref::borrow(PyDict_GetItemWithError(b_.get(), w.get()));
            if (!other) {
                if (PyErr_Occurred()) return nullptr;
                other = zero_;
            }
        } else {
            PyObject* call[] = {b_.get(), w.get(), zero_.get()};
            other = Ref::steal(PyObject_VectorcallMethod(get_.get(), call,
                                                         3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
            if (!other) return nullptr;
        }
        // val * ...
        return frame::multiply(val.get(), other.get());
    }

    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(b_.get());
        return a_.traverse(visit, arg);
    }

private:
    frame::MappingWalk a_;
    Ref b_, get_, zero_;
    bool check_first_;
};

// v * v for v in vector.values()
class Squares final : public frame::GenBody {
public:
    Squares(frame::MappingWalk values, bool check_first)
        : values_(std::move(values)), check_first_(check_first) {}

    PyObject* next() override {
        if (std::exchange(check_first_, false) && frame::Pending()() < 0) return nullptr;
        Ref unused, v;
        if (values_.next(&unused, &v) <= 0) return nullptr;
        return frame::multiply(v.get(), v.get());
    }

    int traverse(visitproc visit, void* arg) override { return values_.traverse(visit, arg); }

private:
    frame::MappingWalk values_;
    bool check_first_;
};

// math.sqrt(sum(v * v for v in vector.values()))
PyObject* norm(frame::Function* self, PyObject* vector) {
    Ref math = Ref::steal(frame::global(self, self->constant(kMath)));
    if (!math) return nullptr;
    Ref sqrt = Ref::steal(PyObject_GetAttr(math.get(), self->constant(kSqrt)));
    if (!sqrt) return nullptr;
    frame::MappingWalk values;
    if (values.open(vector, self->constant(kValues), frame::MappingWalk::Values) < 0) return nullptr;
    Ref total = Ref::steal(frame::sum_walk(
        self->nested(0), values,
        [](PyObject*, PyObject* v, double* x) {
            if (!PyFloat_CheckExact(v)) return false;
            *x = PyFloat_AS_DOUBLE(v) * PyFloat_AS_DOUBLE(v);
            return true;
        },
        [&](bool check_first) { return std::make_unique<Squares>(std::move(values), check_first); }));
    if (!total) return nullptr;
    return PyObject_CallOneArg(sqrt.get(), total.get());
}

// cos(a, b); `b_version`, when not 0, is the version b had when it was made
// with only ready exact str keys.
PyObject* cosine(frame::Function* self, PyObject* a, PyObject* b, uint64_t b_version) {
    PyObject* zero = self->constant(kZero);
    // if not a or not b: return 0.0
    int t = frame::truth(a);
    if (t > 0) t = frame::truth(b);
    if (t < 0) return nullptr;
    if (!t) return Py_NewRef(zero);
    // dot = sum(val * b.get(w, 0.0) for w, val in a.items())
    frame::MappingWalk items;
    if (items.open(a, self->constant(kCosItems), frame::MappingWalk::Items) < 0) return nullptr;
    // The three sums run their loops inline while their items are plain
    // floats; bench "docscout 2000 docs of ~30 words": about 6% fewer
    // instructions per call than three generators a document (callgrind).
    // A str looked up in an exact dict of str keys runs nothing of the caller's.
    const bool plain_b = PyDict_CheckExact(b) && (frame::dict_has_only_str_keys(b) ||
                                                  (b_version && frame::dict_version(b) == b_version));
    Ref dot = Ref::steal(frame::sum_walk(
        self->nested(0), items,
        [&](PyObject* w, PyObject* val, double* x) {
            if (!plain_b || !PyUnicode_CheckExact(w) || !frame::str_ready(w) || !PyFloat_CheckExact(val))
                return false;
            PyObject* other = PyDict_GetItemWithError(b, w);  // b.get(w, 0.0)
            if (!other) other = zero;  // a str's look-up raises nothing
            if (!PyFloat_CheckExact(other)) return false;
            *x = PyFloat_AS_DOUBLE(val) * PyFloat_AS_DOUBLE(other);
            return true;
        },
        [&](bool check_first) {
            return std::make_unique<DotTerms>(std::move(items), b, self->constant(kGet), zero, check_first);
        }));
    if (!dot) return nullptr;
    // na = math.sqrt(sum(v * v for v in a.values())), nb likewise
    Ref na = Ref::steal(norm(self, a));
    if (!na) return nullptr;
    Ref nb = Ref::steal(norm(self, b));
    if (!nb) return nullptr;
    // return dot / (na * nb) if na and nb else 0.0
    t = frame::truth(na.get());
    if (t > 0) t = frame::truth(nb.get());
    if (t < 0) return nullptr;
    if (!t) return Py_NewRef(zero);
    Ref denominator = Ref::steal(frame::multiply(na.get(), nb.get()));
    if (!denominator) return nullptr;
    return frame::true_divide(dot.get(), denominator.get());
}

PyObject* cos(frame::Function* self, PyObject* const* args) { return cosine(self, args[0], args[1], 0); }

const frame::Spec genexpr_spec{.name = "<genexpr>", .params = {".0"}};

const frame::Spec vec_spec{
    .name = "vec", .params = {"toks"}, .body = vec, .consts = vec_consts, .freevars = {"idf"}};

const frame::Spec cos_spec{
    .name = "cos", .params = {"a", "b"}, .body = cos, .consts = cos_consts, .nested = {&genexpr_spec}};

// lambda x: -x[1]

constexpr Py_ssize_t kScoreSlot = 1;  // a row is [index, score, text]

PyObject* by_score(frame::Function*, PyObject* const* args) {
    Ref score = Ref::steal(frame::getitem_int(args[0], kScoreSlot));
    if (!score) return nullptr;
    if (PyFloat_CheckExact(score.get())) return PyFloat_FromDouble(-PyFloat_AS_DOUBLE(score.get()));
    return PyNumber_Negative(score.get());
}

const frame::Spec by_score_spec{.name = "<lambda>", .params = {"x"}, .body = by_score};

// docscout(frage, dokumente, n=3)

enum DocConst {
    kToks, kCounter, kDocMath, kLog, kOne, kOneFloat, kScoreDigits, kSort, kKeyNames, kDocConstCount
};

PyObject* docscout_consts() {
    return frame::constants<kDocConstCount>(
        frame::str("_toks"), frame::str("Counter"), frame::str("math"), frame::str("log"),
        frame::integer(1), frame::floating(1.0), frame::integer(4), frame::str("sort"),
        frame::names({"key"}));
}

PyObject* docscout_defaults() { return frame::pack({frame::integer(3)}); }

// _toks(arg), with _toks read from the module at this moment.
PyObject* call_toks(frame::Function* self, PyObject* arg) {
    Ref fn = Ref::steal(frame::global(self, self->constant(kToks)));
    if (!fn) return nullptr;
    return PyObject_Vectorcall(fn.get(), &arg, 1, nullptr);
}

// df[w] += 1
int count_term(PyObject* df, PyObject* w, PyObject* one) {
    Ref seen = Ref::steal(frame::subscript(df, w));
    if (!seen) return -1;
    Ref more = Ref::steal(PyNumber_InPlaceAdd(seen.get(), one));
    if (!more) return -1;
    return frame::setitem(df, w, more.get());
}

// for dt in docs_tok: for w in set(dt): df[w] += 1
//
// A list of ready exact strs is taken as its term set in first-occurrence
// order (a term set's order is this code's to choose; that set would hold
// nothing of the caller's).  While df is subscripted as dict itself does and
// holds only str keys, the int counts of terms it holds are kept here and
// written to df before anything that can run caller code (a new term's
// __missing__, another document's set, pending work) and at the end, so
// that caller code always finds what one increment after another leaves.
// Bench "docscout 2000 docs of ~30 words": about 11% fewer instructions per
// call than a set and two look-ups per term (callgrind).
class Frequencies {
public:
    Frequencies(PyObject* df, PyObject* one) : df_(df), one_(one) { forget(); }

    // The terms of document `doc` (documents come in order, each once).
    int count_document(PyObject* dt, Py_ssize_t doc, const frame::Pending& pending) {
        if (!collect(dt, doc)) {
            if (flush() < 0) return -1;
            Ref terms = Ref::steal(PySet_New(dt));
            auto count_one = [&](PyObject* w) { return count_term(df_, w, one_); };
            const int r = terms ? frame::for_each(terms.get(), count_one) : -1;
            forget();
            return r;
        }
        const Terms terms = terms_of(doc);
        for (size_t i = 0; i < terms.count; ++i)
            if (count(terms.numbers[i]) < 0 || check(pending) < 0) return -1;
        return 0;
    }

    // The distinct terms of a document taken in, each as its first object
    // there, with its number; none for another document.
    struct Terms {
        const Ref* objects = nullptr;
        const size_t* numbers = nullptr;
        size_t count = 0;
    };
    Terms terms_of(Py_ssize_t doc) const {
        const size_t i = static_cast<size_t>(doc);
        if (i >= starts_.size()) return {};
        const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : numbers_.size();
        return {objects_.data() + starts_[i], numbers_.data() + starts_[i], end - starts_[i]};
    }
    const frame::StrIndex& index() const { return terms_; }

    // The pending-work check, df brought up to date first.
    int check(const frame::Pending& pending) {
        if (!pending.due()) return 0;
        if (flush() < 0) return -1;
        const int r = pending();
        forget();
        return r;
    }

    // Writes the counts kept here to df.
    int flush() {
        for (const size_t k : dirty_) {
            counts_[k].dirty = false;
            Ref v = Ref::steal(PyLong_FromLong(counts_[k].count));
            if (!v || PyDict_SetItem(df_, terms_.str(k), v.get()) < 0) return -1;
        }
        dirty_.clear();
        return 0;
    }

private:
    struct Count {
        Py_ssize_t last_doc = -1;
        long count = -1;   // df[term], known in era `era`
        uint64_t era = 0;
        bool dirty = false;  // not yet written to df
    };

    // df[w] += 1 for the term numbered k.
    int count(size_t k) {
        Count& c = counts_[k];
        if (plain_ && c.era != era_) {
            // Only str keys: the look-up runs nothing of the caller's.
            PyObject* seen = PyDict_GetItemWithError(df_, terms_.str(k));
            long long v;
            if (seen && PyLong_CheckExact(seen) && fastnum::small_int(seen, &v)) {
                c.count = static_cast<long>(v);
                c.era = era_;
            }
        }
        if (plain_ && c.era == era_ && c.count < LONG_MAX) {
            ++c.count;
            if (!std::exchange(c.dirty, true)) dirty_.push_back(k);
            return 0;
        }
        // A new term, whose __missing__ runs, or a count of another kind.
        if (flush() < 0) return -1;
        const int r = count_term(df_, terms_.str(k), one_);
        forget();
        return r;
    }

    // After caller code may have run: what df holds is read anew.
    void forget() {
        ++era_;
        plain_ = frame::subscripts_as_dict(df_) && frame::dict_has_only_str_keys(df_);
    }

    // Takes in the distinct terms of `dt`, or returns false, with none for
    // it, when it is not a list of ready exact strs.
    bool collect(PyObject* dt, Py_ssize_t doc) {
        starts_.resize(static_cast<size_t>(doc) + 1, numbers_.size());
        const bool plain = PyList_CheckExact(dt);
        for (Py_ssize_t i = 0; plain && i < PyList_GET_SIZE(dt); ++i) {
            PyObject* w = PyList_GET_ITEM(dt, i);
            if (!PyUnicode_CheckExact(w) || !frame::str_ready(w)) {
                numbers_.resize(starts_.back());
                objects_.resize(starts_.back());
                return false;
            }
            bool added;
            const size_t k = terms_.find_or_add(w, &added);
            if (added) counts_.emplace_back();
            if (std::exchange(counts_[k].last_doc, doc) != doc) {
                numbers_.push_back(k);
                objects_.push_back(Ref::borrow(w));
            }
        }
        return plain;
    }

    PyObject* df_;
    PyObject* one_;
    bool plain_ = false;
    uint64_t era_ = 0;
    frame::StrIndex terms_;  // the first object seen for each term
    std::vector<Count> counts_;
    std::vector<size_t> dirty_;
    // The documents' distinct terms, one run per document from its start.
    std::vector<size_t> starts_, numbers_;
    std::vector<Ref> objects_;  // held: caller code may change a token list
};

// math.log((N + 1) / (df[w] + 1)) + 1.0
PyObject* weigh_term(frame::Function* self, PyObject* df, PyObject* w, PyObject* n_plus_1) {
    Ref math = Ref::steal(frame::global(self, self->constant(kDocMath)));
    if (!math) return nullptr;
    Ref log = Ref::steal(PyObject_GetAttr(math.get(), self->constant(kLog)));
    if (!log) return nullptr;
    Ref count = Ref::steal(frame::subscript(df, w));
    if (!count) return nullptr;
    Ref count_1 = Ref::steal(PyNumber_Add(count.get(), self->constant(kOne)));
    if (!count_1) return nullptr;
    Ref ratio = Ref::steal(frame::true_divide(n_plus_1, count_1.get()));
    if (!ratio) return nullptr;
    Ref ln = Ref::steal(PyObject_CallOneArg(log.get(), ratio.get()));
    if (!ln) return nullptr;
    return frame::add(ln.get(), self->constant(kOneFloat));
}

PyObject* docscout(frame::Function* self, PyObject* const* args) {
    PyObject* frage = args[0];
    PyObject* dokumente = args[1];
    PyObject* n = args[2];
    frame::Pending pending;

    // if not dokumente: return []
    int t = frame::truth(dokumente);
    if (t < 0) return nullptr;
    if (!t) return PyList_New(0);

    // docs_tok = [_toks(d) for d in dokumente]
    Ref docs_tok = Ref::steal(PyList_New(0));
    if (!docs_tok) return nullptr;
    if (frame::for_each(dokumente, [&](PyObject* d) -> int {
            Ref tl = Ref::steal(call_toks(self, d));
            return tl ? PyList_Append(docs_tok.get(), tl.get()) : -1;
        }) < 0)
        return nullptr;
    // docs_tok is ours and never changes size.
    const Py_ssize_t ndocs = PyList_GET_SIZE(docs_tok.get());

    // N = len(dokumente)
    const Py_ssize_t length = PyObject_Size(dokumente);
    if (length < 0) return nullptr;
    Ref N = Ref::steal(PyLong_FromSsize_t(length));
    if (!N) return nullptr;

    // df = Counter()
    Ref counter = Ref::steal(frame::global(self, self->constant(kCounter)));
    if (!counter) return nullptr;
    Ref df = Ref::steal(PyObject_CallNoArgs(counter.get()));
    if (!df) return nullptr;
    // for dt in docs_tok: for w in set(dt): df[w] += 1
    Frequencies frequencies(df.get(), self->constant(kOne));
    for (Py_ssize_t i = 0; i < ndocs; ++i) {
        PyObject* dt = PyList_GET_ITEM(docs_tok.get(), i);  // docs_tok holds it
        if (frequencies.count_document(dt, i, pending) < 0 || frequencies.check(pending) < 0) return nullptr;
    }
    if (frequencies.flush() < 0) return nullptr;

    // idf = {w: math.log((N + 1) / (df[w] + 1)) + 1.0 for w in df}; once in
    // the cell it is read only through it, `idf` keeps it for the hints.
    Ref idf = Ref::steal(PyDict_New());
    if (!idf) return nullptr;
    // N is an exact int, so N + 1 is the same at every key.
    Ref n_plus_1 = Ref::steal(PyNumber_Add(N.get(), self->constant(kOne)));
    if (!n_plus_1) return nullptr;
    // Each term's weight is kept by its number while every key has one and
    // no one else changes the table.
    std::vector<PyObject*> weights(frequencies.index().size(), nullptr);
    bool known = true;
    uint64_t version = frame::dict_version(idf.get());
    if (frame::for_each(df.get(), [&](PyObject* w) {
            Ref value = Ref::steal(weigh_term(self, df.get(), w, n_plus_1.get()));
            if (!value) return -1;
            const size_t k = known && PyUnicode_CheckExact(w) && frame::str_ready(w)
                                 ? frequencies.index().find(w) : frame::StrIndex::npos;
            known = known && k != frame::StrIndex::npos && frame::dict_version(idf.get()) == version;
            // idf[w] = ...
            if (PyDict_SetItem(idf.get(), w, value.get()) < 0) return -1;
            version = frame::dict_version(idf.get());
            if (known) weights[k] = value.get();  // held by the table
            return 0;
        }) < 0)
        return nullptr;
    Hints hints{idf.get(), version, &weights, nullptr, nullptr, 0};
    const Hints* hinted = known ? &hints : nullptr;

    // def vec(toks): ..., closing over idf's cell; def cos(a, b): ...
    frame::Cell idf_cell("idf");
    if (idf_cell.set(idf.get()) < 0) return nullptr;
    Ref vec_fn = Ref::steal(frame::make_function(self, self->nested(0), {&idf_cell}));
    if (!vec_fn) return nullptr;
    Ref cos_fn = Ref::steal(frame::make_function(self, self->nested(1)));
    if (!cos_fn) return nullptr;
    // Both are local names of this call only, so they are called directly.
    auto* vec_self = reinterpret_cast<frame::Function*>(vec_fn.get());
    auto* cos_self = reinterpret_cast<frame::Function*>(cos_fn.get());

    // qv = vec(_toks(frage))
    Ref question = Ref::steal(call_toks(self, frage));
    if (!question) return nullptr;
    PyObject* question_arg = question.get();
    Ref qv = Ref::steal(vec(vec_self, &question_arg));
    if (!qv) return nullptr;

    // scored = [[i, round(cos(qv, vec(dt)), 4), dokumente[i]] for i, dt in enumerate(docs_tok)]
    Ref scored = Ref::steal(PyList_New(0));
    if (!scored) return nullptr;
    for (Py_ssize_t i = 0; i < ndocs; ++i) {
        Ref index = Ref::steal(PyLong_FromSsize_t(i));
        if (!index) return nullptr;
        PyObject* dt = PyList_GET_ITEM(docs_tok.get(), i);  // docs_tok holds it
        const Frequencies::Terms terms = frequencies.terms_of(i);
        hints.objects = terms.objects;
        hints.numbers = terms.numbers;
        hints.count = terms.count;
        uint64_t dv_version;
        Ref dv = Ref::steal(term_vector(vec_self, dt, hinted, &dv_version));
        if (!dv) return nullptr;
        Ref c = Ref::steal(cosine(cos_self, qv.get(), dv.get(), dv_version));
        if (!c) return nullptr;
        Ref score = Ref::steal(frame::round(c.get(), self->constant(kScoreDigits)));
        if (!score) return nullptr;
        Ref text = Ref::steal(frame::getitem_int(dokumente, i));
        if (!text) return nullptr;
        // The row is made once its items are: caller code never sees it unfilled.
        Ref row = Ref::steal(PyList_New(3));
        if (!row) return nullptr;
        PyList_SET_ITEM(row.get(), 0, index.release());
        PyList_SET_ITEM(row.get(), 1, score.release());
        PyList_SET_ITEM(row.get(), 2, text.release());
        if (PyList_Append(scored.get(), row.get()) < 0 || pending() < 0) return nullptr;
    }

    // scored.sort(key=lambda x: -x[1])
    Ref key = Ref::steal(frame::make_function(self, self->nested(2)));
    if (!key) return nullptr;
    PyObject* sort_args[] = {scored.get(), key.get()};
    Ref sorted = Ref::steal(PyObject_VectorcallMethod(self->constant(kSort), sort_args,
                                                      1 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                                      self->constant(kKeyNames)));
    if (!sorted) return nullptr;

    // return scored[:n]
    Ref cut = Ref::steal(PySlice_New(Py_None, n, Py_None));
    if (!cut) return nullptr;
    return PyObject_GetItem(scored.get(), cut.get());
}

const frame::Spec docscout_spec{
    .name = "docscout",
    .params = {"frage", "dokumente", "n"},
    .body = docscout,
    .doc = "Finde die n relevantesten Dokumente zu einer Frage per TF-IDF-Cosinus (stdlib, key-frei).\n"
           "    frage: Suchtext; dokumente: Liste von Texten; n: Anzahl Treffer.\n"
           "    Gibt eine absteigend sortierte Liste [[index, score, text], ...] zurueck "
           "(Forschungs-Ablage #73).",
    .defaults = docscout_defaults,
    .consts = docscout_consts,
    .nested = {&vec_spec, &cos_spec, &by_score_spec},
};

}  // namespace

FRAME_MODULE(docscout,
             frame::import_module("math"),
             frame::import_module("re"),
             frame::import_from("collections", "Counter"),
             frame::def(toks_spec),
             frame::def(docscout_spec))
