// The menu button: its colours per state, the icon it draws, the bar item's two forms by the
// Foundation version, the action it performs and what an archive can give it back.
#include <gtest/gtest.h>

#include "platform/ns/Dictionary.h"
#include "platform/ns/String.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/SystemFacts.h"
#include "widgets/drawer/ZMDrawerBarButtonItem.h"

namespace {

// Fixture for tests that may change the process-wide system facts. The facts outlive a single
// test, so a version chosen in one has to be cleared before the next one builds its button or
// item.
class MenuButtonTest : public ::testing::Test {
  protected:
    // Runs after each test of the fixture, including those that set no version, and puts
    // default-constructed facts in place between two resets.
    void TearDown() override {
        ui::resetSystemFactsForTesting();
        ui::setSystemFacts(ui::SystemFacts{});
        ui::resetSystemFactsForTesting();
    }
    // Only the version number differs from default facts. Call it before making an item: the
    // item's form is checked against the facts in force when it was created.
    void useFoundationVersion(double v) {
        ui::SystemFacts facts;
        facts.foundationVersionNumber = v;
        ui::resetSystemFactsForTesting();
        ui::setSystemFacts(facts);
    }
};

// The expected colours are built separately from the ones the button holds, so they are compared
// through ns::isEqual and not as references.
bool sameColor(const ns::Ref<ui::Color>& a, const ns::Ref<ui::Color>& b) { return ns::isEqual(a, b); }

TEST_F(MenuButtonTest, ColoursPerStateAndOnlyForNormalAndHighlighted) {
    auto b = ui::makeView<ZMDrawerMenuButtonView>(cg::makeRect(0, 0, 26, 26));
    EXPECT_TRUE(sameColor(b->menuButtonColorForState(0), ui::Color::colorWithWhite(1, 0.9)));
    EXPECT_TRUE(
        sameColor(b->menuButtonColorForState(1), ui::Color::colorWithRed(139 / 255.0, 135 / 255.0, 136 / 255.0, 0.9)));
    EXPECT_TRUE(sameColor(b->shadowColorForState(0), ui::Color::colorWithWhite(0, 0.5)));
    EXPECT_TRUE(sameColor(b->shadowColorForState(1), ui::Color::colorWithWhite(0, 0.2)));
    // 5 is 4 | 1, so a combined state that contains the highlighted bit is refused too: a colour
    // is stored by the whole state value, not by testing bits. After the setters run, the getters
    // still answer null.
    for (unsigned other : {2u, 4u, 5u}) {
        b->setMenuButtonColor(ui::Color::redColor(), other);
        b->setShadowColor(ui::Color::redColor(), other);
        EXPECT_FALSE(b->menuButtonColorForState(other)) << other;
        EXPECT_FALSE(b->shadowColorForState(other)) << other;
    }
    // The refused setters must not have spilled into the normal colour either, so the default is
    // still there.
    EXPECT_TRUE(sameColor(b->menuButtonColorForState(0), ui::Color::colorWithWhite(1, 0.9)));
    // The setter by state and the getter by name have to reach the same stored colour.
    b->setMenuButtonColor(ui::Color::greenColor(), 1);
    EXPECT_TRUE(sameColor(b->menuButtonHighlightedColor(), ui::Color::greenColor()));
}

// The four colours have setters of their own, each the colour of its state.
TEST_F(MenuButtonTest, EachColourHasItsSetter) {
    auto b = ui::makeView<ZMDrawerMenuButtonView>(cg::makeRect(0, 0, 26, 26));
    b->setMenuButtonNormalColor(ui::Color::redColor());
    b->setMenuButtonHighlightedColor(ui::Color::greenColor());
    b->setShadowNormalColor(ui::Color::blueColor());
    b->setShadowHighlightedColor(ui::Color::yellowColor());
    EXPECT_TRUE(sameColor(b->menuButtonColorForState(0), ui::Color::redColor()));
    EXPECT_TRUE(sameColor(b->menuButtonColorForState(1), ui::Color::greenColor()));
    EXPECT_TRUE(sameColor(b->shadowColorForState(0), ui::Color::blueColor()));
    EXPECT_TRUE(sameColor(b->shadowColorForState(1), ui::Color::yellowColor()));
    // At scale 1 a pixel is a point. In a 26-point button the first bar begins at about 3 (12 % of
    // 26), so row 5 falls inside it, and column 13 is the middle.
    auto image = ui::Renderer::renderView(*b, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(13, 5)[0], 255);  // the first bar, in the new normal colour
    // Zero green tells the new red from the default colour, a near-white that would leave green
    // high as well.
    EXPECT_EQ(image->pixel(13, 5)[1], 0);
}

// The icon: three bars in the state's colour, 80 % of the width, at 12 %, 40 % and 68 % of the height.
TEST_F(MenuButtonTest, DrawsThreeBarsInTheStatesColour) {
    // A side of 50 makes the percentages whole: 0.12, 0.4 and 0.68 of it are 6, 20 and 34, and the
    // bars are 40 wide.
    auto b = ui::makeView<ZMDrawerMenuButtonView>(cg::makeRect(0, 0, 50, 50));
    // On black, the gaps and the default black shadow both read 0 in red and blue, so a non-zero
    // value there can only come from a bar.
    b->setBackgroundColor(ui::Color::blackColor());
    b->setMenuButtonColor(ui::Color::colorWithRed(1, 0, 0, 1), 0);
    b->setMenuButtonColor(ui::Color::colorWithRed(0, 0, 1, 1), 1);
    for (bool highlighted : {false, true}) {
        SCOPED_TRACE(highlighted);
        // The same button is drawn twice, so the second pass also shows that the colour is chosen
        // at drawing time from the current state.
        b->setHighlighted(highlighted);
        auto image = ui::Renderer::renderView(*b, 1);
        ASSERT_TRUE(image);
        for (int y : {9, 24, 38}) {  // inside each bar (8 high at 6, 20 and 34)
            auto p = image->pixel(25, y);
            EXPECT_EQ(p[0], highlighted ? 0 : 255) << y;
            EXPECT_EQ(p[2], highlighted ? 255 : 0) << y;
        }
        // These rows lie above the first bar (3), between the bars, which end at 14 and 28 (17 and
        // 31), and below the last, which ends at 42 (46). The sum is 0 only when both channels
        // are.
        for (int y : {3, 17, 31, 46}) EXPECT_EQ(image->pixel(25, y)[0] + image->pixel(25, y)[2], 0) << y;
        EXPECT_EQ(image->pixel(2, 9)[0], 0);  // left of the bars
    }
}

// States with no colour of their own (selected, disabled) draw in the normal colour, the highlight still
// showing over them, instead of in whatever fill the context last had.
TEST_F(MenuButtonTest, OtherStatesDrawInTheNormalOrHighlightedColour) {
    struct Case {
        const char* name;
        // The flag red names the expected bar colour: true for the normal red, false for the
        // highlighted blue.
        bool selected, enabled, highlighted, red;
    } cases[] = {{"selected", true, true, false, true},
                 {"selected and highlighted", true, true, true, false},
                 {"disabled", false, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each case keeps the flags of one from carrying over into the next.
        auto b = ui::makeView<ZMDrawerMenuButtonView>(cg::makeRect(0, 0, 50, 50));
        b->setBackgroundColor(ui::Color::blackColor());
        b->setMenuButtonColor(ui::Color::colorWithRed(1, 0, 0, 1), 0);
        b->setMenuButtonColor(ui::Color::colorWithRed(0, 0, 1, 1), 1);
        b->setSelected(c.selected);
        b->setEnabled(c.enabled);
        b->setHighlighted(c.highlighted);
        auto image = ui::Renderer::renderView(*b, 1);
        ASSERT_TRUE(image);
        auto p = image->pixel(25, 9);
        EXPECT_EQ(p[0], c.red ? 255 : 0);
        EXPECT_EQ(p[2], c.red ? 0 : 255);
    }
}

TEST_F(MenuButtonTest, TheImageHasWholePointBars) {
    auto image = ZMDrawerBarButtonItem::drawerButtonItemImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), cg::makeSize(26, 26));
    EXPECT_EQ(image->scale(), 2);
    const auto& px = *image->cgImage();
    for (std::size_t y = 0; y < 52; ++y) {
        // At scale 2 the 26-point image has 52 rows. Each bar takes two of them, one point in
        // height, starting at points 6, 12 and 18 (rows 12, 24 and 36), so no edge is blended.
        bool bar = y == 12 || y == 13 || y == 24 || y == 25 || y == 36 || y == 37;
        EXPECT_EQ(px.pixel(20, y)[3], bar ? 255 : 0) << y;
        EXPECT_EQ(px.pixel(20, y)[0], bar ? 255 : 0) << y;
    }
    // The four columns pin both ends of a bar: pixels 10 to 41 are filled, which is 16 points from
    // x 5 to x 21.
    EXPECT_EQ(px.pixel(9, 12)[3], 0);
    EXPECT_EQ(px.pixel(10, 12)[3], 255);
    EXPECT_EQ(px.pixel(41, 12)[3], 255);
    EXPECT_EQ(px.pixel(42, 12)[3], 0);
    EXPECT_EQ(ZMDrawerBarButtonItem::drawerButtonItemImage(), image);  // made once
}

