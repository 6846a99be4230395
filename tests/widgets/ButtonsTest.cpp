// Coloured and glass buttons: touch events paint the normal or highlighted colour, enabling paints
// the normal or disabled one, what a colour setter paints at once, buttons made from an archive, the
// five presets large and small, and the glass layers.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "tests/ui/InputFixture.h"
#include "widgets/controls/ZUGlassButton.h"

namespace {

// Takes components from 0 to 255; dividing by 255.0 keeps the fractions that integer division
// would lose.
ns::Ref<ui::Color> rgb(int r, int g, int b) { return ui::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1); }

// The colour the layer shows: "nil", or "r,g,b" in 0-255.
std::string painted(const ui::View& view) {
    // Reads the layer, not the colours stored for each state, so it tells what is painted now.
    const auto& c = view.layer()->backgroundColor();
    if (!c) return "nil";
    double r, g, b, a;
    ui::Color(c).getRed(&r, &g, &b, &a);
    // Rounding undoes the division in rgb(): a component that comes back a hair under 157 still
    // prints as 157, where truncation would give 156.
    return std::to_string(int(std::lround(r * 255))) + "," + std::to_string(int(std::lround(g * 255))) + "," +
           std::to_string(int(std::lround(b * 255)));
}

// The three states get clearly different colours, so a painted value identifies the state. The
// selected state is left without one.
ns::Ref<ZUButton> colouredButton() {
    auto b = ui::makeView<ZUButton>(cg::makeRect(20, 100, 100, 40));
    b->setBackgroundColor(rgb(200, 0, 0), ui::ControlStateNormal);
    b->setBackgroundColor(rgb(0, 200, 0), ui::ControlStateHighlighted);
    b->setBackgroundColor(rgb(0, 0, 200), ui::ControlStateDisabled);
    return b;
}

// The rows run in order on one button, so each starts from the colour the row before left. The
// repeated touch-downs highlight it again, which gives the following release something to change.
// The last row shows that moving inside leaves the highlight alone.
TEST(ZUButton, EachTouchEventPaintsItsColour) {
    struct Case {
        unsigned event;
        const char* colour;
    } cases[] = {{ui::ControlEventTouchDown, "0,200,0"},      {ui::ControlEventTouchDragExit, "200,0,0"},
                 {ui::ControlEventTouchDragEnter, "0,200,0"}, {ui::ControlEventTouchUpInside, "200,0,0"},
                 {ui::ControlEventTouchDown, "0,200,0"},      {ui::ControlEventTouchUpOutside, "200,0,0"},
                 {ui::ControlEventTouchDown, "0,200,0"},      {ui::ControlEventTouchCancel, "200,0,0"},
                 {ui::ControlEventTouchDown, "0,200,0"},      {ui::ControlEventTouchDragInside, "0,200,0"}};
    auto b = colouredButton();
    // No event has been sent yet: setting the normal colour painted it at once.
    EXPECT_EQ(painted(*b), "200,0,0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        b->sendActionsForControlEvents(c.event);
        EXPECT_EQ(painted(*b), c.colour);
    }
}

TEST(ZUButton, ColourSettersPaintOnlyTheLookShownNow) {
    auto b = colouredButton();
    // Calls the touch-down handler directly, without going through a control event.
    b->buttonDown(nullptr);
    b->setBackgroundColor(rgb(9, 9, 9), ui::ControlStateHighlighted);
    EXPECT_EQ(painted(*b), "0,200,0") << "a new highlighted colour waits for the next touch-down";
    b->buttonDown(nullptr);
    EXPECT_EQ(painted(*b), "9,9,9");

    b->setEnabled(false);
    EXPECT_EQ(painted(*b), "0,0,200");
    // The new normal colour cannot be seen until the button is enabled again, where it turns up as
    // 7,7,7.
    b->setBackgroundColor(rgb(7, 7, 7), ui::ControlStateNormal);
    EXPECT_EQ(painted(*b), "0,0,200") << "stored, not painted, while disabled";
    b->setBackgroundColor(rgb(1, 2, 3), ui::ControlStateDisabled);
    EXPECT_EQ(painted(*b), "1,2,3");
    b->setEnabled(true);
    EXPECT_EQ(painted(*b), "7,7,7");
    // Unknown states are ignored; a state without a colour paints nothing.
    b->setBackgroundColor(rgb(5, 5, 5), ui::ControlStateSelected);
    b->setBackgroundColor(rgb(5, 5, 5), 99);
    EXPECT_EQ(painted(*b), "7,7,7");
    // No colour was ever set on this button, so disabling it has nothing to paint and the layer
    // stays without a background.
    auto bare = ui::makeView<ZUButton>(cg::makeRect(0, 0, 10, 10));
    bare->setEnabled(false);
    EXPECT_EQ(painted(*bare), "nil");
}

