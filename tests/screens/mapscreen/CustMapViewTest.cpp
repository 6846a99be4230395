// The route-mode bubble's layout from the app's pictures (frames, lines, texts and their look), and with
// the pictures missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ns/AppHome.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "screens/map/CustMapView.h"
#include "tests/support/SourceDir.h"
#include "tests/widgets/WidgetFixture.h"

namespace {

// Builds a 190 x 78 bubble and compares its frames, parents, images, fonts and colours with values
// worked out in the tests. Picture sizes go into the layout, so each test points the image loader
// at a folder before it makes the bubble. Two tests use the project's resources and derive the
// expected frames from the same pictures; the third uses an empty folder, where the picture terms
// drop to zero and only the fixed offsets remain.
class CustMapViewTest : public widgettest::WidgetTest {
  protected:
    // The resource folder is set through a static call and outlives the test that changed it.
    // Putting it back here, even after a failed assertion, keeps the empty folder of one test from
    // reaching the next.
    void TearDown() override {
        ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
        WidgetTest::TearDown();
    }
};

// Compares with a tolerance because thirds such as 190.0 / 3 may be rounded differently when the
// steps are taken in another order.
void expectRect(const cg::Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.origin.x, x, 1e-9);
    EXPECT_NEAR(r.origin.y, y, 1e-9);
    EXPECT_NEAR(r.size.width, w, 1e-9);
    EXPECT_NEAR(r.size.height, h, 1e-9);
}

TEST_F(CustMapViewTest, ThreeModesAcrossTheTopAndTheAddressBelow) {
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    auto bubble = ui::makeView<CustMapView>(cg::makeRect(0, 0, 190, 78));
    // The buttons split the upper half in three.
    expectRect(bubble->selfButton->frame(), 0, 0, 190.0 / 3, 39);
    expectRect(bubble->transitButton->frame(), 190.0 / 3, 0, 190.0 / 3, 39);
    expectRect(bubble->hoofButton->frame(), 2 * 190.0 / 3, 0, 190.0 / 3, 39);
    // The buttons carry neither picture nor title: the icons and words under them are separate
    // views on the background.
    for (auto* b : {bubble->selfButton.get(), bubble->transitButton.get(), bubble->hoofButton.get()}) {
        EXPECT_EQ(b->superview(), bubble.get());
        EXPECT_FALSE(b->currentImage());
        EXPECT_FALSE(b->currentTitle());
    }
    // The pictures' sizes in points: the background 190 x 78, the icons 16 x 16, the arrow 8 x 13.
    auto size = [](const char* name) { return ui::Image::imageNamed(name)->size(); };
    // Halving turns the sizes the loader reports into points, so bw = 190, bh = 78, sw = 16 and uw
    // = 8.
    const double bw = size("custMapView.png").width / 2, bh = size("custMapView.png").height / 2;
    const double sw = size("selfButton.png").width / 2, sh = size("selfButton.png").height / 2;
    const double uw = size("subLabel.png").width / 2, uh = size("subLabel.png").height / 2;
    expectRect(bubble->background()->frame(), 0, 0, bw, bh);
    // An image view ignores touches by default, and its subviews then get none; the address and
    // product buttons lie on this one.
    EXPECT_TRUE(bubble->background()->isUserInteractionEnabled());
    const char* texts[] = {"自驾", "公交", "步行"};
    const double iconX[] = {5, 190.0 / 3 + 7, 2 * bw / 3 + 7};
    // With a 16-point icon the labels start at 26, 91.33 and 151.67. The last offset, 25, does not
    // depend on the icon's width, unlike the first two.
    const double labelX[] = {sw + 10, sw + 12 + 190.0 / 3, 2 * bw / 3 + 25};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(bubble->modeLabel(i)->text(), texts[i]);
        EXPECT_EQ(bubble->modeLabel(i)->superview(), bubble->background().get());
        // The icon is centred in the upper half: 78 / 4 - 8 = 11.5, and half its 16 points more
        // gives 19.5, the middle of 39.
        expectRect(bubble->modeIcon(i)->frame(), iconX[i], bh / 4 - 8, sw, sh);
        expectRect(bubble->modeLabel(i)->frame(), labelX[i], bh / 4 - 8, bw / 3 - 15 - sw, sh);
    }
    // The label gives up the arrow's width: 190 - 20 - 8 = 162, so it ends at 172 and the arrow
    // starts 5 points later, at 177.
    expectRect(bubble->subLabel->frame(), 10, 39, 190 - 20 - uw, 29);
    EXPECT_EQ(bubble->subLabel->superview(), bubble.get());
    expectRect(bubble->subButton()->frame(), 10 + 170 - uw + 5, 39 + 7, uw, uh);
    expectRect(bubble->singleProductButton->frame(), 0, 39, bw, bh / 2);
    // A 10 KB address stays one line in the label's frame, cut at its end.
    bubble->subLabel->setText(std::string(10 * 1024 / 3, 'x'));
    EXPECT_EQ(bubble->subLabel->numberOfLines(), 1);
    // The height offered is practically unlimited, so a label that wrapped would ask for more than
    // 29.
    EXPECT_LE(bubble->subLabel->sizeThatFits({bubble->subLabel->frame().size.width, 1e9}).height, 29);
}

