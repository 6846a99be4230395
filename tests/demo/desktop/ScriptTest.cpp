// Parsing scripts: every step's form, and mistakes reported with their line before anything runs.
#include <gtest/gtest.h>

#include "demo/desktop/Script.h"

using desktop::Script;
using desktop::ScriptError;
using desktop::StepKind;

// Hands Script::parse whole scripts as text and checks either the steps it returns or the error it
// fills in. A step carries its kind, its line counted from 1, its numbers in written order and one
// text. One mistake refuses the whole script: parse returns nothing, and ScriptError holds the
// line of the first mistake and a message. No step is carried out here, so the tests need no
// screen or clock.
TEST(Script, ReadsEveryStepWithItsLine) {
    // Covers the ways a line may be laid out as well as the steps: indented, ended by CR LF,
    // followed by spaces, or last with no newline. The JSON of tenant, push and relay runs to the
    // end of the line, so a '#' in it is text.
    const char* text =
        "# a comment, then a blank line\n"
        "\n"
        "tap 10 20.5\n"
        "  tap \"确定\"\n"
        "drag 1 2 3 4 0.25\n"
        "pinch 160 240 +2 1\n"
        "rotate landscape-left\n"
        "type \"say \\\"hi\\\" \\\\ there\"\n"
        "return\r\n"
        "wait 0\n"
        "wait-for \"下一页\" 5\n"
        "idle 3600\n"
        "tenant {\"faults\": {\"/app/init.do\": \"drop\"}}  \n"
        "network cellular\n"
        "push {\"title\":\"# not a comment\"}\n"
        "relay {\"con\": {\"body\": \"{ # \"}}\n"
        "texts seen-1 40.5\n"
        "shot list-1.v2";  // no final newline
    ScriptError error;
    auto script = Script::parse(text, &error);
    ASSERT_TRUE(script) << error.line << ": " << error.message;
    struct Expect {
        StepKind kind;
        int line;
        std::vector<double> numbers;
        std::string text;
    } expected[] = {
        {StepKind::TapPoint, 3, {10, 20.5}, ""},
        {StepKind::TapText, 4, {}, "确定"},
        {StepKind::Drag, 5, {1, 2, 3, 4, 0.25}, ""},
        {StepKind::Pinch, 6, {160, 240, 2, 1}, ""},
        {StepKind::Rotate, 7, {}, "landscape-left"},
        {StepKind::Type, 8, {}, "say \"hi\" \\ there"},
        {StepKind::Return, 9, {}, ""},
        {StepKind::Wait, 10, {0}, ""},
        {StepKind::WaitFor, 11, {5}, "下一页"},
        {StepKind::Idle, 12, {3600}, ""},
        {StepKind::Tenant, 13, {}, "{\"faults\": {\"/app/init.do\": \"drop\"}}"},
        {StepKind::Network, 14, {}, "cellular"},
        {StepKind::Push, 15, {}, "{\"title\":\"# not a comment\"}"},
        {StepKind::Relay, 16, {}, "{\"con\": {\"body\": \"{ # \"}}"},
        {StepKind::Texts, 17, {40.5}, "seen-1"},
        {StepKind::Shot, 18, {}, "list-1.v2"},
    };
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(script->steps.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& s = script->steps[i];
        EXPECT_EQ(s.kind, expected[i].kind) << i;
        EXPECT_EQ(s.line, expected[i].line) << i;
        // Compared exactly, which holds because the fractions used, such as 20.5 and 0.25, have
        // exact binary values. The pinch's "+2" must read as 2.
        EXPECT_EQ(s.numbers, expected[i].numbers) << i;
        // Quotes are gone and their escapes undone, while JSON is kept as written apart from the
        // spaces after it.
        EXPECT_EQ(s.text, expected[i].text) << i;
    }
}