TEST_F(MenuButtonTest, ItemFormsByFoundationVersion) {
    struct Case {
        double version;
        bool buttonForm;
    } cases[] = {{1141.1, false}, {994.0, false}, {993.9, true}, {847.2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        useFoundationVersion(c.version);
        // This is the only strong reference the test holds to the target, so resetting it further
        // down shows that the item does not keep its target alive.
        auto target = std::make_shared<ns::Object>();
        int presses = 0;
        ns::Id sender;
        auto item = ZMDrawerBarButtonItem::initWithTarget(target, "open:", [&](const ns::Id& s) {
            ++presses;
            sender = s;
        });
        EXPECT_EQ(item->action(), "open:");
        EXPECT_EQ(item->target(), target);
        EXPECT_EQ(item->buttonView() != nullptr, c.buttonForm);
        if (c.buttonForm) {
            EXPECT_EQ(item->customView(), item->buttonView());
            EXPECT_EQ(item->buttonView()->frame(), cg::makeRect(0, 0, 26, 26));
            EXPECT_FALSE(item->image());
            // Sending the control event, not calling the item directly, also tests that the button
            // is wired to the item.
            item->buttonView()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
            EXPECT_EQ(sender, item->buttonView());  // the action is handed the tapped button
            item->setMenuButtonColor(ui::Color::redColor(), 0);
            EXPECT_TRUE(sameColor(item->menuButtonColorForState(0), ui::Color::redColor()));
            item->setTintColor(ui::Color::greenColor());
            EXPECT_TRUE(sameColor(item->buttonView()->tintColor(), ui::Color::greenColor()));
        } else {
            EXPECT_EQ(item->image(), ZMDrawerBarButtonItem::drawerButtonItemImage());
            EXPECT_EQ(item->style(), ui::BarButtonItemStyle::Plain);
            item->touchUpInside(nullptr);
            EXPECT_EQ(sender, item);  // a press of the plain item hands over the item
            // The plain form has no button to hold state colours, so the query answers null.
            EXPECT_FALSE(item->menuButtonColorForState(0));
        }
        // One press runs the action exactly once in either form; a doubled registration would show
        // up here.
        EXPECT_EQ(presses, 1);
        target.reset();
        item->touchUpInside(nullptr);  // the target went away: nothing runs
        EXPECT_EQ(presses, 1);
    }
}

// The archive is a dictionary with the name under "action". Neither the target nor the callable
// comes back, so the restored item knows its action's name but has nothing to run.
TEST_F(MenuButtonTest, AnArchiveGivesBackTheActionsNameOnly) {
    auto values = ns::MutableDictionary::dictionary();
    values->setObject(ns::String::make("toggleDrawer:"), "action");
    auto item = ZMDrawerBarButtonItem::initWithCoder(values);
    EXPECT_EQ(item->action(), "toggleDrawer:");
    EXPECT_FALSE(item->target());
    item->touchUpInside(nullptr);  // nothing to perform, nothing breaks
    // A null archive and one that is not a dictionary must both still yield an item, with an empty
    // action name.
    for (const ns::Id& bad : {ns::Id(), ns::Id(ns::String::make("x"))}) {
        auto other = ZMDrawerBarButtonItem::initWithCoder(bad);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->action(), "");
    }
}

}  // namespace
