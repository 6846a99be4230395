#include "platform/ns/Format.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

namespace ns {

// The width is the argument's size in bytes. Only 4 is told apart later: intArg, integer, real and
// shown read an argument of any other width as the full 8-byte value.
FormatArg FormatArg::unsignedInteger(unsigned long long v, unsigned width) {
    FormatArg a(Kind::Unsigned);
    a.width_ = static_cast<uint8_t>(width);
    a.v_.u = v;
    return a;
}

FormatArg FormatArg::real(double v) {
    FormatArg a(Kind::Real);
    a.v_.d = v;
    return a;
}

// Keeps only the pointer. Null is accepted and prints as "(null)" under %s and %@, and the
// terminating NUL may be missing when the conversion's precision bounds the read.
FormatArg FormatArg::cString(const char* s) {
    FormatArg a(Kind::CString);
    a.v_.cs = s;
    return a;
}

// Stores pointer and length, so the text needs no terminator and may contain NUL bytes; the
// characters themselves are not copied.
FormatArg FormatArg::text(std::string_view s) {
    FormatArg a(Kind::Text);
    a.v_.text.data = s.data();
    a.v_.text.size = s.size();
    return a;
}

// Holds a plain pointer and takes no reference, so the caller keeps the object alive. Nil is
// allowed.
FormatArg FormatArg::object(const Object* o) {
    FormatArg a(Kind::Object);
    a.v_.obj = o;
    return a;
}

FormatArg FormatArg::pointer(const void* p) {
    FormatArg a(Kind::Pointer);
    a.v_.ptr = p;
    return a;
}

namespace {

// Upper bound for width and precision, whether written in the format or passed through `*`, so
// that one conversion cannot ask for gigabytes of padding.
constexpr int kMaxField = 65536;

// One parsed conversion. Width and precision use -1 for "not given" because 0 has its own meaning:
// "%.0f" prints no decimals, while "%f" falls back to C's six.
struct Spec {
    bool minus = false, plus = false, space = false, hash = false, zero = false;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    enum class Len { None, HH, H, L, LL, Z, J, T, BigL } len = Len::None;
    char conv = 0;
};

// Parses a decimal run, saturating instead of overflowing.
int parseNumber(std::string_view f, std::size_t& i) {
    long long n = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        // Growth stops once n passes kMaxField, so n stays below 655370 while the remaining digits
        // are still consumed. "99999999" stops at 99999 and returns 65537, which run then lowers
        // to 65536 for a width or precision.
        if (n <= kMaxField) n = n * 10 + (f[i] - '0');
        ++i;
    }
    return static_cast<int>(std::min<long long>(n, kMaxField + 1));
}

// A run of digits followed by '$' names a 1-based argument; otherwise nothing is consumed.
std::optional<std::size_t> parsePosition(std::string_view f, std::size_t& i) {
    std::size_t j = i;
    // A leading '0' is refused, so the zero in "%05d" remains a flag, and n is at least 1, so n -
    // 1 below cannot wrap. "%2$d" yields index 1; "%5d" finds no '$' and leaves the 5 to be read
    // again as a width.
    if (j >= f.size() || f[j] < '1' || f[j] > '9') return std::nullopt;
    int n = parseNumber(f, j);
    if (j >= f.size() || f[j] != '$') return std::nullopt;
    i = j + 1;
    return static_cast<std::size_t>(n - 1);
}

// State for a single expansion: the format, the arguments, the counter for conversions without a
// position, and the output built so far. The format and arguments are views and must outlive it.
class Formatter {
  public:
    Formatter(std::string_view fmt, std::span<const FormatArg> args) : f_(fmt), args_(args) {}

    std::string run();

