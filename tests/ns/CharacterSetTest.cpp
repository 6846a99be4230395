/*
 * Pins which code points belong to the predefined character sets, to sets built from a string and
 * to their inverses, then uses the sets to drive a Scanner. Membership is asked by whole code
 * point, from 0 to 0x10FFFF, and not by UTF-8 byte or UTF-16 unit. The last test ties two separate
 * definitions of whitespace together, so a change to either must be made in both.
 */
#include <gtest/gtest.h>

#include "platform/ns/CharacterSet.h"
#include "platform/ns/Scanner.h"

using namespace ns;

// The rows sit where neighbouring sets part. A tab is whitespace but not a newline, and U+2028 the
// reverse; the circled one, U+2460, is alphanumeric without being a decimal digit; U+4E2D is a
// letter but not a lower-case one.
TEST(CharacterSet, PredefinedSetsFollowTheGeneralCategories) {
    using CS = CharacterSet;
    struct Case {
        const char* name;
        const CharacterSet& set;
        char32_t c;
        bool member;
    } cases[] = {
        {"whitespace", CS::whitespaceCharacterSet(), U' ', true},
        {"whitespace", CS::whitespaceCharacterSet(), U'\t', true},
        {"whitespace", CS::whitespaceCharacterSet(), 0x3000, true},  // ideographic space
        {"whitespace", CS::whitespaceCharacterSet(), 0x00A0, true},  // no-break space
        {"whitespace", CS::whitespaceCharacterSet(), U'\n', false},
        {"whitespace", CS::whitespaceCharacterSet(), 0x2028, false},
        {"whitespace", CS::whitespaceCharacterSet(), 0x200B, false},  // zero width space is a format character
        {"whitespace", CS::whitespaceCharacterSet(), U'\v', false},
        {"whitespace+newline", CS::whitespaceAndNewlineCharacterSet(), U'\n', true},
        {"whitespace+newline", CS::whitespaceAndNewlineCharacterSet(), U'\v', true},
        {"whitespace+newline", CS::whitespaceAndNewlineCharacterSet(), U'\f', true},
        {"whitespace+newline", CS::whitespaceAndNewlineCharacterSet(), U'\r', true},
        {"whitespace+newline", CS::whitespaceAndNewlineCharacterSet(), 0x0085, true},
        {"whitespace+newline", CS::whitespaceAndNewlineCharacterSet(), 0x2029, true},
        {"whitespace+newline", CS::whitespaceAndNewlineCharacterSet(), 0x3000, true},
        {"whitespace+newline", CS::whitespaceAndNewlineCharacterSet(), 0x001F, false},
        {"newline", CS::newlineCharacterSet(), U'\n', true},
        {"newline", CS::newlineCharacterSet(), 0x2028, true},
        {"newline", CS::newlineCharacterSet(), U' ', false},
        {"newline", CS::newlineCharacterSet(), U'\t', false},
        {"digit", CS::decimalDigitCharacterSet(), U'7', true},
        {"digit", CS::decimalDigitCharacterSet(), 0x0663, true},   // Arabic-Indic three
        {"digit", CS::decimalDigitCharacterSet(), 0xFF10, true},   // full-width zero
        {"digit", CS::decimalDigitCharacterSet(), 0x2460, false},  // circled one is not a decimal digit
        {"digit", CS::decimalDigitCharacterSet(), 0x4E00, false},
        {"letter", CS::letterCharacterSet(), U'a', true},
        {"letter", CS::letterCharacterSet(), 0x4E2D, true},
        {"letter", CS::letterCharacterSet(), 0x0301, true},  // marks count as letters
        {"letter", CS::letterCharacterSet(), U'1', false},
        {"alphanumeric", CS::alphanumericCharacterSet(), U'1', true},
        {"alphanumeric", CS::alphanumericCharacterSet(), 0x2460, true},
        {"alphanumeric", CS::alphanumericCharacterSet(), U'_', false},
        {"punctuation", CS::punctuationCharacterSet(), U',', true},
        {"punctuation", CS::punctuationCharacterSet(), 0x3002, true},  // ideographic full stop
        {"punctuation", CS::punctuationCharacterSet(), U'_', true},
        {"punctuation", CS::punctuationCharacterSet(), U'$', false},  // a symbol
        {"punctuation", CS::punctuationCharacterSet(), U'+', false},
        {"uppercase", CS::uppercaseLetterCharacterSet(), U'A', true},
        {"uppercase", CS::uppercaseLetterCharacterSet(), 0x01C5, true},  // title case
        {"uppercase", CS::uppercaseLetterCharacterSet(), U'a', false},
        {"lowercase", CS::lowercaseLetterCharacterSet(), U'a', true},
        {"lowercase", CS::lowercaseLetterCharacterSet(), U'A', false},
        {"lowercase", CS::lowercaseLetterCharacterSet(), 0x4E2D, false},
    };
    // The cast makes the code point print as a number, in hex after the "U+", since C++20 has no
    // stream output for char32_t.
    for (const auto& c : cases)
        EXPECT_EQ(c.set.characterIsMember(c.c), c.member) << c.name << " U+" << std::hex << static_cast<uint32_t>(c.c);
}

