// The information rows: the headline mark per style, the slots of a three-item row, long titles,
// the placeholder picture and the time text.
#include <gtest/gtest.h>

#include <climits>

#include "platform/ns/Number.h"
#include "platform/ns/TimeZone.h"
#include "platform/ui/graphics/Image.h"
#include "screens/information/InformationCells.h"
#include "tests/screens/ScreensFixture.h"

namespace {

using screenstest::ScreensTest;

// Builds one information record for the cells to show. A null `headline` or a false `picture`
// leaves its key out altogether, so those cases test a missing key and not an empty value.
ns::Ref<ns::Dictionary> item(long id, const std::string& title, ns::Id headline, bool picture = true) {
    auto d = ns::MutableDictionary::dictionary();
    d->setObject(ns::num(id), "id");
    d->setObject(ns::str(title), "title");
    d->setObject(ns::num(1400000000L), "modifytime");
    d->setObject(ns::str("<p>正文<b>摘要</b></p>"), "infomemo");
    if (headline) d->setObject(headline, "headline");
    if (picture) d->setObject(ns::str("http://127.0.0.1:9/p.png"), "showpic");
    return d;
}

class InformationCells : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Fixes the zone at 28800 seconds east of GMT, so the expected time texts hold on a
        // machine in any zone.
        ns::TimeZone::setDefaultTimeZone(ns::TimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    }
    void TearDown() override {
        // The default zone is shared by the whole process, so the fixed one must not outlive the
        // test.
        ns::TimeZone::setDefaultTimeZone(nullptr);
        ScreensTest::TearDown();
    }
    // The height of 44 is only a starting frame. The positions checked below come from `fill`,
    // which places a picture as far down as y = 81.
    static ns::Ref<infomationCell> oneItem() {
        return ui::makeView<infomationCell>(cg::makeRect(0, 0, 320, 44), ui::TableViewCellStyle::Default,
                                            std::string("ViewList"));
    }
    static ns::Ref<infomationStyleCell> threeItems() {
        return ui::makeView<infomationStyleCell>(cg::makeRect(0, 0, 320, 44), ui::TableViewCellStyle::Default,
                                                 std::string("ViewList"));
    }
};

