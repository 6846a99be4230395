/*
 * Checks CVString and the vw functions on 16-bit text: construction, comparison, search, editing,
 * formatting and behaviour when memory runs out. The CVString tests run on the EngineBase fixture,
 * whose code-page tables turn narrow GBK text into 16-bit units; the plain TEST cases at the end
 * do without it. The str helper copies a CVString into a std::u16string so that contents can be
 * compared. A test that arms VSetAllocationFailureAfter has to set it back to -1, or later
 * allocations fail too.
 */
#include <cstdarg>
#include <cstring>
#include <string>

#include "EngineBaseFixture.h"
#include "engine/base/CVString.h"
#include "engine/base/VMem.h"
#include "engine/base/VString.h"

using namespace zazengine;

namespace {
std::u16string str(const CVString& s) { return s.IsEmpty() ? u"" : std::u16string(s.GetData(), size_t(s.GetLength())); }
}  // namespace

using CVStringTest = EngineBase;

TEST_F(CVStringTest, EmptyFormsAndTheirComparisons) {
    CVString a, b(static_cast<const char*>(nullptr)), c(""), d(static_cast<const char16_t*>(nullptr)), e(u"");
    for (const CVString* s : {&a, &b, &c, &d, &e}) {
        EXPECT_EQ(s->GetLength(), 0);
        EXPECT_EQ(s->IsEmpty(), 1);
        EXPECT_EQ(s->Compare(u""), 0);
        EXPECT_EQ(s->Compare(static_cast<const char*>(nullptr)), 0);
        EXPECT_EQ(s->GetData(), nullptr);
    }
    CVString abc("abc");
    EXPECT_EQ(abc.Compare(static_cast<const char16_t*>(nullptr)), 1);
    // An empty string compares as 1 against text, not -1, so with one empty side the result says
    // only that the two differ and gives no order.
    EXPECT_EQ(a.Compare(u"abc"), 1);
    EXPECT_EQ(abc.Compare("abd"), -1);
    EXPECT_EQ(abc.Compare(u"abb"), 1);
    EXPECT_EQ(abc.Compare("abc"), 0);
}

TEST_F(CVStringTest, CountWordSitsBeforeTheUnits) {
    CVString s(u"hello");
    uint32_t count;
    std::memcpy(&count, reinterpret_cast<const unsigned char*>(s.GetData()) - 4, 4);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(s.GetData()[5], 0);
}

TEST_F(CVStringTest, TooLongUtf16TextGivesEmpty) {
    std::u16string longText(65535, u'x');
    // The longest text accepted has 65,534 units; one more gives an empty string, not a shortened
    // one.
    EXPECT_EQ(CVString(longText.c_str()).GetLength(), 0);
    longText.pop_back();
    EXPECT_EQ(CVString(longText.c_str()).GetLength(), 65534);
}

TEST_F(CVStringTest, GbkTextIsConverted) {
    CVString s(
        "\xD6\xD0"
        "a");
    EXPECT_EQ(str(s), u"\u4E2Da");
    s = "\xB0\xA1";
    EXPECT_EQ(str(s), u"\u554A");
    EXPECT_EQ(s.Compare("\xB0\xA1"), 0);
}

TEST_F(CVStringTest, AssignmentAndConcatenation) {
    CVString a("ab"), b("cd");
    a = a;
    EXPECT_EQ(str(a), u"ab");
    EXPECT_EQ(str(a + b), u"abcd");
    EXPECT_EQ(str(a + "x"), u"abx");
    EXPECT_EQ(str("x" + a), u"xab");
    EXPECT_EQ(str(a + u"yz"), u"abyz");
    // The right operand is the string's own buffer, so that buffer must stay alive until the
    // joined text has been built.
    a += a;
    EXPECT_EQ(str(a), u"abab");
    CVString empty;
    empty += b;
    EXPECT_EQ(str(empty), u"cd");
    b += static_cast<const char*>(nullptr);
    b += CVString();
    EXPECT_EQ(str(b), u"cd");
    b = CVString();
    EXPECT_EQ(b.GetData(), nullptr);
}