TEST(CharacterSet, FromStringAndInverted) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x80b" would
    // be read as one oversized escape. The second "b" shows that a repeated character does no
    // harm.
    auto set = CharacterSet::characterSetWithCharactersInString(
        "ba\xF0\x9F\x98\x80"
        "b中");
    for (char32_t c : {U'a', U'b', char32_t{0x1F600}, char32_t{0x4E2D}})
        EXPECT_TRUE(set.characterIsMember(c)) << uint32_t(c);
    // 0xD83D is the first UTF-16 half of U+1F600, which is in the set; the half on its own must
    // not be.
    for (char32_t c : {U'c', char32_t{0xD83D}, char32_t{0}}) EXPECT_FALSE(set.characterIsMember(c)) << uint32_t(c);

    // The inverse reaches both ends of the code space, 0 and 0x10FFFF, and inverting twice gives a
    // set equal to the first.
    auto inverted = CharacterSet::whitespaceCharacterSet().invertedSet();
    EXPECT_FALSE(inverted.characterIsMember(U' '));
    EXPECT_FALSE(inverted.characterIsMember(0x3000));
    EXPECT_TRUE(inverted.characterIsMember(0));
    EXPECT_TRUE(inverted.characterIsMember(U'a'));
    EXPECT_TRUE(inverted.characterIsMember(0x10FFFF));
    EXPECT_EQ(inverted.invertedSet(), CharacterSet::whitespaceCharacterSet());
    // An empty set is the extreme case: it holds nothing, not even 0, and its inverse must still
    // reach the last code point.
    EXPECT_TRUE(CharacterSet().invertedSet().characterIsMember(0x10FFFF));
    EXPECT_FALSE(CharacterSet().characterIsMember(0));
}

TEST(CharacterSet, ServesTheScannerAsAPredicate) {
    // The text opens with an ideographic, a no-break and a plain space. The scanner's default skip
    // set has to pass over all three before the digits can match.
    auto scanner = Scanner::scannerWithString("\u3000\u00A0 12中文 rest");
    std::optional<std::string> digits, han;
    // The scan ends at the first character outside the set, so it yields "12" and leaves the
    // scanner in front of the Chinese text.
    EXPECT_TRUE(scanner->scanCharactersFromSet(CharacterSet::decimalDigitCharacterSet(), &digits));
    EXPECT_EQ(digits, "12");
    scanner->setCharactersToBeSkipped(CharacterSet::whitespaceCharacterSet());
    // Here the set marks where to stop: the scan gathers text up to the space before "rest",
    // without taking that space.
    EXPECT_TRUE(scanner->scanUpToCharactersFromSet(CharacterSet::whitespaceCharacterSet(), &han));
    EXPECT_EQ(han, "中文");
    // The scanner's own default set and ours agree on every code point.
    const auto& ours = CharacterSet::whitespaceAndNewlineCharacterSet();
    // All 1,114,112 values are tried, surrogates included. The plain if brings in the test
    // framework only on a mismatch, and the loop goes on afterwards, so each differing code point
    // is reported.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (Scanner::isWhitespaceOrNewline(c) != ours.characterIsMember(c)) ADD_FAILURE() << std::hex << uint32_t(c);
}