// Numbers must be plain finite decimals: nan, inf and 0x10 are refused although C's strtod would
// read them, and so is 1e400, too large for a double. 5e7 does read as a number, but is refused as
// a coordinate.
TEST(Script, ReportsTheFirstMistakeWithItsLine) {
    // Shot and texts names turn into file names in the output folder, so a slash, a leading dot or
    // a space is refused. Dots and dashes further in are fine, as list-1.v2 shows in the test
    // before.
    struct Case {
        // A std::string and not a char pointer, because one case holds a NUL in its middle. Its
        // length is given as 16: 8 for the first line, then 6, the NUL and the newline.
        std::string text;
        int line;
        // A part of the message, not all of it, so the wording around it may change.
        const char* says;
    } cases[] = {
        {"tap 1 2\nfrobnicate 3\n", 2, "unknown step \"frobnicate\""},
        {"tap 1\n", 1, "expected: tap TEXT-IN-QUOTES or tap X Y"},
        {"tap \"ok\" 3\n", 1, "expected: tap TEXT-IN-QUOTES or tap X Y"},
        {"tap ok\n", 1, "tap X Y"},
        {"tap one 2\n", 1, "\"one\" is not a number"},
        {"tap nan 2\n", 1, "not a number"},
        {"tap inf 2\n", 1, "not a number"},
        {"tap 1e400 2\n", 1, "not a number"},
        {"tap 0x10 2\n", 1, "not a number"},
        {"tap +-5 2\n", 1, "not a number"},
        {"tap 5e7 2\n", 1, "far off any screen"},
        {"wait -1\n", 1, "from 0 to 3600"},
        {"wait 3601\n", 1, "from 0 to 3600"},
        {"drag 1 2 3 4\n", 1, "expected: drag X1 Y1 X2 Y2 SECONDS"},
        {"pinch 1 2 0 1\n", 1, "above 0"},
        {"pinch 1 2 -2 1\n", 1, "above 0"},
        {"rotate sideways\n", 1, "rotate portrait|upside-down"},
        {"rotate \"portrait\"\n", 1, "rotate portrait|upside-down"},
        {"rotate\n", 1, "rotate portrait|upside-down"},
        {"\n\ntype \"unclosed\n", 3, "no closing quote"},
        {"type \"a\"b\n", 1, "followed by a space"},
        {"type a\"b\"\n", 1, "quote in the middle"},
        {"type \"\\n\"\n", 1, "backslash"},
        {"type \"\"\n", 1, "empty"},
        {"type \"\xC3\"\n", 1, "UTF-8"},
        {"type \"\xED\xA0\x80\"\n", 1, "UTF-8"},  // a lone surrogate
        {"type \"\xC0\xAF\"\n", 1, "UTF-8"},      // overlong '/'
        {"type plain\n", 1, "double quotes"},
        {"return now\n", 1, "expected: return"},
        {"key tab\n", 1, "key left|right|up|down|home|end|backspace|delete, not \"tab\""},
        {"key \"left\"\n", 1, "key left|right"},
        {"key\n", 1, "key left|right"},
        {"key left right\n", 1, "key left|right"},
        {"\"tap\" 1 2\n", 1, "starts with a command"},
        {"shot ../escape\n", 1, "shot's name"},
        {"shot .hidden\n", 1, "shot's name"},
        {"shot a/b\n", 1, "shot's name"},
        {"shot \"with space\"\n", 1, "shot's name"},
        {"shot\n", 1, "shot NAME"},
        {"texts\n", 1, "expected: texts NAME SECONDS"},
        {"texts seen\n", 1, "expected: texts NAME SECONDS"},
        {"texts 5\n", 1, "expected: texts NAME SECONDS"},
        {"texts seen 3 4\n", 1, "expected: texts NAME SECONDS"},
        {"texts ../seen 3\n", 1, "a texts file's name"},
        {"texts \"a b\" 3\n", 1, "a texts file's name"},
        {"texts seen -1\n", 1, "from 0 to 3600"},
        {"texts seen 3601\n", 1, "from 0 to 3600"},
        {"texts seen soon\n", 1, "\"soon\" is not a number"},
        {"tenant\n", 1, "expected: tenant JSON"},
        {"push   \n", 1, "expected: push JSON"},
        {"relay\n", 1, "expected: relay JSON"},
        {"push {\"a\":\"\xC3\"}\n", 1, "UTF-8"},
        {"network airplane\n", 1, "network offline|wifi|cellular|machine"},
        {"network\n", 1, "network offline|wifi|cellular|machine"},
        {"wait-for \"x\"\n", 1, "expected: wait-for TEXT-IN-QUOTES SECONDS"},
        {std::string("tap 1 2\nwait 1\0\n", 16), 2, "NUL"},
        // A comment ends the step; what stands before it must still be whole.
        {"tap 1 # 2\n", 1, "expected: tap TEXT-IN-QUOTES or tap X Y"},
        {"type \"a # b\n", 1, "no closing quote"},
        {"# only a comment\nwait # 1\n", 2, "expected: wait SECONDS"},
        // A byte-order mark counts only at the very start.
        {"tap 1 2\n\xEF\xBB\xBFtap 3 4\n", 2, "unknown step"},
    };
    // Forms are quoted without quotes inside quotes, so that a message reads unambiguously.
    for (const auto& c : cases) {
        ScriptError error;
        // The result is not looked at in this loop; only the message's wording is.
        Script::parse(c.text, &error);
        EXPECT_EQ(error.message.find("\"tap \""), std::string::npos) << error.message;
    }
    for (const auto& c : cases) {
        ScriptError error;
        EXPECT_FALSE(Script::parse(c.text, &error)) << c.text;
        // The line is where the mistake stands, not where the script starts to matter: an unclosed
        // quote after two empty lines reports 3.
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.text << " -> " << error.message;
    }
}

