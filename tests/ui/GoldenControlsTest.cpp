// Buttons in each state (custom with per-state backgrounds, titles and images; rounded-rect in the
// tint), labels with wrapped and truncated Chinese text, and a spinner, compared with the frozen
// picture tests/golden/ui/controls.png. scripts/regen-golden rewrites it on purpose
// (TD_REGEN_GOLDEN=1); every run writes controls.png in the working folder for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Renderer.h"
#include "tests/ui/Golden.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

using namespace ui;

// A flat plate with a darker frame, stretched by its caps.
ns::Ref<Image> plate(double r, double g, double b) {
    graphicsBeginImageContextWithOptions({12, 12}, false, 2);
    auto ctx = graphicsGetCurrentContext();
    ctx->setRGBFillColor(r * 0.7, g * 0.7, b * 0.7, 1);
    ctx->fillRect(cg::makeRect(0, 0, 12, 12));
    ctx->setRGBFillColor(r, g, b, 1);
    ctx->fillRect(cg::makeRect(1, 1, 10, 10));
    auto image = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    return image->stretchableImage(5, 5);
}

ns::Ref<Image> dot(double r, double g, double b) {
    graphicsBeginImageContextWithOptions({16, 16}, false, 2);
    auto ctx = graphicsGetCurrentContext();
    ctx->setRGBFillColor(r, g, b, 1);
    ctx->fillEllipseInRect(cg::makeRect(1, 1, 14, 14));
    auto image = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    return image;
}

ns::Ref<Window> buildScene() {
    auto window = makeView<Window>(cg::makeRect(0, 0, 320, 300));
    window->setBackgroundColor(Color::colorWithWhite(0.96, 1));

    // Custom buttons: normal, highlighted, disabled, selected.
    struct Look {
        const char* name;
        unsigned state;
    } looks[] = {{"正常", ControlStateNormal},
                 {"按下", ControlStateHighlighted},
                 {"停用", ControlStateDisabled},
                 {"选中", ControlStateSelected}};
    double x = 8;
    for (auto& look : looks) {
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setFrame(cg::makeRect(x, 10, 72, 40));
        b->setBackgroundImage(plate(0.20, 0.50, 0.85), ControlStateNormal);
        b->setBackgroundImage(plate(0.10, 0.30, 0.60), ControlStateHighlighted);
        b->setBackgroundImage(plate(0.75, 0.75, 0.75), ControlStateDisabled);
        b->setBackgroundImage(plate(0.90, 0.45, 0.15), ControlStateSelected);
        b->setImage(dot(1, 1, 1), ControlStateNormal);
        b->setImage(dot(1, 0.9, 0.2), ControlStateSelected);
        b->setTitle(look.name, ControlStateNormal);
        b->setTitleColor(Color::colorWithWhite(0.9, 1), ControlStateDisabled);
        b->setTitleEdgeInsets({0, 4, 0, 0});
        b->setHighlighted(look.state & ControlStateHighlighted);
        b->setEnabled(!(look.state & ControlStateDisabled));
        b->setSelected(look.state & ControlStateSelected);
        window->addSubview(b);
        x += 78;
    }
    // Rounded-rect buttons in the tint: normal, highlighted, disabled.
    const char* names[] = {"分享", "收藏", "拨号"};
    for (int i = 0; i < 3; ++i) {
        auto b = Button::buttonWithType(ButtonType::RoundedRect);
        b->setFrame(cg::makeRect(8 + i * 104, 60, 96, 36));
        b->setTitle(names[i], ControlStateNormal);
        b->titleLabel()->setFont(Font::boldSystemFontOfSize(17));
        b->setBackgroundColor(Color::whiteColor());
        b->setHighlighted(i == 1);
        b->setEnabled(i != 2);
        window->addSubview(b);
    }
    // Labels: wrapped without a limit, cut after two lines, centred.
    struct Text {
        cg::Rect frame;
        const char* text;
        long lines;
        TextAlignment alignment;
    } texts[] = {
        {cg::makeRect(8, 106, 200, 88), "本公司长期供应各类五金配件，质量可靠，价格合理，欢迎来电咨询洽谈合作。", 0,
         TextAlignment::Left},
        {cg::makeRect(8, 200, 200, 44), "求购：优质不锈钢板材一批，规格齐全者优先，长期合作，量大从优，请速联系。", 2,
         TextAlignment::Left},
        {cg::makeRect(8, 250, 304, 40), "居中的标题文字", 1, TextAlignment::Center},
    };
    for (auto& t : texts) {
        auto label = makeView<Label>(t.frame);
        label->setText(t.text);
        label->setNumberOfLines(t.lines);
        label->setLineBreakMode(t.lines == 0 ? LineBreakMode::WordWrap : LineBreakMode::TailTruncation);
        label->setTextAlignment(t.alignment);
        label->setFont(Font::systemFontOfSize(15));
        label->setBackgroundColor(Color::whiteColor());
        window->addSubview(label);
    }
    // A large spinner in grey, at its first step.
    auto spinner = ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setColor(Color::darkGrayColor());
    spinner->setCenter({265, 150});
    spinner->setHidesWhenStopped(false);
    window->addSubview(spinner);
    window->setHidden(false);
    return window;
}

TEST(UiGoldenScene, ControlsMatchTheFrozenPicture) {
    auto window = buildScene();
    auto image = Renderer::renderView(*window, 2);
    uitest::expectMatchesGolden(image, "ui/controls.png");
}

}  // namespace
