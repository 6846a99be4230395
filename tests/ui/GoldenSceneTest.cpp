// A composed screen of views and layers compared with the frozen picture in tests/golden/ui:
// plain views, labels with wrapped Chinese text, rounded clipped layers with borders and shadows,
// shape and gradient layers, a layer rotated about y with perspective, Chinese text drawn by
// drawRect, and an image view in each of several content modes. scripts/regen-golden
// rewrites the picture on purpose (TD_REGEN_GOLDEN=1); every run writes scene.png in the working
// folder for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "tests/ui/Golden.h"

namespace {

class TextView : public ui::View {
  public:
    std::string text;
    void drawRect(const cg::Rect& rect) override {
        ui::Color::darkGrayColor()->set();
        ui::drawInRect(text, cg::rectInset(rect, 6, 4), ui::Font::systemFontOfSize(15), ui::LineBreakMode::WordWrap,
                       ui::TextAlignment::Left);
    }
};

ns::Ref<ui::Window> buildScene() {
    auto window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    window->setBackgroundColor(ui::Color::colorWithWhite(0.94, 1));

    auto header = ui::makeView(cg::makeRect(0, 0, 320, 44));
    header->setBackgroundColor(ui::Color::colorWithRed(0.16, 0.45, 0.80, 1));
    window->addSubview(header);
    auto title = ui::makeView<ui::Label>(cg::makeRect(0, 0, 320, 44));
    title->setText("商贸名录");
    title->setFont(ui::Font::boldSystemFontOfSize(20));
    title->setTextColor(ui::Color::whiteColor());
    title->setShadowColor(ui::Color::colorWithWhite(0, 0.5));
    title->setTextAlignment(ui::TextAlignment::Center);
    header->addSubview(title);

    auto text = ui::makeView<ui::Label>(cg::makeRect(10, 56, 300, 70));
    text->setText("汇集各地供应与求购信息，按行业分类浏览，随时联系商家。长文本在第二行末尾被截断显示省略号。");
    text->setNumberOfLines(2);
    text->setFont(ui::Font::systemFontOfSize(15));
    text->setTextColor(ui::Color::darkGrayColor());
    text->setBackgroundColor(ui::Color::whiteColor());
    text->layer()->setCornerRadius(8);
    text->layer()->setBorderWidth(1);
    text->layer()->setBorderColor(cg::Color::makeGray(0.7, 1));
    window->addSubview(text);

    // A rounded card with a shadow, and a clipped child that pokes out of its corner.
    auto card = ui::makeView(cg::makeRect(20, 145, 130, 110));
    card->setBackgroundColor(ui::Color::colorWithRed(1, 0.85, 0.3, 1));
    card->layer()->setCornerRadius(16);
    card->layer()->setShadowOpacity(0.6);
    card->layer()->setShadowRadius(6);
    card->layer()->setShadowOffset({0, 4});
    window->addSubview(card);
    auto clip = ui::makeView(cg::makeRect(170, 145, 130, 110));
    clip->setBackgroundColor(ui::Color::colorWithRed(0.3, 0.7, 0.4, 1));
    clip->layer()->setCornerRadius(24);
    clip->layer()->setBorderWidth(4);
    clip->layer()->setBorderColor(cg::Color::makeRGB(0.1, 0.3, 0.15, 1));
    clip->setClipsToBounds(true);
    auto poke = ui::makeView(cg::makeRect(-20, -20, 70, 70));
    poke->setBackgroundColor(ui::Color::redColor());
    clip->addSubview(poke);
    window->addSubview(clip);

    // Shape and gradient layers.
    auto shape = ui::ShapeLayer::layer();
    shape->setFrame(cg::makeRect(20, 280, 80, 80));
    auto star = cg::Path::create();
    for (int i = 0; i < 10; ++i) {
        double r = i % 2 ? 16 : 40, a = -M_PI / 2 + i * M_PI / 5;
        if (i == 0)
            star->moveToPoint(40 + r * std::cos(a), 40 + r * std::sin(a));
        else
            star->addLineToPoint(40 + r * std::cos(a), 40 + r * std::sin(a));
    }
    star->closeSubpath();
    shape->setPath(star);
    shape->setFillColor(cg::Color::makeRGB(0.9, 0.3, 0.2, 1));
    shape->setStrokeColor(cg::Color::makeRGB(0.4, 0.1, 0.05, 1));
    shape->setLineWidth(2);
    window->layer()->addSublayer(shape);
    auto gradient = ui::GradientLayer::layer();
    gradient->setFrame(cg::makeRect(120, 280, 80, 80));
    gradient->setColors({cg::Color::makeRGB(0.2, 0.3, 0.9, 1), cg::Color::makeRGB(0.9, 0.9, 1, 1)});
    gradient->setCornerRadius(40);
    window->layer()->addSublayer(gradient);

    // A panel turned about y with perspective, with a child and text of its own.
    auto panel = ui::makeView<TextView>(cg::makeRect(215, 280, 90, 90));
    panel->text = "透视";
    panel->setBackgroundColor(ui::Color::colorWithRed(0.55, 0.35, 0.75, 1));
    auto dot = ui::makeView(cg::makeRect(50, 50, 30, 30));
    dot->setBackgroundColor(ui::Color::whiteColor());
    dot->layer()->setCornerRadius(15);
    panel->addSubview(dot);
    ui::Transform3D t = ui::kTransform3DIdentity;
    t.m34 = -1.0 / 300;
    t = ui::transform3DRotate(t, M_PI / 4, 0, 1, 0);
    panel->layer()->setTransform(t);
    window->addSubview(panel);

    // One picture (wider than tall, four colours) in five content modes.
    ui::graphicsBeginImageContextWithOptions({40, 20}, false, 2);
    auto ctx = ui::graphicsGetCurrentContext();
    ctx->setRGBFillColor(0.9, 0.2, 0.2, 1);
    ctx->fillRect(cg::makeRect(0, 0, 10, 10));
    ctx->setRGBFillColor(0.2, 0.7, 0.3, 1);
    ctx->fillRect(cg::makeRect(10, 0, 30, 10));
    ctx->setRGBFillColor(0.2, 0.3, 0.9, 1);
    ctx->fillRect(cg::makeRect(0, 10, 30, 10));
    ctx->setRGBFillColor(0.95, 0.8, 0.1, 1);
    ctx->fillRect(cg::makeRect(30, 10, 10, 10));
    auto picture = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    ui::ViewContentMode modes[] = {ui::ViewContentMode::ScaleToFill, ui::ViewContentMode::ScaleAspectFit,
                                   ui::ViewContentMode::ScaleAspectFill, ui::ViewContentMode::Center,
                                   ui::ViewContentMode::BottomRight};
    for (int i = 0; i < 5; ++i) {
        auto iv = ui::makeView<ui::ImageView>(cg::makeRect(12 + i * 61, 384, 52, 52));
        iv->setImage(picture);
        iv->setContentMode(modes[i]);
        iv->setClipsToBounds(true);
        iv->setBackgroundColor(ui::Color::whiteColor());
        iv->layer()->setBorderWidth(1);
        iv->layer()->setBorderColor(cg::Color::makeGray(0.5, 1));
        window->addSubview(iv);
    }

    // A translucent strip over everything, and a hidden view that must not show.
    auto strip = ui::makeView(cg::makeRect(0, 426, 320, 40));
    strip->setBackgroundColor(ui::Color::blackColor());
    strip->setAlpha(0.5);
    window->addSubview(strip);
    auto caption = ui::makeView<ui::Label>(cg::makeRect(10, 0, 300, 40));
    caption->setText("半透明条带 · 缩放 适应 填充 居中 右下");
    caption->setTextColor(ui::Color::whiteColor());
    caption->setFont(ui::Font::systemFontOfSize(13));
    strip->addSubview(caption);
    auto hidden = ui::makeView(cg::makeRect(0, 440, 320, 40));
    hidden->setBackgroundColor(ui::Color::magentaColor());
    hidden->setHidden(true);
    window->addSubview(hidden);
    window->makeKeyAndVisible();
    return window;
}

TEST(UiGoldenScene, MatchesTheFrozenPicture) {
    ui::Window::resetForTesting();
    auto window = buildScene();
    auto image = ui::Renderer::renderScreen({320, 480}, 2);
    uitest::expectMatchesGolden(image, "ui/scene.png");
}

}  // namespace