TEST_F(InformationCells, TheHeadlineMarkFollowsTheStyle) {
    struct Case {
        int style;
        ns::Id headline;
        const char* picture;  // nullptr: no mark
    };
    // The same number means different marks by style: 2 gives one picture in style 1, another in
    // style 3 and none in style 2. The text "1" counts as the number 1, while 0, "x" and a missing
    // key give no mark.
    const Case cases[] = {
        {1, ns::num(2), "Headlines_two"}, {3, ns::num(2), "Headlines_one"},
        {2, ns::num(2), nullptr},         {1, ns::num(1), "Headlines_two"},
        {2, ns::num(1), "Headlines_two"}, {2, ns::str("1"), "Headlines_two"},
        {1, ns::num(0), nullptr},         {3, nullptr, nullptr},
        {2, ns::str("x"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + (c.headline ? c.headline->description() : "missing"));
        auto record = item(5, "标题", c.headline);
        ns::Ref<ui::Image> shown;
        // Style 2 has its own cell class, whose `fill` takes a slot. The one-item cell takes the
        // style itself.
        if (c.style == 2) {
            auto cell = threeItems();
            cell->fill(infomationStyleCell::Left, record, {});
            shown = cell->headImageView_L->image();
        } else {
            auto cell = oneItem();
            cell->fill(record, c.style);
            shown = cell->headImageView->image();
        }
        // Compares references and not pixels, so it relies on `imageNamed` giving the same object
        // for the same name.
        EXPECT_EQ(shown, c.picture ? ui::Image::imageNamed(c.picture) : nullptr);
    }
}

TEST_F(InformationCells, TheLastRowOfSevenItemsHoldsOneSlotAndOneButton) {
    auto cell = threeItems();
    // Starts at a value that is not the record's id, so the last check on it proves that the tap
    // ran the handler.
    long opened = -1;
    cell->fill(infomationStyleCell::Left, item(7, "第七条", ns::num(0)), [&](ui::Control& b) { opened = b.tag(); });
    ASSERT_EQ(cell->itemButtons().size(), 1u);
    const auto& button = cell->itemButtons().front();
    EXPECT_EQ(button->tag(), 7);
    // The button covers the left half of the 320 wide row, not just the title.
    EXPECT_EQ(button->frame(), cg::makeRect(0, 0, 160, 91));
    EXPECT_EQ(cell->titleLabel_L->text(), "第七条");
    EXPECT_EQ(cell->titleLabel_R->text(), "");
    EXPECT_EQ(cell->titleLabel_S->text(), "");
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(opened, 7);
    // The separators: the vertical one is as tall as a part row.
    EXPECT_EQ(cell->lineImageView_S->frame().size.height, 96.5);
}

TEST_F(InformationCells, LongTitlesAreCutWithinTheirSlots) {
    std::string longTitle;
    for (int i = 0; i < 2000; ++i) longTitle += "长标题";
    auto cell = threeItems();
    cell->fill(infomationStyleCell::Right, item(1, longTitle, nullptr), {});
    const cg::Rect title = cell->titleLabel_R->frame();
    // The right half starts at 160 and the title 10 further in; 170 + 140 = 310 leaves the same
    // margin at the right edge. Width and height are upper bounds because the measured text
    // depends on the font.
    EXPECT_EQ(title.origin.x, 170);
    EXPECT_LE(title.size.width, 140);
    EXPECT_LE(title.size.height, 40);
    EXPECT_EQ(cell->titleLabel_R->numberOfLines(), 2);
    EXPECT_EQ(cell->titleLabel_R->lineBreakMode(), ui::LineBreakMode::TailTruncation);
    // HTML in a title is shown as text.
    auto one = oneItem();
    one->fill(item(1, "<b>粗</b>", nullptr), 1);
    EXPECT_EQ(one->titleLabel->text(), "<b>粗</b>");
    EXPECT_EQ(one->titleLabel->lineBreakMode(), ui::LineBreakMode::TailTruncation);
    // The memo, unlike the title, loses its tags and keeps only their text.
    EXPECT_EQ(one->infointro->text(), "正文摘要");
}

TEST_F(InformationCells, ARecordWithoutAPictureShowsThePlaceholder) {
    auto cell = oneItem();
    cell->fill(item(1, "无图", nullptr, false), 3);
    EXPECT_EQ(cell->showImageView->image(), ui::Image::imageNamed("SupplyStyleOneWaitingImage.png"));
    // Style 1 moves the picture to the left under the title.
    auto left = oneItem();
    left->fill(item(1, "无图", nullptr, false), 1);
    EXPECT_EQ(left->showImageView->frame(), cg::makeRect(10, 31, 75, 50));
    EXPECT_EQ(left->timeLabel->frame(), cg::makeRect(0, 73, 310, 10));
}

TEST_F(InformationCells, TheTimeTextAddsEightTenthsOfASecond) {
    struct Case {
        ns::Id value;
        const char* text;
    };
    // The value 59 pins the fraction: 59.8 seconds still reads 08:00, while a whole second more
    // would read 08:01. A missing or unreadable value counts as 0.
    const Case cases[] = {
        {ns::num(1400000000L), "2014-05-14 00:53"},
        {ns::str("1400000000"), "2014-05-14 00:53"},
        {nullptr, "1970-01-01 08:00"},
        {ns::str("abc"), "1970-01-01 08:00"},
        {ns::num(59L), "1970-01-01 08:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(infoTimeText(c.value), c.text);
    // Too large once extended: it saturates (to the same instant) instead of wrapping round.
    EXPECT_EQ(infoTimeText(ns::num(LLONG_MAX / 100)), infoTimeText(ns::num(LLONG_MAX)));
    // Rules out that the two large values agree only because both wrapped to just before 1970.
    EXPECT_NE(infoTimeText(ns::num(LLONG_MAX / 100)), infoTimeText(ns::num(-1L)));
}

}  // namespace
