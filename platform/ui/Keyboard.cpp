/*
 * Decides when the keyboard counts as shown and passes keys to the first responder. The shared
 * state is a visible flag and a count of responder changes under way. update compares the flag
 * with whether the first responder is a TextInput and posts notifications only when they differ.
 * Code that moves the first responder brackets the move with beginResponderChange and
 * endResponderChange, and the last end runs the comparison. The key functions look up the input on
 * each call and don't consult the flag.
 */
#include "platform/ui/Keyboard.h"

#include "platform/ns/Dictionary.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Value.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Screen.h"

namespace ui {

namespace {

struct State {
    bool visible = false;
    int changing = 0;  // nesting of first-responder changes under way
};

State& state() {
    static State s;
    return s;
}

bool landscape() {
    auto o = Application::sharedApplication()->statusBarOrientation();
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

// The screen in the interface's orientation (width and height swapped in landscape).
cg::Size interfaceSize() {
    auto b = Screen::mainScreen()->bounds();
    // A 320 x 480 screen gives 480 x 320 in landscape, so the keyboard's frame there is (0, 158,
    // 480, 162).
    return landscape() ? cg::Size{b.size.height, b.size.width} : cg::Size{b.size.width, b.size.height};
}

// The shown frame pushed down until its top meets the bottom edge: on a 320 x 480 portrait screen,
// y goes from 264 to 480.
cg::Rect offScreenFrame() {
    auto on = Keyboard::frame();
    return cg::makeRect(on.origin.x, interfaceSize().height, on.size.width, on.size.height);
}

void post(const char* name, const cg::Rect& begin, const cg::Rect& end) {
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(Value::valueWithRect(begin), ns::str(kKeyboardFrameBeginUserInfoKey));
    info->setObject(Value::valueWithRect(end), ns::str(kKeyboardFrameEndUserInfoKey));
    info->setObject(ns::Number::numberWithDouble(Keyboard::kAnimationDuration),
                    ns::str(kKeyboardAnimationDurationUserInfoKey));
    info->setObject(ns::Number::numberWithLong(Keyboard::kAnimationCurve), ns::str(kKeyboardAnimationCurveUserInfoKey));
    ns::NotificationCenter::defaultCenter()->postNotification(name, nullptr, info);
}

// Keys are typed as whole characters; broken bytes become replacement characters.
std::string wellFormed(const std::string& text) { return ns::fromUTF16(ns::toUTF16(text)); }

}  // namespace

// Null both when there is no first responder and when the one there is doesn't implement
// TextInput, such as a plain view.
TextInput* currentTextInput() { return dynamic_cast<TextInput*>(Responder::currentFirstResponder()); }

bool Keyboard::isVisible() { return state().visible; }

cg::Rect Keyboard::frame() {
    auto size = interfaceSize();
    double h = landscape() ? kLandscapeHeight : kPortraitHeight;
    return cg::makeRect(0, size.height - h, size.width, h);
}

bool Keyboard::typeText(const std::string& text) {
    auto* input = currentTextInput();
    if (!input) return false;
    // Empty text still returns true when an input is there, but insertText isn't called.
    if (!text.empty()) input->insertText(wellFormed(text));
    return true;
}

bool Keyboard::deleteBackward() {
    auto* input = currentTextInput();
    if (!input) return false;
    input->deleteBackward();
    return true;
}

bool Keyboard::deleteForward() {
    auto* input = currentTextInput();
    if (!input) return false;
    input->deleteForward();
    return true;
}

bool Keyboard::moveCaret(CaretMove move) {
    auto* input = currentTextInput();
    if (!input) return false;
    input->moveCaret(move);
    return true;
}

bool Keyboard::pressReturn() {
    auto* input = currentTextInput();
    if (!input) return false;
    input->insertText("\n");
    return true;
}

void Keyboard::beginResponderChange() { ++state().changing; }

// Moving from one field to another inside a begin/end pair leaves a text input in place at the
// end, so nothing is posted. An inner end leaves the count above zero and update returns early.
// Every begin needs its end, or the keyboard stays frozen as it is; a surplus end stops at zero.
void Keyboard::endResponderChange() {
    if (state().changing > 0) --state().changing;
    update();
}

void Keyboard::update() {
    auto& s = state();
    if (s.changing > 0) return;
    bool wanted = currentTextInput() != nullptr;
    if (wanted == s.visible) return;
    s.visible = wanted;
    // Observers may move first responders while told; the state is settled before they run.
    if (wanted) {
        post(kKeyboardWillShowNotification, offScreenFrame(), frame());
        // Posted straight after the "will" notification, without waiting out the animation
        // duration, which is only reported in the user info.
        post(kKeyboardDidShowNotification, offScreenFrame(), frame());
    } else {
        post(kKeyboardWillHideNotification, frame(), offScreenFrame());
        post(kKeyboardDidHideNotification, frame(), offScreenFrame());
    }
}

// Returns to hidden with no change under way, and posts no hide notifications.
void Keyboard::resetForTesting() { state() = State{}; }

}  // namespace ui

TD_RESET_HOOK("ui::Keyboard", &ui::Keyboard::resetForTesting);