// The owner's own action on touch-up disables the button: its repaint comes after the button's own, so
// the disabled colour stays.
TEST(ZUButton, AnOwnerThatDisablesOnTapLeavesTheDisabledColour) {
    auto b = colouredButton();
    auto owner = std::make_shared<ns::Object>();
    // The button registered its own actions when it was made, ahead of this one. On touch-up it
    // paints 200,0,0 first, then this action disables it and 0,0,200 is painted last; in the other
    // order the red would win.
    b->addTarget(owner, ns::Selector("tapped:"), ui::ControlEventTouchUpInside,
                 [](ui::Control& c, ui::Event*) { c.setEnabled(false); });
    b->sendActionsForControlEvents(ui::ControlEventTouchDown);
    b->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(painted(*b), "0,0,200");
}

// InputTest supplies the window that the synthetic touches are delivered to.
class ZUButtonTouchTest : public uitest::InputTest {};

TEST_F(ZUButtonTouchTest, AFingerPaintsThroughTheTouchPath) {
    auto b = colouredButton();
    window->addSubview(b);
    // The button covers x 20 to 120 and y 100 to 140, so the finger lands inside and lifts 160
    // points below its lower edge. Time moves only through advance: 0.1 s falls in the middle of
    // the drag, and 0.4 s in total is past its 0.3 s.
    ui::SyntheticInput::drag({70, 120}, {70, 300}, 0.3);
    ui::SyntheticInput::advance(0.1);
    EXPECT_EQ(painted(*b), "0,200,0") << "down, still inside";
    ui::SyntheticInput::advance(0.3);
    EXPECT_EQ(painted(*b), "200,0,0") << "dragged out and lifted";
}

// A button can come into being through initWithCoder or with a frame, and both ways have to
// register the same touch actions. A button that missed them would look right but ignore touches.
TEST(ZUButton, MadeFromAnArchiveItHandlesTheSameEvents) {
    auto archived = std::make_shared<ZUButton>();
    archived->initWithCoder(nullptr);
    auto framed = ui::makeView<ZUButton>(cg::Rect{});
    for (auto* b : {archived.get(), framed.get()}) {
        // The union must match exactly, so an event registered on one path only, or one too many,
        // fails here.
        EXPECT_EQ(b->allControlEvents(), ZUButton::kButtonUpEvents | ZUButton::kButtonDownEvents);
        b->setHighlightedBackgroundColor(rgb(4, 5, 6));
        b->sendActionsForControlEvents(ui::ControlEventTouchDown);
        EXPECT_EQ(painted(*b), "4,5,6");
    }
}

