// A label keeps its last text measurement: every change of what the measurement depends on (text,
// font, width) measures again, so the text rectangle never goes stale.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/Label.h"

namespace {

using namespace ui;

TEST(LabelMeasure, EachInputMeasuresAgain) {
    const cg::Rect bounds = cg::makeRect(0, 0, 60, 100);
    struct Case {
        const char* what;
        std::function<void(Label&)> change;
        cg::Rect rectAfter;  // the bounds to ask with after the change
    } cases[] = {
        {"text", [](Label& l) { l.setText("企业供求信息发布平台商家展示产品"); }, bounds},
        {"font", [](Label& l) { l.setFont(Font::systemFontOfSize(24)); }, bounds},
        {"width", [](Label&) {}, cg::makeRect(0, 0, 20, 100)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto label = makeView<Label>(bounds);
        label->setFont(Font::systemFontOfSize(14));
        label->setText("企业供求");
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        auto before = label->textRectForBounds(bounds, 0);
        c.change(*label);
        auto after = label->textRectForBounds(c.rectAfter, 0);
        auto fresh = makeView<Label>(bounds);
        fresh->setFont(label->font());
        fresh->setText(label->text());
        fresh->setNumberOfLines(0);
        fresh->setLineBreakMode(label->lineBreakMode());
        EXPECT_EQ(after, fresh->textRectForBounds(c.rectAfter, 0));
        EXPECT_NE(after, before);
    }
}

}  // namespace