TEST_F(CVStringTest, SubstringsAndSearch) {
    CVString abc("abc");
    EXPECT_EQ(abc.Find(u'a', 10), -1);
    // A negative start counts as 0, while a start at or past the length finds nothing, not even an
    // empty needle.
    EXPECT_EQ(abc.Find(u'c', -5), 2);
    EXPECT_EQ(abc.Find(u"", 3), -1);
    EXPECT_EQ(abc.Find(u"", 0), 0);
    EXPECT_EQ(abc.Find(u"bc", 1), 1);
    EXPECT_EQ(abc.Find(u"bc", 2), -1);
    EXPECT_EQ(CVString("abca").ReverseFind(u'a'), 3);
    EXPECT_EQ(abc.ReverseFind(u'z'), -1);
    EXPECT_EQ(str(abc.Right(-1)), u"");
    EXPECT_EQ(str(abc.Right(2)), u"bc");
    EXPECT_EQ(str(abc.Right(9)), u"abc");
    EXPECT_EQ(str(abc.Mid(1, 100)), u"bc");
    EXPECT_EQ(str(abc.Mid(3, 1)), u"");
    EXPECT_EQ(str(abc.Left(0)), u"");
    EXPECT_EQ(str(abc.Left(2)), u"ab");
    EXPECT_EQ(abc.GetAt(3), 0);
    EXPECT_EQ(abc.GetAt(-1), 0);
}

TEST_F(CVStringTest, ReplaceAndCase) {
    CVString banana("banana");
    EXPECT_EQ(banana.Replace(u"a", u""), 3);
    EXPECT_EQ(str(banana), u"bnn");
    EXPECT_EQ(banana.Replace(u'n', u'n'), 0);
    CVString aa("aaa");
    // Matches are taken left to right without overlap: the first two letters become b and the
    // third is left over.
    EXPECT_EQ(aa.Replace(u"aa", u"b"), 1);
    EXPECT_EQ(str(aa), u"ba");
    CVString all("xx");
    EXPECT_EQ(all.Replace(u"x", u""), 2);
    EXPECT_TRUE(all.IsEmpty());
    CVString grow("a.b");
    EXPECT_EQ(grow.Replace(u".", u"::"), 1);
    EXPECT_EQ(str(grow), u"a::b");
    CVString mixed(u"aZ\u00E9");
    mixed.MakeUpper();
    // The accented letter must come through both case changes untouched.
    EXPECT_EQ(str(mixed), u"AZ\u00E9");
    mixed.MakeLower();
    EXPECT_EQ(str(mixed), u"az\u00E9");
}

TEST_F(CVStringTest, FormatWithTheEnginesFormats) {
    CVString s;
    s.Format(CVString("%d_%d"), 12, -3);
    EXPECT_EQ(str(s), u"12_-3");
    // The value 2.25 is exact in binary, so the tie goes to the even digit and gives 2.2, not 2.3.
    s.Format(CVString("%.1f"), 2.25);
    EXPECT_EQ(str(s), u"2.2");
    s.Format(CVString("%s"), "\xD6\xD0");
    EXPECT_EQ(str(s), u"\u4E2D");
}

TEST_F(CVStringTest, FormatGrowsPastTheOldFixedBuffer) {
    std::string big(3000, 'q');
    CVString s;
    EXPECT_EQ(s.Format(CVString("<%s>"), big.c_str()), 3002);
    EXPECT_EQ(s.GetAt(3001), u'>');
}

namespace {
int callVwvsprintf(char16_t* out, int units, const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = vwvsprintf(out, units, fmt, args);
    va_end(args);
    return n;
}
}  // namespace

