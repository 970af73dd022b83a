// def linefold(text, max_breite):
//     if not text:
//         return []
//     worte = text.split()
//     zeilen = []
//     aktuelle_zeile = ""
//     for wort in worte:
//         if len(aktuelle_zeile) + len(wort) + (1 if aktuelle_zeile else 0) <= max_breite:
//             if aktuelle_zeile:
//                 aktuelle_zeile += " " + wort
//             else:
//                 aktuelle_zeile = wort
//         else:
//             if aktuelle_zeile:
//                 zeilen.append(aktuelle_zeile)
//             aktuelle_zeile = wort
//     if aktuelle_zeile:
//         zeilen.append(aktuelle_zeile)
//     return zeilen
#include "constants.hpp"
#include "text.hpp"

#include <cstring>
#include <vector>

using frame::Ref;

namespace {

enum Const { kBlank, kEmpty, kSplit, kConstCount };

PyObject* linefold_consts() {
    return frame::constants<kConstCount>(PyUnicode_FromString(" "), PyUnicode_FromString(""),
                                         frame::str("split"));
}

// `max_breite`, classified once so that the fit test of exact int and float
// widths needs no objects.  Any other width is compared by the interpreter.
// (bench "linefold 200,000 words, one line": about 4.2x against 2.75x with
// an int object per comparison.)
struct Width {
    enum Kind { Int, Float, Other } kind = Other;
    // Int: every total fits (above all unsigned long long), none fits
    // (negative), or the total is compared with `limit`.
    enum Range { Below, Within, Above } range = Within;
    unsigned long long limit = 0;
    double f = 0.0;  // Float
    PyObject* obj;   // borrowed, alive for the call

    explicit Width(PyObject* o) : obj(o) {
        if (PyLong_CheckExact(o)) {
            kind = Int;
            int overflow;
            const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
            if (overflow < 0 || (!overflow && v < 0)) {
                range = Below;
            } else if (!overflow) {
                limit = static_cast<unsigned long long>(v);
            } else {
                limit = PyLong_AsUnsignedLongLong(o);
                if (limit == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
                    PyErr_Clear();  // OverflowError: larger than any total
                    range = Above;
                }
            }
        } else if (PyFloat_CheckExact(o)) {
            kind = Float;
            f = PyFloat_AS_DOUBLE(o);
        }
    }
};

constexpr unsigned long long kExactInDouble = 1ULL << 53;

// `total <= max_breite`, total being the int sum of the fit test (two
// lengths and the blank, so it always fits an unsigned long long), followed
// by the truth test: 1, 0, or -1 with an exception.
int fits(const Width& w, unsigned long long total) {
    switch (w.kind) {
    case Width::Int:
        if (w.range != Width::Within) return w.range == Width::Above;
        return total <= w.limit;
    case Width::Float:
        // An int compares with a float by exact value; below 2**53 the
        // conversion is exact.  NaN compares false.
        if (total < kExactInDouble) return static_cast<double>(total) <= w.f;
        break;
    case Width::Other:
        break;
    }
    Ref sum = Ref::steal(PyLong_FromUnsignedLongLong(total));
    if (!sum) return -1;
    return frame::le(sum.get(), w.obj);
}

// An exact str text.  Its words are the runs of characters between the
// interpreter's whitespace (what `str.split()` yields); no word object is
// made: each line is copied once out of the text when it is complete.  A
// line of one word is that word as `split` would give it (the text itself
// when the text is that one word), a longer line a new str.  (bench
// "linefold 200,000 words, width 72": about 5.5x against 1.3x through
// `split` and the word objects.)
class TextFolder {
public:
    TextFolder(PyObject* text, const frame::StrText& chars, const Width& width)
        : text_(text), chars_(chars), width_(width), size_(chars.length) {}

    PyObject* run() {
        // zeilen = []
        zeilen_ = Ref::steal(PyList_New(0));
        if (!zeilen_) return nullptr;
        unsigned long long line_len = 0;  // 0 while the line holds no text
        frame::Pending pending;
        Py_ssize_t i = 0;
        // for wort in worte:
        for (;;) {
            while (i < size_ && space(i)) ++i;
            if (i == size_) break;
            Py_ssize_t start = i;
            while (i < size_ && !space(i)) ++i;
            // len(aktuelle_zeile) + len(wort) + (1 if aktuelle_zeile else 0) <= max_breite
            unsigned long long word_len = static_cast<unsigned long long>(i - start);
            unsigned long long total = line_len + word_len + (line_len ? 1 : 0);
            int r = fits(width_, total);
            if (r < 0) return nullptr;
            if (r && line_len) {
                // aktuelle_zeile += " " + wort
                line_len = total;
            } else {
                // zeilen.append(aktuelle_zeile), when it holds text
                if (!r && line_len && emit(line_len) < 0) return nullptr;
                // aktuelle_zeile = wort
                spans_.clear();
                line_len = word_len;
            }
            spans_.push_back({start, i});
            if (pending() < 0) return nullptr;
        }
        // if aktuelle_zeile: zeilen.append(aktuelle_zeile)
        if (line_len && emit(line_len) < 0) return nullptr;
        return zeilen_.release();
    }

private:
    struct Span {
        Py_ssize_t start, end;
    };

    bool space(Py_ssize_t i) const { return Py_UNICODE_ISSPACE(chars_[i]); }

    // The words of `spans_` joined by single blanks, appended to the lines.
    int emit(unsigned long long line_len) {
        Ref line = Ref::steal(spans_.size() == 1
                                  ? PyUnicode_Substring(text_, spans_[0].start, spans_[0].end)
                                  : join(static_cast<Py_ssize_t>(line_len)));
        if (!line) return -1;
        return PyList_Append(zeilen_.get(), line.get());
    }