TEST_F(CustMapViewTest, ItsLinesTextsAndPicturesEachWearTheirLook) {
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    auto bubble = ui::makeView<CustMapView>(cg::makeRect(0, 0, 190, 78));
    EXPECT_TRUE(bubble->backgroundColor()->isEqual(*ui::Color::clearColor()));
    EXPECT_EQ(bubble->background()->image(), ui::Image::imageNamed("custMapView.png"));
    // The mode labels small, the address larger and left-aligned; all white on clear.
    struct Case {
        // Plain pointers are enough here, as the bubble outlives the table and keeps its labels.
        ui::Label* label;
        double size;
    } cases[] = {{bubble->modeLabel(0).get(), 13},
                 {bubble->modeLabel(1).get(), 13},
                 {bubble->modeLabel(2).get(), 13},
                 {bubble->subLabel.get(), 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label->text());
        EXPECT_TRUE(c.label->textColor()->isEqual(*ui::Color::whiteColor()));
        EXPECT_TRUE(c.label->backgroundColor()->isEqual(*ui::Color::clearColor()));
        EXPECT_EQ(c.label->font()->fontName(), ui::Font::systemFontOfSize(c.size)->fontName());
        EXPECT_EQ(c.label->font()->pointSize(), c.size);
    }
    EXPECT_EQ(bubble->subLabel->textAlignment(), ui::TextAlignment::Left);
    // The lines between the modes and above the address, first on the background.
    auto size = [](const char* name) { return ui::Image::imageNamed(name)->size(); };
    const double bw = size("custMapView.png").width / 2, bh = size("custMapView.png").height / 2;
    const auto& drawn = bubble->background()->subviews();
    // Stops the test before the loop indexes three subviews; more may follow, since icons, labels
    // and buttons share this parent.
    ASSERT_GE(drawn.size(), 3u);
    // For a 190 x 78 background the horizontal line lies at y = 39 over the full width, and the
    // upright ones at x = 63.33 and 126.67, 39 high. Each line's thickness comes from its own
    // picture.
    const struct {
        const char* picture;
        cg::Rect frame;
    } lines[] = {{"line_01.png", cg::makeRect(0, bh / 2, bw, size("line_01.png").height / 2)},
                 {"line_02.png", cg::makeRect(bw / 3, 0, size("line_02.png").width / 2, bh / 2)},
                 {"line_02.png", cg::makeRect(2 * bw / 3, 0, size("line_02.png").width / 2, bh / 2)}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto line = ns::asRef<ui::ImageView>(drawn[i]);
        // The cast gives null for a subview of another type, so this must hold before the line is
        // used.
        ASSERT_TRUE(line);
        EXPECT_EQ(line->image(), ui::Image::imageNamed(lines[i].picture));
        expectRect(line->frame(), lines[i].frame.origin.x, lines[i].frame.origin.y, lines[i].frame.size.width,
                   lines[i].frame.size.height);
    }
    // Each mode's own icon, all at the self-drive icon's size.
    const char* icons[] = {"selfButton.png", "transitButton.png", "hoofButton.png"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bubble->modeIcon(i)->image(), ui::Image::imageNamed(icons[i]));
    // The address's button shows its picture and, like the product button, does nothing.
    EXPECT_EQ(bubble->subButton()->imageForState(ui::ControlStateNormal), ui::Image::imageNamed("subLabel.png"));
    EXPECT_EQ(bubble->subButton()->superview(), bubble->background().get());
    EXPECT_EQ(bubble->singleProductButton->superview(), bubble->background().get());
    EXPECT_EQ(bubble->singleProductButton->buttonType(), ui::ButtonType::Custom);
    // An empty event mask means that no action is registered for any event.
    for (auto* b : {bubble->subButton().get(), bubble->singleProductButton.get()}) EXPECT_EQ(b->allControlEvents(), 0u);
}

TEST_F(CustMapViewTest, MissingPicturesCountAsZeroSizes) {
    const std::string empty = ns::homeDirectory() + "/no-pictures";
    std::filesystem::create_directories(empty);
    // Switched before the bubble is made, so that its layout already meets the missing pictures.
    ui::Image::setResourceFolderForTesting(empty);
    auto bubble = ui::makeView<CustMapView>(cg::makeRect(0, 0, 190, 78));
    expectRect(bubble->background()->frame(), 0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bubble->modeIcon(i)->frame().size, (cg::Size{0, 0}));
    // The usual formula with a background height of zero: 0 / 4 - 8 = -8.
    expectRect(bubble->modeIcon(0)->frame(), 5, -8, 0, 0);
    expectRect(bubble->subLabel->frame(), 10, 39, 170, 29);
    // Without the arrow's width, x is 10 + 170 - 0 + 5 = 185.
    expectRect(bubble->subButton()->frame(), 185, 46, 0, 0);
    // The mode buttons take no size from a picture and keep their full thirds.
    expectRect(bubble->selfButton->frame(), 0, 0, 190.0 / 3, 39);
}

}  // namespace