// Each preset is kept as a pair of member function pointers, large and small, and run on a new
// button so that nothing carries over. Green, red and yellow use their normal colour when disabled
// too; blue and gray turn to 20,90,190.
TEST(ZUGlassButton, PresetsPaintTheirColoursAndTitles) {
    using Setup = void (ZUGlassButton::*)();
    struct Case {
        const char* name;
        Setup large, small;
        const char *normal, *highlighted, *disabled;
    } cases[] = {
        {"green", &ZUGlassButton::setupAsGreenButton, &ZUGlassButton::setupAsSmallGreenButton, "24,157,22", "9,54,14",
         "24,157,22"},
        {"red", &ZUGlassButton::setupAsRedButton, &ZUGlassButton::setupAsSmallRedButton, "160,1,20", "120,0,0",
         "160,1,20"},
        {"yellow", &ZUGlassButton::setupAsYellowButton, &ZUGlassButton::setupAsSmallYellowButton, "189,100,4",
         "220,172,108", "189,100,4"},
        {"blue", &ZUGlassButton::setupAsBlueButton, &ZUGlassButton::setupAsSmallBlueButton, "41,172,226", "220,172,108",
         "20,90,190"},
        {"gray", &ZUGlassButton::setupAsGrayButton, &ZUGlassButton::setupAsSmallGrayButton, "192,192,192",
         "220,172,108", "20,90,190"},
    };
    for (const auto& c : cases) {
        for (bool small : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (small ? " small" : " large"));
            auto b = ui::makeView<ZUGlassButton>(cg::makeRect(0, 0, 100, 40));
            (b.get()->*(small ? c.small : c.large))();
            EXPECT_EQ(painted(*b), c.normal);
            b->buttonDown(nullptr);
            EXPECT_EQ(painted(*b), c.highlighted);
            // Disabled straight from the highlighted look, so the disabled colour must replace the
            // highlight without a release in between.
            b->setEnabled(false);
            EXPECT_EQ(painted(*b), c.disabled);
            // The title colours and the shadow are the same for all five presets in both sizes.
            EXPECT_TRUE(b->titleColorForState(ui::ControlStateNormal)->isEqual(*ui::Color::whiteColor()));
            EXPECT_TRUE(b->titleColorForState(ui::ControlStateDisabled)->isEqual(*rgb(205, 212, 220)));
            // Checked first because the next line dereferences the shadow colour.
            ASSERT_TRUE(b->titleLabel()->shadowColor());
            EXPECT_TRUE(b->titleLabel()->shadowColor()->isEqual(*rgb(192, 73, 84)));
            // A height of -1 puts the shadow one point above the text.
            EXPECT_EQ(b->titleLabel()->shadowOffset(), (cg::Size{0, -1}));
            // Size is what the small presets change: 15 points instead of 20, and a corner radius
            // of 4 that they set themselves.
            EXPECT_EQ(b->titleLabel()->font()->pointSize(), small ? 15 : 20);
            EXPECT_TRUE(b->titleLabel()->font()->isBold());
            EXPECT_EQ(b->layer()->cornerRadius(), small ? 4 : 0)
                << "the large presets leave the corners to setupLayers";
            EXPECT_FALSE(b->gradientLayer1()) << "presets build no glass";
        }
    }
}

TEST(ZUGlassButton, SetupLayersPutsTheGlassUnderTheTitleAndLayoutKeepsItSized) {
    auto b = ui::makeView<ZUGlassButton>(cg::makeRect(10, 10, 100, 40));
    b->setTitle("确定", ui::ControlStateNormal);
    b->setupAsBlueButton();
    b->setupLayers();
    b->setupLayers();  // a second call replaces, it does not stack
    const auto& layers = b->layer()->sublayers();
    // At least three, because the title may add layers of its own; the glass must come first,
    // since earlier sublayers are drawn beneath later ones.
    ASSERT_GE(layers.size(), 3u);
    EXPECT_EQ(layers[0], b->gradientLayer1());
    EXPECT_EQ(layers[1], b->gradientLayer2());
    EXPECT_EQ(layers[2], b->outlineLayer());
    EXPECT_EQ(std::count(layers.begin(), layers.end(), b->outlineLayer()), 1);
    // The large blue preset left the radius at 0, so the 8 comes from setupLayers, as do the
    // clipping and the border.
    EXPECT_EQ(b->layer()->cornerRadius(), 8);
    EXPECT_TRUE(b->layer()->masksToBounds());
    EXPECT_EQ(b->layer()->borderWidth(), 1);
    EXPECT_EQ(b->outlineLayer()->opacity(), 0.2);
    // Reads the frames anew at each call, so the same helper serves before and after the resize.
    auto frames = [&] {
        return std::vector<cg::Rect>{b->gradientLayer1()->frame(), b->gradientLayer2()->frame(),
                                     b->outlineLayer()->frame()};
    };
    // Each gradient takes half the height, 40 / 2 = 20, one above the other. The outline has the
    // button's full size but sits one point lower.
    EXPECT_EQ(frames(), (std::vector<cg::Rect>{cg::makeRect(0, 0, 100, 20), cg::makeRect(0, 20, 100, 20),
                                               cg::makeRect(0, 1, 100, 40)}));
    b->setFrame(cg::makeRect(10, 10, 200, 60));
    // The layers do not follow the view by themselves; the layout pass sizes them again, giving
    // halves of 60 / 2 = 30 and an outline of 200 by 60.
    b->layoutIfNeeded();
    EXPECT_EQ(frames(), (std::vector<cg::Rect>{cg::makeRect(0, 0, 200, 30), cg::makeRect(0, 30, 200, 30),
                                               cg::makeRect(0, 1, 200, 60)}));
}

}  // namespace