  private:
    const FormatArg* next(std::optional<std::size_t> position) {
        // An explicit position does not move the counter, so in "%2$@ %@" the second conversion
        // takes the first argument. An index past the end gives null, which convert prints as
        // nothing and intArg reports as no value.
        std::size_t index = position ? *position : sequential_++;
        return index < args_.size() ? &args_[index] : nullptr;
    }
    std::optional<long long> intArg(const FormatArg* a);
    void convert(const Spec& s, const FormatArg* a);
    void integer(const Spec& s, const FormatArg* a);
    void real(const Spec& s, const FormatArg* a);
    void character(const Spec& s, const FormatArg* a);
    void text(const Spec& s, const FormatArg* a);
    void object(const Spec& s, const FormatArg* a);
    void pointer(const Spec& s, const FormatArg* a);
    void pad(const Spec& s, std::string_view text, std::size_t measured);
    // The attribute's indices count the implicit `this` as argument 1, hence 2 for the format and
    // 3 for the first value.
    void emit(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::string cSpec(const Spec& s, const char* length, char conv) const;

    std::string_view f_;
    std::span<const FormatArg> args_;
    std::size_t sequential_ = 0;
    std::string out_;
};

std::string Formatter::run() {
    std::size_t i = 0;
    while (i < f_.size()) {
        std::size_t pct = f_.find('%', i);
        if (pct == std::string_view::npos) pct = f_.size();
        out_.append(f_.substr(i, pct - i));
        if (pct == f_.size()) break;
        i = pct + 1;

        Spec s;
        auto position = parsePosition(f_, i);
        // Flags may repeat and come in any order. The loop swallows every leading zero, so a
        // literal width after it can only start with 1 to 9.
        for (; i < f_.size(); ++i) {
            char c = f_[i];
            if (c == '-')
                s.minus = true;
            else if (c == '+')
                s.plus = true;
            else if (c == ' ')
                s.space = true;
            else if (c == '#')
                s.hash = true;
            else if (c == '0')
                s.zero = true;
            else if (c != '\'')
                break;  // grouping has no effect in the C locale
        }
        // Star arguments are fetched as they are met, before the value, because each one advances
        // the counter: "%*.*f" takes width, precision and value from arguments 0, 1 and 2, as in
        // C.
        std::optional<long long> starWidth, starPrecision;
        bool hasStarWidth = false, hasStarPrecision = false;
        if (i < f_.size() && f_[i] == '*') {
            ++i;
            hasStarWidth = true;
            starWidth = intArg(next(parsePosition(f_, i)));
        } else if (i < f_.size() && f_[i] >= '1' && f_[i] <= '9') {
            s.width = parseNumber(f_, i);
        }
        if (i < f_.size() && f_[i] == '.') {
            ++i;
            if (i < f_.size() && f_[i] == '*') {
                ++i;
                hasStarPrecision = true;
                starPrecision = intArg(next(parsePosition(f_, i)));
            } else {
                // With no digits after the dot this gives 0, so "%.f" means "%.0f", as in C.
                s.precision = parseNumber(f_, i);
            }
        }
        if (hasStarWidth && starWidth) {
            long long w = *starWidth;
            // A negative star width means left alignment with its absolute value, as in C: -8 acts
            // like "%-8". The smallest long long has no positive counterpart, so it goes straight
            // to the cap instead of being negated.
            if (w < 0) s.minus = true, w = w == std::numeric_limits<long long>::min() ? kMaxField : -w;
            s.width = static_cast<int>(std::min<long long>(w, kMaxField));
        }
        // A negative star precision counts as none given, as in C. A missing star argument
        // likewise leaves the field at -1.
        if (hasStarPrecision && starPrecision && *starPrecision >= 0)
            s.precision = static_cast<int>(std::min<long long>(*starPrecision, kMaxField));
        s.width = std::min(s.width, kMaxField);
        s.precision = std::min(s.precision, kMaxField);

        if (i < f_.size()) {
            // Lengths are parsed mainly so that the conversion letter is found behind them. Only
            // hh and h (in integer) and l (in character) change the output; otherwise the
            // argument's own kind and width decide.
            switch (f_[i]) {
                case 'h':
                    s.len = (i + 1 < f_.size() && f_[i + 1] == 'h') ? (++i, Spec::Len::HH) : Spec::Len::H;
                    ++i;
                    break;
                case 'l':
                    s.len = (i + 1 < f_.size() && f_[i + 1] == 'l') ? (++i, Spec::Len::LL) : Spec::Len::L;
                    ++i;
                    break;
                case 'q':
                    s.len = Spec::Len::LL, ++i;
                    break;
                case 'z':
                    s.len = Spec::Len::Z, ++i;
                    break;
                case 'j':
                    s.len = Spec::Len::J, ++i;
                    break;
                case 't':
                    s.len = Spec::Len::T, ++i;
                    break;
                case 'L':
                    s.len = Spec::Len::BigL, ++i;
                    break;
                default:
                    break;
            }
        }
        if (i >= f_.size()) {
            out_.append(f_.substr(pct));  // an unfinished conversion stays as written, like a lone '%' in C
            break;
        }
        s.conv = f_[i++];
        switch (s.conv) {
            // "%%" takes no value argument, so the counter stays where it was for the next
            // conversion.
            case '%':
                out_ += '%';
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'c':
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
            case 's':
            case 'p':
            case '@':
                convert(s, next(position));
                break;
            case 'n':
                // The argument is still consumed, which keeps the following conversions lined up
                // with theirs.
                next(position);  // never writes through an argument
                break;
            default:
                // An unknown conversion is copied as written, from its '%' through the letter, and
                // takes no value argument.
                out_.append(f_.substr(pct, i - pct));
                break;
        }
    }
    // Moves the result out, so run is good for one call per Formatter.
    return std::move(out_);
}

// An argument's value as an integer for `*` and for integer conversions of other kinds.
std::optional<long long> Formatter::intArg(const FormatArg* a) {
    // Null is the only case with no value. Every existing argument yields a number, 0 if its kind
    // has none, which is why real can dereference the result directly.
    if (!a) return std::nullopt;
    switch (a->kind()) {
        case FormatArg::Kind::Signed:
            // The casts on 4-byte arguments drop whatever the upper half holds, then extend with
            // the sign here and with zeros in the unsigned case below.
            return a->width() == 4 ? static_cast<int>(a->signedValue()) : a->signedValue();
        case FormatArg::Kind::Unsigned:
            return a->width() == 4 ? static_cast<long long>(static_cast<unsigned>(a->unsignedValue()))
                                   : static_cast<long long>(a->unsignedValue());
        case FormatArg::Kind::Real: {
            double d = a->realValue();
            // Casting NaN or an out-of-range double to an integer is undefined in C++, so these
            // are settled first. The limit is 2^63, one above the largest long long, hence >=
            // rather than >.
            if (std::isnan(d)) return 0;
            if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
            if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
            return static_cast<long long>(d);
        }
        case FormatArg::Kind::Object:
            // Numbers by value (reals truncate and saturate); other objects and nil as 0.
            if (auto* n = dynamic_cast<const Number*>(a->objectValue())) return n->longLongValue();
            return 0;
        case FormatArg::Kind::Pointer:
            return static_cast<long long>(reinterpret_cast<std::uintptr_t>(a->pointerValue()));
        default:
            return 0;
    }
}

// Rebuilds the conversion for vsnprintf. Star values are already plain digits in the Spec, so the
// result needs just one argument: a star width of -8 with 'd' and length "ll" becomes "%-8lld".
std::string Formatter::cSpec(const Spec& s, const char* length, char conv) const {
    std::string c = "%";
    if (s.minus) c += '-';
    if (s.plus) c += '+';
    if (s.space) c += ' ';
    if (s.hash) c += '#';
    if (s.zero) c += '0';
    if (s.width >= 0) c += std::to_string(s.width);
    if (s.precision >= 0) c += '.' + std::to_string(s.precision);
    c += length;
    c += conv;
    return c;
}

void Formatter::emit(const char* fmt, ...) {
    // Reals print with '.' whatever locale the process chose.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // uselocale switches the calling thread only, so other threads keep their locale. The previous
    // one must be put back before returning.
    locale_t previous = cLocale ? uselocale(cLocale) : nullptr;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the full length even when it truncates. Up to 255 characters fit beside
    // the NUL; longer output, such as 1e300 under "%f" with 308 characters, is printed a second
    // time straight into out_.
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) {
        out_.append(buf, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        std::size_t at = out_.size();
        // The extra byte is room for the NUL that vsnprintf writes; the resize after the call
        // trims it off again.
        out_.resize(at + static_cast<std::size_t>(n) + 1);
        // The first call used up the argument list, so it has to be started anew.
        va_start(ap, fmt);
        std::vsnprintf(out_.data() + at, static_cast<std::size_t>(n) + 1, fmt, ap);
        va_end(ap);
        out_.resize(at + static_cast<std::size_t>(n));
    }
    if (previous) uselocale(previous);
}

void Formatter::convert(const Spec& s, const FormatArg* a) {
    if (!a) return;  // a missing argument prints nothing
    switch (s.conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            return integer(s, a);
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return real(s, a);
        case 'c':
            return character(s, a);
        case 's':
            return text(s, a);
        case 'p':
            return pointer(s, a);
        // Only '@' arrives here, since run passes on no other letter that lacks a case above.
        default:
            return object(s, a);
    }
}

void Formatter::integer(const Spec& s, const FormatArg* a) {
    bool isSigned = s.conv == 'd' || s.conv == 'i';
    // The argument's own width decides how a signed value reads as unsigned and back, as C's
    // promotion does; hh and h narrow further, as in C.
    unsigned width = 8;
    unsigned long long bits;
    if (a->kind() == FormatArg::Kind::Signed || a->kind() == FormatArg::Kind::Unsigned) {
        width = a->width() == 4 ? 4 : 8;
        bits = a->unsignedValue();
    } else {
        // Other kinds go through intArg and count as 8 bytes wide: a real 3.9 under "%d" prints 3,
        // and a C string prints 0.
        bits = static_cast<unsigned long long>(intArg(a).value_or(0));
    }
    if (s.len == Spec::Len::HH)
        width = 1;
    else if (s.len == Spec::Len::H)
        width = 2;
    // Keeps the low bytes only. The width test also avoids a shift by 64, which is undefined.
    if (width < 8) bits &= (1ULL << (width * 8)) - 1;
    if (isSigned) {
        long long v = static_cast<long long>(bits);
        // Sign-extends from the top bit of the narrowed value. For 200 under "%hhd" the width is 1
        // and bit 7 is set, so bits 8 to 63 are filled with ones and -56 is printed.
        if (width < 8 && (bits >> (width * 8 - 1)) & 1) v = static_cast<long long>(bits | ~((1ULL << (width * 8)) - 1));
        // The value is 64 bits by now whatever the format said, so the length passed to C is
        // always "ll", not the one parsed.
        emit(cSpec(s, "ll", s.conv).c_str(), v);
    } else {
        emit(cSpec(s, "ll", s.conv).c_str(), bits);
    }
}

void Formatter::real(const Spec& s, const FormatArg* a) {
    double d = 0;
    switch (a->kind()) {
        case FormatArg::Kind::Real:
            d = a->realValue();
            break;
        case FormatArg::Kind::Signed:
            d = static_cast<double>(*intArg(a));
            break;
        case FormatArg::Kind::Unsigned:
            // Unsigned values do not go through intArg, which would turn those above the largest
            // long long negative.
            d = a->width() == 4 ? static_cast<double>(static_cast<unsigned>(a->unsignedValue()))
                                : static_cast<double>(a->unsignedValue());
            break;
        case FormatArg::Kind::Object:
            // nil and objects that are not Numbers fail the cast and leave d at 0.
            if (auto* n = dynamic_cast<const Number*>(a->objectValue())) d = n->doubleValue();
            break;
        default:
            break;
    }
    emit(cSpec(s, "", s.conv).c_str(), d);
}

void Formatter::character(const Spec& s, const FormatArg* a) {
    // Only integers and Numbers can be characters; other kinds print nothing, not even padding.
    if (a->kind() != FormatArg::Kind::Signed && a->kind() != FormatArg::Kind::Unsigned &&
        !(a->kind() == FormatArg::Kind::Object && dynamic_cast<const Number*>(a->objectValue())))
        return;
    long long v = intArg(a).value_or(0);
    if (s.len == Spec::Len::L && v >= 0x80) {
        // A wide character: its UTF-8 form, padded like a string; nothing for a code point that has none.
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return;
        std::string u;
        appendUTF8(u, static_cast<char32_t>(v));
        Spec t = s;
        t.precision = -1;
        // The character measures 1 whatever its byte count, so "%3lc" with U+00E9, two bytes in
        // UTF-8, gets two spaces.
        pad(t, u, 1);
        return;
    }
    // Only alignment and width are carried over, because C leaves flags such as '0' and '#'
    // undefined for %c. The value is reduced to its low byte, and a zero byte does end up in the
    // output.
    Spec t;
    t.minus = s.minus;
    t.width = s.width;
    emit(cSpec(t, "", 'c').c_str(), static_cast<int>(static_cast<unsigned char>(v)));
}

// Pads to the width with spaces (C ignores '0' for strings); measured is the text's length in the
// unit the width counts.
void Formatter::pad(const Spec& s, std::string_view text, std::size_t measured) {
    // The comparison comes before the subtraction, so a text wider than the field gives no fill
    // instead of wrapping around. Text is not shortened here; callers apply the precision first.
    std::size_t fill = s.width > 0 && static_cast<std::size_t>(s.width) > measured ? s.width - measured : 0;
    if (!s.minus) out_.append(fill, ' ');
    out_.append(text);
    if (s.minus) out_.append(fill, ' ');
}

// What %s and %@ print for an argument: a view of text the argument holds, or text made for it.
struct Shown {
    std::string made;
    std::string_view view;