    PyObject* join(Py_ssize_t len) {
        const char* src = static_cast<const char*>(chars_.data);
        const int kind = chars_.kind;
        if (chars_.ascii) {
            PyObject* line = PyUnicode_New(len, 127);
            if (line) copy_words(static_cast<char*>(PyUnicode_DATA(line)), src, 1);
            return line;
        }
        // Wider texts: copied at the text's width, then made into the
        // narrowest str that holds the line's characters.
        buffer_.resize(static_cast<size_t>(len) * kind);
        copy_words(buffer_.data(), src, kind);
        return PyUnicode_FromKindAndData(kind, buffer_.data(), len);
    }

    void copy_words(char* out, const char* src, int width) const {
        bool first = true;
        for (const Span& s : spans_) {
            if (!first) out = write_blank(out, width);
            first = false;
            size_t n = static_cast<size_t>(s.end - s.start) * width;
            std::memcpy(out, src + static_cast<size_t>(s.start) * width, n);
            out += n;
        }
    }

    static char* write_blank(char* out, int width) {
        switch (width) {
        case 1: *out = ' '; break;
        case 2: { Py_UCS2 c = ' '; std::memcpy(out, &c, 2); break; }
        default: { Py_UCS4 c = ' '; std::memcpy(out, &c, 4); break; }
        }
        return out + width;
    }

    PyObject* text_;
    const frame::StrText chars_;
    const Width& width_;
    Py_ssize_t size_;
    Ref zeilen_;
    std::vector<Span> spans_;
    std::vector<char> buffer_;
};

// Any other text: every step through the objects' own protocols.
PyObject* fold_objects(frame::Function* self, PyObject* worte, const Width& width) {
    // zeilen = []
    Ref zeilen = Ref::steal(PyList_New(0));
    if (!zeilen) return nullptr;
    // aktuelle_zeile = ""
    Ref aktuelle_zeile = Ref::borrow(self->constant(kEmpty));
    // for wort in worte:
    int r = frame::for_each(worte, [&](PyObject* wort) -> int {
        // if len(aktuelle_zeile) + len(wort) + (1 if aktuelle_zeile else 0) <= max_breite:
        Py_ssize_t line_len = PyObject_Size(aktuelle_zeile.get());
        if (line_len < 0) return -1;
        Py_ssize_t word_len = PyObject_Size(wort);
        if (word_len < 0) return -1;
        int has_text = frame::truth(aktuelle_zeile.get());
        if (has_text < 0) return -1;
        unsigned long long total = static_cast<unsigned long long>(line_len) +
                                   static_cast<unsigned long long>(word_len) +
                                   static_cast<unsigned long long>(has_text);
        int fit = fits(width, total);
        if (fit < 0) return -1;
        // if aktuelle_zeile:
        has_text = frame::truth(aktuelle_zeile.get());
        if (has_text < 0) return -1;
        if (fit) {
            // aktuelle_zeile = wort
            if (!has_text) {
                aktuelle_zeile = Ref::borrow(wort);
                return 0;
            }
            // aktuelle_zeile += " " + wort
            Ref piece = Ref::steal(PyNumber_Add(self->constant(kBlank), wort));
            if (!piece) return -1;
            if (PyUnicode_CheckExact(aktuelle_zeile.get()) && PyUnicode_CheckExact(piece.get())) {
                // What the interpreter does for `str += str`: grow in place
                // when this call holds the only reference.
                PyObject* line = aktuelle_zeile.release();
                PyUnicode_Append(&line, piece.get());
                aktuelle_zeile.reset(line);
                return line ? 0 : -1;
            }
            Ref joined = Ref::steal(PyNumber_InPlaceAdd(aktuelle_zeile.get(), piece.get()));
            if (!joined) return -1;
            aktuelle_zeile = std::move(joined);
            return 0;
        }
        // if aktuelle_zeile: zeilen.append(aktuelle_zeile)
        if (has_text && PyList_Append(zeilen.get(), aktuelle_zeile.get()) < 0) return -1;
        // aktuelle_zeile = wort
        aktuelle_zeile = Ref::borrow(wort);
        return 0;
    });
    if (r < 0) return nullptr;
    // if aktuelle_zeile: zeilen.append(aktuelle_zeile)
    int has_text = frame::truth(aktuelle_zeile.get());
    if (has_text < 0) return nullptr;
    if (has_text && PyList_Append(zeilen.get(), aktuelle_zeile.get()) < 0) return nullptr;
    return zeilen.release();
}

PyObject* linefold(frame::Function* self, PyObject* const* args) {
    PyObject* text = args[0];
    PyObject* max_breite = args[1];

    // if not text: return []
    int t = frame::truth(text);
    if (t < 0) return nullptr;
    if (!t) return PyList_New(0);

    Width width(max_breite);
    // worte = text.split(), read in place for an exact str
    if (PyUnicode_CheckExact(text)) {
        frame::StrText chars;
        if (frame::str_text(text, &chars) < 0) return nullptr;
        return TextFolder(text, chars, width).run();
    }
    PyObject* split_args[] = {text};
    Ref worte = Ref::steal(PyObject_VectorcallMethod(
        self->constant(kSplit), split_args, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!worte) return nullptr;
    return fold_objects(self, worte.get(), width);
}

const frame::Spec linefold_spec{
    .name = "linefold",
    .params = {"text", "max_breite"},
    .body = linefold,
    .consts = linefold_consts,
};

}  // namespace

FRAME_MODULE(linefold, frame::def(linefold_spec))
