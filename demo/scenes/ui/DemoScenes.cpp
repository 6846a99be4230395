/*
 * Builds one page of basic controls: a button that counts its taps, a button that switches a box
 * between two colours, and a text field whose content a label repeats. The buttons' state lives in
 * shared values captured by their handlers, since the builder's locals are gone by the time of a
 * tap. Handlers reach the views they change through weak references, so they do not keep them
 * alive.
 */
#include "demo/scenes/ui/DemoScenes.h"

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace scenes {

namespace {

ns::Ref<ui::Button> roundedButton(const std::string& title, const cg::Rect& frame) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    b->setFrame(frame);
    b->setTitle(title, ui::ControlStateNormal);
    b->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(17));
    return b;
}

void buildControls(ui::Window& window) {
    const double w = window.bounds().size.width;
    window.setBackgroundColor(ui::Color::colorWithWhite(0.96, 1));

    auto header = ui::makeView<ui::View>(cg::makeRect(0, 0, w, 64));
    header->setBackgroundColor(ui::Color::colorWithRed(0.16, 0.42, 0.75, 1));
    window.addSubview(header);
    // The title takes the lower 44 of the header's 64 points and leaves the top 20 free.
    auto title = ui::makeView<ui::Label>(cg::makeRect(0, 20, w, 44));
    title->setText("控件");
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setTextColor(ui::Color::whiteColor());
    title->setFont(ui::Font::boldSystemFontOfSize(18));
    header->addSubview(title);

    auto count = ui::makeView<ui::Label>(cg::makeRect(20, 90, w - 40, 30));
    count->setText("点了 0 次");
    count->setTextAlignment(ui::TextAlignment::Center);
    window.addSubview(count);
    auto plus = roundedButton("加一", cg::makeRect(20, 130, w - 40, 44));
    auto taps = std::make_shared<int>(0);
    ns::Weak<ui::Label> countLabel = count;
    plus->addTarget(nullptr, ns::Selector("add"), ui::ControlEventTouchUpInside,
                    [taps, countLabel](ui::Control&, ui::Event*) {
                        // Incremented before it is shown, so the first tap reads 1. If the label
                        // is gone the count stays as it was.
                        if (auto label = countLabel.lock()) label->setText("点了 " + std::to_string(++*taps) + " 次");
                    });
    window.addSubview(plus);

    auto box = ui::makeView<ui::View>(cg::makeRect(20, 200, 80, 80));
    box->setBackgroundColor(ui::Color::colorWithRed(0.20, 0.50, 0.85, 1));
    window.addSubview(box);
    // Centred on the box: the box spans 200 to 280 and the button 218 to 262, both with their
    // middle at 240. The width leaves 120 on the left and 20 on the right.
    auto swap = roundedButton("换色", cg::makeRect(120, 218, w - 140, 44));
    auto orange = std::make_shared<bool>(false);
    ns::Weak<ui::View> boxView = box;
    swap->addTarget(nullptr, ns::Selector("swap"), ui::ControlEventTouchUpInside,
                    [orange, boxView](ui::Control&, ui::Event*) {
                        auto v = boxView.lock();
                        // Returns before the flag is flipped, so the flag and the box's colour
                        // change together.
                        if (!v) return;
                        *orange = !*orange;
                        // The second colour is the one the box starts with, matching the flag's
                        // initial false; change it in both places.
                        v->setBackgroundColor(*orange ? ui::Color::colorWithRed(0.95, 0.55, 0.15, 1)
                                                      : ui::Color::colorWithRed(0.20, 0.50, 0.85, 1));
                    });
    window.addSubview(swap);

    auto note = ui::makeView<ui::Label>(cg::makeRect(20, 300, w - 40, 60));
    note->setText("轻点按钮，方框和计数会变化。");
    note->setNumberOfLines(0);
    note->setTextColor(ui::Color::darkGrayColor());
    note->setFont(ui::Font::systemFontOfSize(14));
    window.addSubview(note);

    // A field to type into (tap it first); the label under it echoes the text as typed and on return.
    auto field = ui::makeView<ui::TextField>(cg::makeRect(20, 366, w - 40, 32));
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setPlaceholder("输入城市");
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    window.addSubview(field);
    auto echo = ui::makeView<ui::Label>(cg::makeRect(20, 406, w - 40, 30));
    echo->setTextColor(ui::Color::darkGrayColor());
    echo->setFont(ui::Font::systemFontOfSize(14));
    window.addSubview(echo);
    ns::Weak<ui::Label> echoLabel = echo;
    // Makes a handler for a given prefix. Only the pointer is captured, so the prefix has to
    // outlive the field, as a string literal does.
    auto show = [echoLabel](const char* what) {
        return [echoLabel, what](ui::Control& c, ui::Event*) {
            auto label = echoLabel.lock();
            // The cast holds because these handlers are attached to the text field alone; on
            // another control it would be invalid.
            if (label) label->setText(what + static_cast<ui::TextField&>(c).text());
        };
    };
    // Fires on each edit, while the line after it fires when return ends the editing. Both write
    // to the same label, so the later event's text replaces the earlier one.
    field->addTarget(nullptr, ns::Selector("typed"), ui::ControlEventEditingChanged, show("输入了："));
    field->addTarget(nullptr, ns::Selector("done"), ui::ControlEventEditingDidEndOnExit, show("确认了："));
}

}  // namespace

void registerDemoScenes() {
    ui::SceneRegistry::add("controls",
                           "plain views, labels and buttons that count taps and change colour, a field to type into",
                           buildControls);
    registerNavigationScene();
}

}  // namespace scenes
