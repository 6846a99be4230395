// Parsing scripts: every step's form, and mistakes reported with their line before anything runs.
#include <gtest/gtest.h>

#include "app/desktop/Script.h"

using desktop::Script;
using desktop::ScriptError;
using desktop::StepKind;

TEST(Script, ReadsEveryStepWithItsLine) {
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
        "shot list-1.v2";  // no final newline
    ScriptError error;
    auto script = Script::parse(text, &error);
    // Stops here on a failed parse, since the checks below dereference script.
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
        {StepKind::Shot, 13, {}, "list-1.v2"},
    };
    // The counts must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(script->steps.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& s = script->steps[i];
        EXPECT_EQ(s.kind, expected[i].kind) << i;
        EXPECT_EQ(s.line, expected[i].line) << i;
        // Exact comparison of doubles works because 20.5 and 0.25 have exact binary forms.
        EXPECT_EQ(s.numbers, expected[i].numbers) << i;
        EXPECT_EQ(s.text, expected[i].text) << i;
    }
}

TEST(Script, ReportsTheFirstMistakeWithItsLine) {
    struct Case {
        // A std::string and not a char pointer, so that the last case can carry a NUL. Its length
        // is given by hand: 8 for the first line, 6 for "wait 1", then the NUL and the newline
        // make 16.
        std::string text;
        int line;
        // Only a part of the message, looked up with find, so the wording around it may change.
        const char* says;
    } cases[] = {
        {"tap 1 2\nfrobnicate 3\n", 2, "unknown step \"frobnicate\""},
        {"tap 1\n", 1, "tap X Y"},
        {"tap \"ok\" 3\n", 1, "tap \"text\""},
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
        {"drag 1 2 3 4\n", 1, "drag X1 Y1 X2 Y2 SECONDS"},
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
        {"return now\n", 1, "expected \"return\""},
        {"\"tap\" 1 2\n", 1, "starts with a command"},
        {"shot ../escape\n", 1, "shot's name"},
        {"shot .hidden\n", 1, "shot's name"},
        {"shot a/b\n", 1, "shot's name"},
        {"shot \"with space\"\n", 1, "shot's name"},
        {"shot\n", 1, "shot NAME"},
        {"wait-for \"x\"\n", 1, "wait-for \"text\" SECONDS"},
        {std::string("tap 1 2\nwait 1\0\n", 16), 2, "NUL"},
    };
    for (const auto& c : cases) {
        ScriptError error;
        EXPECT_FALSE(Script::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.text << " -> " << error.message;
    }
}

TEST(Script, RefusesAnOversizedScriptWhole) {
    // A single comment line, which would parse to no steps if it were shorter; only its length,
    // one byte over the limit, can refuse it.
    std::string text(Script::kMaxBytes + 1, '#');
    ScriptError error;
    EXPECT_FALSE(Script::parse(text, &error));
    EXPECT_EQ(error.line, 0);
}

TEST(Script, AnEmptyScriptHasNoSteps) {
    ScriptError error;
    // Empty input is a success with an empty list, not a null result; lines of only spaces and
    // tabs count as blank.
    for (const char* text : {"", "\n\n", "# only a comment\n", "   \t  \n"}) {
        auto script = Script::parse(text, &error);
        ASSERT_TRUE(script) << text;
        EXPECT_TRUE(script->steps.empty());
    }
}