TEST_F(CVStringTest, VwvsprintfCutsAtTheCallersBuffer) {
    char16_t out[6];
    // Six units hold five characters and the terminator, so "1234-abcdef" is cut to "1234-", and
    // the return value counts what was stored.
    EXPECT_EQ(callVwvsprintf(out, 6, u"%d-%s", 1234, "abcdef"), 5);
    EXPECT_EQ(std::u16string(out), u"1234-");
    EXPECT_EQ(callVwvsprintf(out, 6, u"%d", 7), 1);
    EXPECT_EQ(std::u16string(out), u"7");
    EXPECT_EQ(callVwvsprintf(out, 0, u"%d", 7), 0);
}

TEST_F(CVStringTest, AllocationFailureLeavesStringsUsable) {
    CVString s("keep");
    VSetAllocationFailureAfter(1);  // the operand converts, the joined buffer fails
    s += "more";
    // Converting this text has to allocate and fails, which leaves t empty instead of half built.
    CVString t("new");
    VSetAllocationFailureAfter(-1);
    EXPECT_EQ(str(s), u"keep");
    EXPECT_TRUE(t.IsEmpty());
}

TEST(VwFunctions, Numbers) {
    struct Case {
        const char16_t* text;
        int value;
    } cases[] = {{u"-12ab", -12}, {u" 5", 0}, {u"+5", 0}, {u"42", 42}, {u"-", 0}, {u"4294967297", 1}};
    // Leading blanks and '+' are not accepted and give 0, as does a lone '-'. Overflow wraps
    // modulo 2^32: 4294967297 is 2^32 + 1 and gives 1.
    for (const Case& c : cases) EXPECT_EQ(vwtoi(c.text), c.value);
}

TEST(VwFunctions, ComparisonsAndSearch) {
    EXPECT_EQ(vwcscmp(u"a", u"b"), -1);
    EXPECT_EQ(vwcscmp(u"b", u"a"), 1);
    EXPECT_EQ(vwcscmp(u"ab", u"ab"), 0);
    EXPECT_EQ(vwcscmp(u"ab", u"abc"), -1);
    struct {
        const char16_t *a, *b;
        int result;
    } icmp[] = {
        {u"ABC", u"abc", 0},     {u"abD", u"abc", 1},
        {u"A", u"b", 'a' - 'b'},  // letters of different case differ after folding
        {u"A", u"[", 'A' - '['},  // a letter against a non-letter keeps the raw units
        {u"_", u"a", '_' - 'a'}, {u"ab", u"AB1", 0 - '1'},
    };
    // Unlike vwcscmp, the result is the difference of the first units that differ, not just a
    // sign. In the last row the terminator 0 meets '1'.
    for (const auto& c : icmp) EXPECT_EQ(vwcsicmp(c.a, c.b), c.result);
    EXPECT_EQ(vwcsncmp(u"abX", u"abY", 2), 0);
    EXPECT_EQ(vwcsncmp(u"abX", u"abY", 3), 'X' - 'Y');
    EXPECT_EQ(vwcsncmp(u"a", u"b", 0), 0);
    const char16_t* s = u"hello";
    EXPECT_EQ(vwcschr(s, u'l'), s + 2);
    EXPECT_EQ(vwcsrchr(s, u'l'), s + 3);
    EXPECT_EQ(vwcschr(s, u'z'), nullptr);
    EXPECT_EQ(vwcsstr(s, u"llo"), s + 2);
    // An empty needle is found at the start of a text, but in an empty text the search gives null.
    EXPECT_EQ(vwcsstr(s, u""), s);
    EXPECT_EQ(vwcsstr(u"", u""), nullptr);
    char16_t buf[16] = u"ab";
    vwcscat(buf, u"Cd");
    EXPECT_EQ(std::u16string(vwcsupr(buf)), u"ABCD");
    EXPECT_EQ(std::u16string(vwcslwr(buf)), u"abcd");
    char narrow[] = "MiXeD";
    EXPECT_STREQ(vstrlwr(narrow), "mixed");
}