// The rest of a line after a '#' outside quotes is a comment; a '#' inside quotes is text.
TEST(Script, CommentsMayFollowAStep) {
    // Each text is one line with a comment after its step. The cases put the '#' after spaces,
    // after a tab, straight after a number or a closing quote, and with nothing behind it.
    struct Case {
        const char* text;
        StepKind kind;
        std::vector<double> numbers;
        std::string stepText;
    } cases[] = {
        {"tap \"加一\"                 # the view showing this text\n", StepKind::TapText, {}, "加一"},
        {"tap 160 240 # screen points\n", StepKind::TapPoint, {160, 240}, ""},
        {"tap 160 240# no space before it\n", StepKind::TapPoint, {160, 240}, ""},
        {"type \"#1 号\" # a hash in quotes is text\n", StepKind::Type, {}, "#1 号"},
        {"type \"广州\"# straight after the quote\n", StepKind::Type, {}, "广州"},
        {"return\t# a tab before it\n", StepKind::Return, {}, ""},
        {"key left # the caret one character back\n", StepKind::Key, {}, "left"},
        {"key backspace\n", StepKind::Key, {}, "backspace"},
        {"wait-for \"点了 2 次\" 5     # \"quotes\" in a comment\n", StepKind::WaitFor, {5}, "点了 2 次"},
        {"shot counted #\n", StepKind::Shot, {}, "counted"},
        {"texts final 0 # what stays\n", StepKind::Texts, {0}, "final"},
    };
    for (const auto& c : cases) {
        ScriptError error;
        auto script = Script::parse(c.text, &error);
        ASSERT_TRUE(script) << c.text << " -> " << error.message;
        // Exactly one step: the comment must neither add a step nor spoil the one before it.
        ASSERT_EQ(script->steps.size(), 1u) << c.text;
        EXPECT_EQ(script->steps[0].kind, c.kind) << c.text;
        EXPECT_EQ(script->steps[0].numbers, c.numbers) << c.text;
        // The text must end where the step does. "#1 号" keeps its hash because that one is inside
        // the quotes.
        EXPECT_EQ(script->steps[0].text, c.stepText) << c.text;
    }
}

// A script saved with a UTF-8 byte-order mark reads as the same script without one.
TEST(Script, ALeadingByteOrderMarkIsIgnored) {
    for (const char* text : {"tap \"加一\"\nshot a\n", "# first line a comment\ntap \"加一\"\nshot a\n"}) {
        ScriptError plainError, markedError;
        auto plain = Script::parse(text, &plainError);
        auto marked = Script::parse(std::string("\xEF\xBB\xBF") + text, &markedError);
        ASSERT_TRUE(plain) << plainError.message;
        ASSERT_TRUE(marked) << markedError.line << ": " << markedError.message;
        // Checked before the loop, which indexes both lists by the plain script's length.
        ASSERT_EQ(marked->steps.size(), plain->steps.size());
        for (std::size_t i = 0; i < plain->steps.size(); ++i) {
            EXPECT_EQ(marked->steps[i].kind, plain->steps[i].kind);
            // The mark takes up no line, so the numbering must not shift. Neither script has
            // numbers in its steps, so kind, line and text are enough to compare.
            EXPECT_EQ(marked->steps[i].line, plain->steps[i].line);
            EXPECT_EQ(marked->steps[i].text, plain->steps[i].text);
        }
    }
}

TEST(Script, RefusesAnOversizedScriptWhole) {
    // One byte over the limit, and all of it hashes: as a short script this would be a single
    // valid comment, so only the size can be the reason to refuse it.
    std::string text(Script::kMaxBytes + 1, '#');
    ScriptError error;
    EXPECT_FALSE(Script::parse(text, &error));
    EXPECT_EQ(error.line, 0);
}

TEST(Script, AnEmptyScriptHasNoSteps) {
    ScriptError error;
    for (const char* text : {"", "\n\n", "# only a comment\n", "   \t  \n"}) {
        auto script = Script::parse(text, &error);
        // No steps is a success and must differ from a refusal, which gives no script at all.
        ASSERT_TRUE(script) << text;
        EXPECT_TRUE(script->steps.empty());
    }
}
