/*
 * Checks the printf-style formatter, mainly by comparing it with the C library. For plain C
 * conversions one macro formats the same arguments with ns::format and with vsnprintf, and the two
 * texts must match. Where C has no answer, as for %@, objects, wrong argument kinds, missing
 * arguments or huge widths, the expected text is written out by hand. The result strings are made
 * while each table is built, and a loop then compares them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ns/Format.h"
#include "platform/ns/Foundation.h"

using namespace ns;

namespace {

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format: the text is parameter 1 and the values start at parameter 2.
std::string cFormat(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string cFormat(const char* f, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    int n = std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    // A negative count means that snprintf failed. The marker text then makes the row differ
    // visibly; cast to size_t, the count would turn into a huge length.
    return n < 0 ? "<snprintf failed>" : std::string(buf, static_cast<std::size_t>(n));
}

// Holds both results for one format. C_CASE evaluates its arguments twice, so they must have no
// side effects, and it stores __LINE__ so that a failure can name its row. __VA_OPT__ drops the
// comma for a format without arguments, such as the last row of the first table.
struct Case {
    const char* fmt;
    std::string ours;
    std::string c;
    int line;
};

// Each row formats the same arguments both ways; the compiler checks them against the format.
#define C_CASE(F, ...) \
    Case { F, ns::format(F __VA_OPT__(, ) __VA_ARGS__), cFormat(F __VA_OPT__(, ) __VA_ARGS__), __LINE__ }

}  // namespace

TEST(Format, PureCConversionsEqualSnprintf) {
    // Exists to give %p a real address. Both formatters get the same one, so its actual value
    // doesn't matter.
    int local = 0;
    // Some rows rest on narrowing: %hi turns 40000 into -25536 (40000 - 65536), and %hhd turns 300
    // into 44 (300 - 256). A negative * width means left-aligned, so -6 pads on the right to six
    // columns, while a negative * precision counts as none given. In %1$*2$.*3$d the value 42
    // takes width 8 and precision 4, which gives four spaces and 0042.
    const Case cases[] = {
        C_CASE("%d|%i|%d|%d", 42, -42, INT_MAX, INT_MIN),
        C_CASE("%u|%u|%u", 0u, 4000000000u, UINT_MAX),
        C_CASE("%ld|%lu|%ld", 123456789012L, 18446744073709551615UL, LONG_MIN),
        C_CASE("%lld|%llu|%lld", LLONG_MAX, ULLONG_MAX, LLONG_MIN),
        C_CASE("%qd|%qu|%zu|%zd|%jd|%td", 7LL, 8ULL, sizeof(int), static_cast<ssize_t>(-3), static_cast<intmax_t>(-9),
               static_cast<ptrdiff_t>(12)),
        C_CASE("%hi|%hu|%hi|%hu", 40000, 70000, -1, -1),
        C_CASE("%hhd|%hhu|%hhx|%hhd", 300, 300, 0x1ff, 128),
        C_CASE("%5d|%-5d|%05d|%+d|% d|%+5d|%-+5d|% 05d", 42, 42, -42, 42, 42, 0, 7, 7),
        C_CASE("%.3d|%.0d|%5.0d|%.0d", 7, 0, 0, 1),
        C_CASE("%x|%X|%02X|%02x|%2.2x|%4.4x|%#x|%#X|%#x", 255, 255, 10, 171, 7, 0x1f, 255, 255, 0),
        C_CASE("%o|%#o|%#o|%#.0o|%5o", 8, 8, 0, 0, 511),
        C_CASE("%x|%lx|%llX", -1, -1L, -1LL),
        C_CASE("%f|%lf|%F|%.0f|%.1f|%.2f", 3.14159, 2.5, 1e10, 0.5, 0.05, 1.005),
        C_CASE("%.0f|%.0f|%.0f|%#.0f|%+.2f|% .2f|%010.3f|%-10.2f|", 1.5, 2.5, -0.4, 3.0, 1.0, 1.0, -3.14159, 2.0),
        C_CASE("%e|%E|%.2e|%.0e|%#.0e|%12.3e", 12345.678, 0.000123, 1e100, 5.5, 5.0, -1e-300),
        C_CASE("%g|%G|%g|%g|%g|%#g|%.3g|%.0g", 0.0001, 1e-5, 100000.0, 1000000.0, 1.5, 1.0, 3.14159, 123.0),
        C_CASE("%.17g|%.17g|%.17g|%.15g", 0.1, 1.0 / 3, 1e300, 2.0 / 3),
        C_CASE("%f|%F|%e|%g|%5.1f|%-6f|", 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0, -0.0, 1.0 / 0.0, -0.0),
        C_CASE("%a|%A|%.2a", 1.0, 0.5, 3.0),
        C_CASE("%Lf", 2.5L),
        C_CASE("%s|%10s|%-10s|%.2s|%.1s|%5.1s|%.0s", "abc", "abc", "abc", "abc", "xyz", "xyz", "abc"),
        C_CASE("%c|%c|%5c|%-3c|%c", 'A', 97, 'z', 'q', 256 + 'B'),
        C_CASE("%*d|%-*d|%*d|%.*f|%*.*f|%.*d", 6, 42, 6, 42, -6, 42, 2, 3.14159, 8, 1, 2.25, -1, 5),
        C_CASE("%*.*s|%*.*s|%.*s", 6, 2, "hello", -6, 3, "hello", -1, "whole"),
        C_CASE("%2$s %1$s", "world", "hello"),
        C_CASE("%1$*2$.*3$d|%2$d|%3$d", 42, 8, 4),
        C_CASE("%%|100%%|%d%%", 50),
        C_CASE("%p|%p|%20p|%-20p|", static_cast<void*>(&local), static_cast<void*>(nullptr), static_cast<void*>(&local),
               static_cast<void*>(&local)),
        C_CASE("%'d|%'.2f", 1234567, 1234.5),
        C_CASE("plain text, no conversions"),
    };
    for (const Case& c : cases) EXPECT_EQ(c.ours, c.c) << "format \"" << c.fmt << "\" (line " << c.line << ")";
}

// Flags that C ignores, unknown conversions and unfinished ones: still exactly what snprintf prints.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-overflow"
TEST(Format, OddSpecificationsEqualSnprintf) {
    // Held in a variable because %s must get a char pointer here; a bare nullptr has another type.
    const char* nullText = nullptr;
    // A precision cancels the 0 flag for integers, so %08.3d of 5 gives five spaces and 005, and a
    // minus flag cancels it too. The third %s gets the literal text "(null)", which precision 3
    // cuts to "(nu".
    const Case cases[] = {
        C_CASE("%s|%10s|%.3s", nullText, nullText, "(null)"),
        C_CASE("%5%|%-5%"),
        C_CASE("%08.3d|%-08d|%0.2X|%05s|%05c", 5, 9, 0xab, "ab", 'x'),
        C_CASE("%y|%5k|%"),
    };
    for (const Case& c : cases) EXPECT_EQ(c.ours, c.c) << "format \"" << c.fmt << "\" (line " << c.line << ")";
}

// Where C fails outright, the text stays as written and mismatched length modifiers are ignored.
TEST(Format, SpecificationsCRejects) {
    EXPECT_EQ(ns::format("tail %5.3"), "tail %5.3");
    EXPECT_EQ(ns::format("tail %l", 1), "tail %l");
    // The hh, ll and L modifiers don't fit these conversions and drop out. For %lc the number is a
    // code point, so 0x4e2d comes out as one character in UTF-8.
    EXPECT_EQ(ns::format("%hhs|%lls|%Ld|%lc", "a", "b", 5, 0x4e2d), "a|b|5|\u4e2d");
    // Neither value is a character: 0xD800 is half of a surrogate pair and 0x110000 lies just past
    // the last code point, 0x10FFFF. Both print nothing.
    EXPECT_EQ(ns::format("[%lc|%lc]", 0xD800, 0x110000), "[|]");
}
#pragma GCC diagnostic pop

TEST(Format, RealsUseAPointWhateverTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string it returned. A null
    // locale argument, as above, only asks for the current setting.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no locale with a decimal comma here";
    std::string out = ns::format("%.2f|%g", 1.5, 0.25);
    // The locale belongs to the whole process, so it is put back before the check and other tests
    // don't inherit the decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(out, "1.50|0.25");
}

TEST(Format, ObjectsPrintTheirDescription) {
    Id nil;
    // The accented letter is two bytes in UTF-8 but one UTF-16 unit, so this text has 4 units and
    // 5 bytes. Width 6 therefore adds two spaces; counting bytes would add one.
    Ref<String> s = str("caf\u00e9");
    Ref<Array> a = arr({num(1), str("x")});
    // An empty optional prints like a nil object, while a filled one prints its content.
    std::optional<std::string> none, some = "opt";
    // In the emoji rows "a" is one unit and the emoji two, so precision 3 keeps both. Precision 2
    // would cut the pair in half, so only "a" is left.
    struct Row {
        std::string got, want;
    } rows[] = {
        {ns::format("%@", nil), "(null)"},
        {ns::format("[%@]", s), "[caf\u00e9]"},
        {ns::format("%@", num(42)), "42"},
        {ns::format("%@", num(2.5)), "2.5"},
        {ns::format("%@", num(true)), "1"},
        {ns::format("%@", a), a->description()},
        {ns::format("%@", Null::null()), "<null>"},
        {ns::format("%@|%@", std::string("std"), std::string_view("view")), "std|view"},
        {ns::format("%@|%@", none, some), "(null)|opt"},
        {ns::format("%@|%@|%@", 7, 2.5, "lit"), "7|2.5|lit"},
        {ns::format("%@", static_cast<const char*>(nullptr)), "(null)"},
        {ns::format("%@", nullptr), "(null)"},
        {ns::format("%@", *s), "caf\u00e9"},
        // Width and precision count UTF-16 units; a surrogate pair is never split.
        {ns::format("[%6@]", s), "[  caf\u00e9]"},
        {ns::format("[%-6@]", s), "[caf\u00e9  ]"},
        {ns::format("[%.4@]", s), "[caf\u00e9]"},
        {ns::format("[%.3@]", str("a\U0001F600b")), "[a\U0001F600]"},
        {ns::format("[%.2@]", str("a\U0001F600b")), "[a]"},
        {ns::format("%s|%s|%s", s, nil, std::string("t")), "caf\u00e9|(null)|t"},
        {ns::format("%d items in %@", 3, str("cart")), "3 items in cart"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(Format, StringPrecisionNeverSplitsACharacter) {
    // For %s the precision counts bytes, unlike %@. The first letter takes two, so precision 2
    // keeps it, 1 leaves nothing, and 3 also takes the "t".
    EXPECT_EQ(ns::format("%.2s", "\u00e9t\u00e9"), "\u00e9");
    EXPECT_EQ(ns::format("%.1s", "\u00e9t\u00e9"), "");
    EXPECT_EQ(ns::format("%.3s", "\u00e9t\u00e9"), "\u00e9t");
    // Each Chinese character takes three bytes. Precision 4 keeps the first and drops the single
    // byte left over, which on its own would make the result invalid UTF-8.
    EXPECT_TRUE(utf8IsValid(ns::format("%.4s|%.1@", "\u4e2d\u6587", str("\u4e2d"))));
}

TEST(Format, StringPrecisionReadsNoFurtherThanItsCount) {
    // A buffer with no terminating NUL, as "%.*s" allows; ASan reports any read past it.
    auto buffer = std::make_unique<char[]>(3);
    // Fills all three bytes, zeros from make_unique included, so no terminator is left inside the
    // buffer.
    std::memcpy(buffer.get(), "abc", 3);
    const char* p = buffer.get();
    EXPECT_EQ(ns::format("%.*s|%.2s", 3, p, p), "abc|ab");
    auto cut = std::make_unique<char[]>(3);
    // "a" followed by the two bytes of one accented letter. Precision 2 ends in the middle of that
    // letter and gives "a"; precision 3 reaches exactly to the end of the buffer.
    std::memcpy(cut.get(), "a\xc3\xa9", 3);
    p = cut.get();
    EXPECT_EQ(ns::format("%.2s|%.3s", p, p), "a|a\u00e9");
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>("unsigned");
    EXPECT_EQ(ns::format("%s", bytes), "unsigned");
}

TEST(Format, WrongKindsConvertAndMissingArgumentsPrintNothing) {
    std::string text = "12";
    // The target that %n would write to; the check after the loop proves that it stays 0.
    int local = 0;
    // Reals lose their fraction toward zero, and 1e30 stops at the 64-bit maximum even for a plain
    // %d. In %5.1s a null first becomes "(null)", is cut to "(" and then padded to five columns. A
    // * uses up an argument, so in %*d the single 5 becomes the width and no value is left to
    // print. An unknown %k takes none, which leaves the 5 for the %d after it.
    struct Row {
        std::string got, want;
    } rows[] = {
        // Numbers convert by value between integer and real conversions.
        {ns::format("%f|%.1f|%e", 3, 7u, -2LL), "3.000000|7.0|-2.000000e+00"},
        {ns::format("%d|%d|%d|%u", 3.9, -3.9, 1e30, 2.0), "3|-3|9223372036854775807|2"},
        {ns::format("%d|%.2f|%x", num(7), num(2), num(255.9)), "7|2.00|ff"},
        {ns::format("%d|%f", num(true), num(false)), "1|0.000000"},
        // Text is not a number: numeric conversions see 0.
        {ns::format("%d|%u|%x|%f", text, "12", str("12"), text), "0|0|0|0.000000"},
        {ns::format("%d|%f", Id(), Id()), "0|0.000000"},
        {ns::format("%c|%c", "A", str("B")), "|"},
        // %s of things that are not text prints what %@ would.
        {ns::format("%s|%s|%s", 42, 2.5, num(1)), "42|2.5|1"},
        {ns::format("%s|%5.1s|", static_cast<void*>(nullptr), nullptr), "(null)|    (|"},
        // Missing arguments print nothing for their conversion; the rest of the text remains.
        {ns::format("a%db%sc%@d%fe"), "abcde"},
        {ns::format("%d-%d-%d", 1), "1--"},
        {ns::format("%*d|%.*f", 5), "|"},
        {ns::format("%3$d|%1$d", 1), "|1"},
        // %n never writes anything; unknown conversions stay as written.
        {ns::format("x%ny", &local), "xy"},
        {ns::format("%k%d", 5), "%k5"},
        {ns::format("%99999999999d|%.99999999999d", 1, 2).size() > 0 ? "ok" : "", "ok"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
    EXPECT_EQ(local, 0);
}

TEST(Format, HugeWidthIsClamped) {
    EXPECT_EQ(ns::format("%999999999d", 1).size(), 65536u);
    EXPECT_EQ(ns::format("%*s", INT_MAX, "x").size(), 65536u);
    // INT_MIN has no positive counterpart in an int, so its magnitude must be found without a
    // plain negation. The same goes for LLONG_MIN below, where the extra character is the closing
    // bar.
    EXPECT_EQ(ns::format("%*s", INT_MIN, "x").size(), 65536u);
    EXPECT_EQ(ns::format("%-*d|", LLONG_MIN, 1).size(), 65537u);
}

TEST(Format, FormatVTakesABuiltArgumentList) {
    std::string owned = "name";
    // The seven arguments match the seven conversions in order. The 4 given with -1 makes it a
    // four-byte value, so %u prints 4294967295 and not the 64-bit maximum. The null C string,
    // object and pointer all print as (null).
    std::vector<FormatArg> args = {
        FormatArg::text(owned),      FormatArg::integer(-1, 4),  FormatArg::unsignedInteger(5), FormatArg::real(0.5),
        FormatArg::cString(nullptr), FormatArg::object(nullptr), FormatArg::pointer(nullptr)};
    EXPECT_EQ(formatV("%@ %u %llu %.1f %s %@ %@", args), "name 4294967295 5 0.5 (null) (null) (null)");
    // An empty list behaves like a missing argument: the conversion disappears.
    EXPECT_EQ(formatV("%d", {}), "");
}
