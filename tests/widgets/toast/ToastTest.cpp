// The toast queue: order, duplicates, holds, what holds the queue (an alert view, no key window), the
// free area above the keyboard, rotation, the box's size and drawing.
#include <array>
#include <cmath>

#include "../WidgetFixture.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Value.h"
#include "platform/ui/graphics/ImageContext.h"
#include "widgets/toast/ZTAlertCenter.h"
#include "widgets/toast/ZTCategory.h"

namespace {

class ToastTest : public widgettest::WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ZTAlertCenter::resetForTesting();
        center = ZTAlertCenter::defaultCenter();
    }
    void TearDown() override {
        center.reset();
        ZTAlertCenter::resetForTesting();
        WidgetTest::TearDown();
    }
    /// The text on screen, or "" when the box is not in a window.
    std::string onScreen() const {
        auto& box = center->alertView();
        return box->window() ? box->text() : "";
    }
    static ns::Ref<ui::Image> picture(double w, double h) {
        ui::graphicsBeginImageContextWithOptions({w, h}, false, 1);
        auto image = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        return image;
    }
    void postKeyboard(const ns::Id& endFrame) {
        auto info = ns::MutableDictionary::dictionary();
        if (endFrame) info->setObject(endFrame, ui::kKeyboardFrameEndUserInfoKey);
        ns::NotificationCenter::defaultCenter()->postNotification(ui::kKeyboardWillShowNotification, nullptr, info);
    }

    ns::Ref<ZTAlertCenter> center;
};

TEST_F(ToastTest, HoldGrowsWithPiecesSplitAtWhiteSpaceButNotLineBreaks) {
    struct Case {
        const char* text;
        double hold;
    } cases[] = {
        {"网络连接失败", 1.0},
        {"one two three four five six seven eight nine ten", 3.0},
        {"a b c d", 1.2},
        {"a  b", 1.0},  // three pieces, one empty: 0.9 s, raised to 1
        {"a\tb\tc\td\te", 1.5},
        {"a\nb\nc\nd\ne", 1.0},  // line breaks do not split
        {"", 1.0},
        {"    ", 1.5},
        {"a\u3000b\u3000c\u3000d", 1.2},  // ideographic spaces, as Chinese text indents
        {"a\u00a0b\u2002c\u202fd", 1.2},  // no-break, en and narrow no-break spaces
        {"a\u2028b\u2029c d", 1.0},       // line and paragraph separators break lines, not words
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ZTAlertCenter::holdForText(c.text), c.hold) << c.text;
}

TEST_F(ToastTest, ToastsShowOneAtATimeInOrderWithTheirOwnHolds) {
    center->postAlertWithMessage("first");
    center->postAlertWithMessage("second third fourth fifth");  // four pieces: 1.2 s
    center->postAlertWithMessage("last");
    EXPECT_EQ(onScreen(), "first");
    EXPECT_TRUE(center->isActive());
    // Fade-in 0.15 s, hold 1 s, fade-out 1 s.
    advance(0.1);
    EXPECT_GT(center->alertView()->layer()->presentationLayer().transform().m11, 1.0);  // grows in from 2x
    advance(2.0);
    EXPECT_EQ(onScreen(), "first");
    advance(0.1);
    EXPECT_EQ(onScreen(), "second third fourth fifth");
    advance(2.3);
    EXPECT_EQ(onScreen(), "second third fourth fifth");
    advance(0.1);
    EXPECT_EQ(onScreen(), "last");
    advance(2.2);
    EXPECT_EQ(onScreen(), "");
    EXPECT_FALSE(center->isActive());
    EXPECT_TRUE(center->alerts().empty());
}

