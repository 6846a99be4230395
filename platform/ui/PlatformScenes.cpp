/*
 * Builds a demo screen of plain views, labels and two buttons, and offers it to the scene registry
 * as "controls". The registry gets buildControls as a function, which fills whatever window it is
 * handed and keeps no reference to it. Each button carries its behaviour as a closure that owns a
 * small piece of shared state and refers weakly to the view it changes, so the screen needs no
 * controller.
 */
#include "platform/ui/PlatformScenes.h"

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

ns::Ref<Button> roundedButton(const std::string& title, const cg::Rect& frame) {
    auto b = Button::buttonWithType(ButtonType::RoundedRect);
    b->setFrame(frame);
    b->setTitle(title, ControlStateNormal);
    b->titleLabel()->setFont(Font::boldSystemFontOfSize(17));
    return b;
}

void buildControls(Window& window) {
    const double w = window.bounds().size.width;
    window.setBackgroundColor(Color::colorWithWhite(0.96, 1));

    auto header = makeView<View>(cg::makeRect(0, 0, w, 64));
    header->setBackgroundColor(Color::colorWithRed(0.16, 0.42, 0.75, 1));
    window.addSubview(header);
    // Placed in the header's coordinates: starting at 20 with a height of 44 it ends at 64, the
    // header's lower edge.
    auto title = makeView<Label>(cg::makeRect(0, 20, w, 44));
    title->setText("控件");
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(Color::whiteColor());
    title->setFont(Font::boldSystemFontOfSize(18));
    header->addSubview(title);

    auto count = makeView<Label>(cg::makeRect(20, 90, w - 40, 30));
    count->setText("点了 0 次");
    count->setTextAlignment(TextAlignment::Center);
    window.addSubview(count);
    auto plus = roundedButton("加一", cg::makeRect(20, 130, w - 40, 44));
    auto taps = std::make_shared<int>(0);
    ns::Weak<Label> countLabel = count;
    plus->addTarget(nullptr, ns::Selector("add"), ControlEventTouchUpInside, [taps, countLabel](Control&, Event*) {
        // The counter goes up only while the label still exists, so the number and the text stay
        // in step.
        if (auto label = countLabel.lock()) label->setText("点了 " + std::to_string(++*taps) + " 次");
    });
    window.addSubview(plus);

    auto box = makeView<View>(cg::makeRect(20, 200, 80, 80));
    box->setBackgroundColor(Color::colorWithRed(0.20, 0.50, 0.85, 1));
    window.addSubview(box);
    // Lined up with the box: 218 + 44 / 2 and 200 + 80 / 2 both give 240. The width leaves 20
    // points free on the right.
    auto swap = roundedButton("换色", cg::makeRect(120, 218, w - 140, 44));
    // False stands for the blue given to the box above, so the first tap turns it orange; the two
    // starting values must agree.
    auto orange = std::make_shared<bool>(false);
    ns::Weak<View> boxView = box;
    swap->addTarget(nullptr, ns::Selector("swap"), ControlEventTouchUpInside, [orange, boxView](Control&, Event*) {
        auto v = boxView.lock();
        if (!v) return;
        *orange = !*orange;
        v->setBackgroundColor(*orange ? Color::colorWithRed(0.95, 0.55, 0.15, 1)
                                      : Color::colorWithRed(0.20, 0.50, 0.85, 1));
    });
    window.addSubview(swap);

    auto note = makeView<Label>(cg::makeRect(20, 300, w - 40, 60));
    note->setText("轻点按钮，方框和计数会变化。");
    note->setNumberOfLines(0);
    note->setTextColor(Color::darkGrayColor());
    note->setFont(Font::systemFontOfSize(14));
    window.addSubview(note);
}

}  // namespace

void registerPlatformScenes() {
    SceneRegistry::add("controls", "plain views, labels and buttons that count taps and change colour", buildControls);
    registerNavigationScene();
}

}  // namespace ui
