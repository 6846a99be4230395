/*
 * Registers touch handlers on the button itself and answers them by painting one of three stored
 * colours on the layer. Storing and painting are separate steps: a colour shows when a touch, an
 * enabled change or the state-taking setter paints it.
 */
#include "widgets/controls/ZUButton.h"

#include "platform/cg/Log.h"

void ZUButton::initWithFrame(const cg::Rect& frame) {
    Button::initWithFrame(frame);
    setupStateChangeHandlers();
}

void ZUButton::awakeFromNib() { setupStateChangeHandlers(); }

void ZUButton::setupStateChangeHandlers() {
    // The button is its own target, so the sender is this object and the cast to ZUButton holds.
    addTarget(self(), ns::Selector("buttonUp:event:"), kButtonUpEvents,
              [](ui::Control& sender, ui::Event* event) { static_cast<ZUButton&>(sender).buttonUp(event); });
    addTarget(self(), ns::Selector("buttonDown:event:"), kButtonDownEvents,
              [](ui::Control& sender, ui::Event* event) { static_cast<ZUButton&>(sender).buttonDown(event); });
}

void ZUButton::buttonDown(ui::Event*) { paint(highlightedBackgroundColor_); }

void ZUButton::buttonUp(ui::Event*) { paint(normalBackgroundColor_); }

void ZUButton::setBackgroundColor(const ns::Ref<ui::Color>& colour, unsigned state) {
    switch (state) {
        case ui::ControlStateNormal:
            normalBackgroundColor_ = colour;
            // Painted only if enabled, so a disabled button keeps its disabled colour until
            // setEnabled switches it.
            if (isEnabled()) paint(colour);
            break;
        case ui::ControlStateHighlighted:
            highlightedBackgroundColor_ = colour;
            break;
        case ui::ControlStateDisabled:
            disabledBackgroundColor_ = colour;
            if (!isEnabled()) paint(colour);
            break;
        default:
            cg::logLine("button: no background colour for control state " + std::to_string(state));
            break;
    }
}

void ZUButton::setEnabled(bool enabled) {
    Button::setEnabled(enabled);
    // Enabling paints the normal colour even if a finger is still down.
    paint(enabled ? normalBackgroundColor_ : disabledBackgroundColor_);
}

void ZUButton::paint(const ns::Ref<ui::Color>& colour) {
    layer()->setBackgroundColor(colour ? colour->CGColor() : nullptr);
}