TEST_F(ToastTest, DuplicatesOfAQueuedOrShownToastAreDropped) {
    auto image = picture(20, 10);
    center->postAlertWithMessage("same");
    center->postAlertWithMessage("same");  // the one on screen
    center->postAlertWithMessage("other");
    center->postAlertWithMessage("other");
    center->postAlertWithMessage("same", image);  // a picture makes it another toast
    center->postAlertWithMessage("same", image);
    ASSERT_EQ(center->alerts().size(), 3u);
    EXPECT_EQ(center->alerts()[1].text, "other");
    EXPECT_EQ(center->alerts()[2].image, image);
    advance(2.2);
    center->postAlertWithMessage("same");  // gone from the queue: shown again later
    EXPECT_EQ(center->alerts().size(), 3u);
}

TEST_F(ToastTest, AnAlertViewOrNoKeyWindowHoldsTheQueueUntilTheNextPost) {
    auto alert = ui::AlertView::alertWithTitle("Title", "Message", nullptr, "OK");
    alert->show();
    center->postAlertWithMessage("waits");
    EXPECT_EQ(onScreen(), "");
    EXPECT_FALSE(center->isActive());
    alert->dismissWithClickedButtonIndex(0, false);
    advance(0.5);
    EXPECT_EQ(onScreen(), "");  // nothing retries by itself
    center->postAlertWithMessage("later");
    EXPECT_EQ(onScreen(), "waits");

    // Without a key window the post waits too, and shows once a window is there.
    ZTAlertCenter::resetForTesting();
    ui::Window::resetForTesting();
    center = ZTAlertCenter::defaultCenter();
    center->postAlertWithMessage("no window");
    EXPECT_FALSE(center->isActive());
    auto second = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    second->makeKeyAndVisible();
    center->postAlertWithMessage("window");
    EXPECT_EQ(onScreen(), "no window");
    EXPECT_EQ(center->alertView()->superview(), second.get());
}

TEST_F(ToastTest, FreeAreaAboveTheKeyboard) {
    const cg::Rect w = cg::makeRect(0, 0, 320, 480);
    struct Case {
        cg::Rect keyboard, free;
    } cases[] = {
        {cg::makeRect(0, 264, 320, 216), cg::makeRect(0, 0, 320, 264)},  // portrait, from below
        {cg::makeRect(200, 0, 120, 480), cg::makeRect(0, 0, 200, 480)},  // on the right
        {cg::makeRect(0, 0, 320, 216), cg::makeRect(0, 216, 320, 264)},  // at the top: below it
        {cg::makeRect(0, 0, 162, 480), cg::makeRect(162, 0, 158, 480)},  // on the left: right of it
        {cg::makeRect(0, 0, 320, 480), cg::makeRect(0, 0, 320, 480)},    // same size as the window
        {cg::makeRect(0, 0, 0, 0), cg::makeRect(0, 480, 320, 0)},        // nothing free
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZTAlertCenter::freeAreaForKeyboard(c.keyboard, w), c.free) << cg::stringFromRect(c.keyboard);
}

TEST_F(ToastTest, KeyboardMovesTheToastAndHidingRestoresTheWindowArea) {
    postKeyboard(ui::Value::valueWithRect(cg::makeRect(0, 264, 320, 216)));
    center->postAlertWithMessage("above");
    EXPECT_EQ(center->alertFrame(), cg::makeRect(0, 0, 320, 264));
    EXPECT_NEAR(center->alertView()->center().y, 132, 1);
    // Without a frame, or with a frame that is no rectangle: nothing changes.
    postKeyboard(nullptr);
    postKeyboard(ns::Number::numberWithInt(3));
    EXPECT_EQ(center->alertFrame(), cg::makeRect(0, 0, 320, 264));
    // An empty free area centres in the window.
    postKeyboard(ui::Value::valueWithRect(cg::makeRect(0, 0, 0, 0)));
    advance(0.3);
    EXPECT_NEAR(center->alertView()->center().y, 240, 1);

    ns::NotificationCenter::defaultCenter()->postNotification(ui::kKeyboardDidHideNotification);
    EXPECT_EQ(center->alertFrame(), window->bounds());
    advance(2.2);
    center->postAlertWithMessage("whole window");
    EXPECT_NEAR(center->alertView()->center().y, 240, 1);
    EXPECT_NEAR(center->alertView()->center().x, 160, 1);
}