    explicit Shown(std::string_view v) : view(v) {}
    explicit Shown(std::string m) : made(std::move(m)), view(made) {}
    Shown(const Shown&) = delete;  // the view may point into made
};

// At most cLimit bytes of a C string are read: "%.*s" may print from a buffer with no terminating
// NUL, as in C. Nil of any kind shows as "(null)".
Shown shown(const FormatArg& a, std::size_t cLimit = SIZE_MAX) {
    switch (a.kind()) {
        case FormatArg::Kind::Text:
            return Shown(a.textValue());
        case FormatArg::Kind::CString:
            if (!a.cStringValue()) break;
            return Shown(std::string_view(a.cStringValue(), strnlen(a.cStringValue(), cLimit)));
        case FormatArg::Kind::Object: {
            const Object* o = a.objectValue();
            if (!o) break;
            if (auto* s = dynamic_cast<const String*>(o)) return Shown(s->view());
            return Shown(o->description());
        }
        case FormatArg::Kind::Signed:
            return Shown(std::to_string(a.width() == 4 ? static_cast<int>(a.signedValue()) : a.signedValue()));
        case FormatArg::Kind::Unsigned:
            return Shown(std::to_string(a.width() == 4 ? static_cast<unsigned>(a.unsignedValue()) : a.unsignedValue()));
        case FormatArg::Kind::Real:
            return Shown(shortestDouble(a.realValue()));
        case FormatArg::Kind::Pointer: {
            if (!a.pointerValue()) break;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", a.pointerValue());
            return Shown(std::string(buf));
        }
    }
    return Shown(std::string_view("(null)"));
}

// How many bytes of a UTF-8 text fit in `limit` bytes without cutting a character in two.
// Reads forward only, never past the limit: the text may end in a cut buffer.
std::size_t cutBytes(std::string_view t, std::size_t limit) {
    std::size_t end = std::min(limit, t.size()), i = 0;
    while (i < end) {
        auto lead = static_cast<unsigned char>(t[i]);
        // The lead byte gives the sequence length, and a stray continuation byte counts as 1 so
        // that the loop moves on. For "aé" (3 bytes) and a limit of 2, 'a' fits, é would end at 3,
        // and the result is 1.
        std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + n > end) break;
        i += n;
    }
    return i;
}

void Formatter::text(const Spec& s, const FormatArg* a) {
    // The precision also limits how far an unterminated C string is read, so it must be passed
    // here and not just applied to the result afterwards.
    auto text = shown(*a, s.precision >= 0 ? static_cast<std::size_t>(s.precision) : SIZE_MAX);
    std::string_view view = text.view;
    // Precision and width count bytes, as in C; a precision never splits a UTF-8 sequence.
    if (s.precision >= 0) view = view.substr(0, cutBytes(view, static_cast<std::size_t>(s.precision)));
    pad(s, view, view.size());
}

void Formatter::object(const Spec& s, const FormatArg* a) {
    auto text = shown(*a);
    std::string_view view = text.view;
    // Objects measure in UTF-16 units, like the strings they describe; a surrogate pair stays whole.
    std::size_t units = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(view.data());
    const auto* end = p + view.size();
    while (p < end) {
        // decodeUTF8 advances p, so the start is remembered to let the cut fall before a character
        // that does not fit. With "%.1@" and U+1F600, 0 + 2 exceeds 1, and the result is empty.
        const auto* at = p;
        char32_t cp = decodeUTF8(p, end);
        std::size_t w = cp > 0xFFFF ? 2 : 1;
        if (s.precision >= 0 && units + w > static_cast<std::size_t>(s.precision)) {
            end = at;
            break;
        }
        units += w;
    }
    view = view.substr(0, static_cast<std::size_t>(end - reinterpret_cast<const unsigned char*>(view.data())));
    // The width counts units, not bytes: "é" under "%4@" gets three spaces, while "%4s" adds two.
    pad(s, view, units);
}

// Prints the address an argument holds: the object itself, or the first character for strings.
// Numbers are turned into an address by value, and any parsed length is dropped because %p takes
// none.
void Formatter::pointer(const Spec& s, const FormatArg* a) {
    const void* p = nullptr;
    switch (a->kind()) {
        case FormatArg::Kind::Pointer:
            p = a->pointerValue();
            break;
        case FormatArg::Kind::Object:
            p = a->objectValue();
            break;
        case FormatArg::Kind::CString:
            p = a->cStringValue();
            break;
        case FormatArg::Kind::Text:
            p = a->textValue().data();
            break;
        default:
            p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(intArg(a).value_or(0)));
            break;
    }
    emit(cSpec(s, "", 'p').c_str(), p);
}

}  // namespace

// The Formatter lives for this one expression, so calls share no counter or output, and the
// returned string owns its text.
std::string formatV(std::string_view fmt, std::span<const FormatArg> args) { return Formatter(fmt, args).run(); }

}  // namespace ns
