// Editing in the middle of a field, as a scripted run of the built program does it on the controls
// scene: a tap between two typed characters puts the caret there, the key step moves it, and the text
// typed next goes in at it (the caret drawn where it stands, the echo showing the whole text).
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Renderer.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

namespace {

TEST(FieldEditingRun, TextTypedAfterATapInTheMiddleGoesInThere) {
    programtest::Sandbox box;
    auto r = box.run(
        {"--scene", "controls", "--script", td::sourceDir() + "/tests/app/scripts/field-caret.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots" / "field-caret.png").string()),
                                "app/controls-field-caret.png");
}

}  // namespace