TEST_F(ToastTest, AKeyboardUpBeforeTheFirstToastIsTakenIntoAccount) {
    ZTAlertCenter::resetForTesting();
    center.reset();
    auto field = ui::makeView<ui::TextField>(cg::makeRect(10, 100, 200, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(ui::Keyboard::isVisible());
    center = ZTAlertCenter::defaultCenter();
    center->postAlertWithMessage("first ever");
    EXPECT_EQ(center->alertFrame(), cg::makeRect(0, 0, 320, 264));
    EXPECT_NEAR(center->alertView()->center().y, 132, 1);
}

TEST_F(ToastTest, RotationFollowsTheOrientationInTheNotification) {
    struct Case {
        ns::Id orientation;
        double b;  // sin of the turn
        double a;  // cos
    } cases[] = {
        {ns::Number::numberWithInt(4), -1, 0}, {ns::Number::numberWithInt(3), 1, 0},
        {ns::Number::numberWithInt(2), 0, -1}, {ns::Number::numberWithInt(1), 0, 1},
        {ns::Number::numberWithInt(9), 0, 1},  {nullptr, 0, 1},
    };
    center->postAlertWithMessage("turns");
    advance(0.2);
    for (const auto& c : cases) {
        auto info = ns::MutableDictionary::dictionary();
        if (c.orientation) info->setObject(c.orientation, ui::kApplicationStatusBarOrientationUserInfoKey);
        ns::NotificationCenter::defaultCenter()->postNotification(
            ui::kApplicationWillChangeStatusBarOrientationNotification, nullptr, info);
        auto t = center->alertView()->transform();
        EXPECT_NEAR(t.b, c.b, 1e-9);
        EXPECT_NEAR(t.a, c.a, 1e-9);
        cg::Rect f = center->alertView()->frame();
        EXPECT_DOUBLE_EQ(f.origin.x, std::trunc(f.origin.x));
    }
}

TEST_F(ToastTest, BoxIsMeasuredOncePerToastAndFitsItsTextAndPicture) {
    std::string longText;
    for (int i = 0; i < 120; ++i) longText += "word ";
    center->postAlertWithMessage(longText);
    auto& box = *center->alertView();
    EXPECT_EQ(box.measureCount(), 1);
    EXPECT_LE(box.bounds().size.width, ZTAlertView::kMaxTextWidth + 40);
    EXPECT_LE(box.bounds().size.height, ZTAlertView::kMaxTextHeight + 30);
    EXPECT_GT(box.bounds().size.height, 150);  // wrapped to many lines, cut at 200
    advance(ZTAlertCenter::holdForText(longText) + 1.2);
    EXPECT_EQ(box.measureCount(), 1);
    EXPECT_FALSE(center->isActive());

    auto image = picture(30, 24);
    center->postAlertWithMessage("with picture", image);
    center->postAlertWithMessage("without");
    double withPicture = box.bounds().size.height;
    EXPECT_EQ(box.messageRect().origin.y, 15 + 24 + 7);
    advance(2.2);
    EXPECT_EQ(onScreen(), "without");
    EXPECT_FALSE(box.image());  // the picture went with its toast
    EXPECT_NEAR(withPicture - box.bounds().size.height, 31, 1e-9);
}

// The gradient takes the last colour's space: ending in grey, a red start is drawn as its grey.
TEST_F(ToastTest, GradientIsDrawnInTheLastColoursSpace) {
    struct Case {
        const char* name;
        std::vector<ns::Ref<ui::Color>> colors;
        std::array<int, 3> top, bottom;
    } cases[] = {
        {"grey last", {ui::Color::redColor(), ui::Color::colorWithWhite(1, 1)}, {76, 76, 76}, {255, 255, 255}},
        {"rgb last", {ui::Color::colorWithWhite(1, 1), ui::Color::blueColor()}, {255, 255, 255}, {0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::graphicsBeginImageContextWithOptions({10, 40}, true, 1);
        ZTCategory::drawGradientInRect(cg::makeRect(0, 0, 10, 40), c.colors);
        auto image = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        ASSERT_TRUE(image);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(image->cgImage()->pixel(5, 0)[i], c.top[i], 4) << i;
            EXPECT_NEAR(image->cgImage()->pixel(5, 39)[i], c.bottom[i], 4) << i;
        }
    }
}

// The two-stop gradient runs over the middle half of the rectangle and is extended beyond it.
TEST_F(ToastTest, TheTwoStopGradientSpansTheMiddleHalf) {
    ui::graphicsBeginImageContextWithOptions({10, 40}, true, 1);
    ZTCategory::drawLinearGradientInRect(cg::makeRect(0, 0, 10, 40), {1, 0, 0, 1, 0, 0, 1, 1});
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    ASSERT_TRUE(image);
    struct Row {
        int y;
        std::array<int, 3> rgb;
    } rows[] = {{0, {255, 0, 0}}, {9, {255, 0, 0}}, {20, {128, 0, 128}}, {31, {0, 0, 255}}, {39, {0, 0, 255}}};
    for (const auto& r : rows)
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(image->cgImage()->pixel(5, r.y)[i], r.rgb[i], 8) << r.y;
}

// A line runs from the rectangle's origin to its far corner, in the colour and width given.
TEST_F(ToastTest, LinesRunFromTheOriginToTheFarCorner) {
    enum class Form { WidthAndCap, Components, OneByOne };
    struct Case {
        Form form;
        bool wideReached;  // a point 2 points off the diagonal is painted
    } cases[] = {{Form::WidthAndCap, true}, {Form::Components, false}, {Form::OneByOne, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.form));
        ui::graphicsBeginImageContextWithOptions({20, 20}, false, 1);
        const cg::Rect square = cg::makeRect(0, 0, 20, 20);
        if (c.form == Form::WidthAndCap) ZTCategory::drawLineInRect(square, {1, 0, 0, 1}, 6, cg::LineCap::Round);
        if (c.form == Form::Components) ZTCategory::drawLineInRect(square, {1, 0, 0, 1});
        if (c.form == Form::OneByOne) ZTCategory::drawLineInRect(square, 1, 0, 0, 1);
        auto image = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        ASSERT_TRUE(image);
        auto* bits = image->cgImage().get();
        EXPECT_GT(bits->pixel(10, 10)[3], 128);  // on the diagonal
        EXPECT_GT(bits->pixel(10, 10)[0], 128);
        EXPECT_EQ(bits->pixel(10, 10)[2], 0);
        EXPECT_EQ(bits->pixel(15, 5)[3], 0);  // far off it
        EXPECT_EQ(bits->pixel(12, 9)[3] > 0, c.wideReached);
    }
}

TEST_F(ToastTest, RoundRectangleFillsInsideItsCorners) {
    ui::graphicsBeginImageContextWithOptions({40, 40}, false, 1);
    auto ctx = ui::graphicsGetCurrentContext();
    ctx->setRGBFillColor(0, 0, 0, 1);
    ZTCategory::drawRoundRectangleInRect(cg::makeRect(0, 0, 40, 40), 10);
    auto* px = static_cast<const uint8_t*>(ctx->data());
    auto alphaAt = [&](int x, int y) { return px[y * ctx->bytesPerRow() + x * 4 + 3]; };
    EXPECT_EQ(alphaAt(0, 0), 0);
    EXPECT_EQ(alphaAt(39, 39), 0);
    EXPECT_EQ(alphaAt(20, 20), 255);
    EXPECT_EQ(alphaAt(20, 0), 255);
    EXPECT_EQ(alphaAt(0, 20), 255);
    ui::graphicsEndImageContext();
}

}  // namespace
