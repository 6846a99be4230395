#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
void postFor(TextView& view, const char* name) {
    ns::NotificationCenter::defaultCenter()->postNotification(name, view.shared_from_this());
}
}  // namespace

void TextView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    font_ = Font::systemFontOfSize(12);
    textColor_ = Color::blackColor();
    setBackgroundColor(Color::whiteColor());
    setContentMode(ViewContentMode::Redraw);
    setClipsToBounds(true);
}

void TextView::setText(const std::string& t) {
    text_ = ns::fromUTF16(ns::toUTF16(t));
    selected_ = ns::makeRange(ns::utf16Length(text_), 0);
    setNeedsDisplay();
}

void TextView::setFont(const ns::Ref<Font>& f) {
    if (!f) return;
    font_ = f;
    setNeedsDisplay();
}

void TextView::setTextColor(const ns::Ref<Color>& c) {
    textColor_ = c ? c : Color::blackColor();
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void TextView::setTextContainerInset(const EdgeInsets& i) {
    inset_ = i;
    setNeedsDisplay();
}

void TextView::setEditable(bool e) {
    if (!e && isFirstResponder()) resignFirstResponder();
    editable_ = e;
}

void TextView::setSelectedRange(ns::Range r) {
    std::size_t n = ns::utf16Length(text_);
    std::size_t loc = std::min(r.location, n);
    std::size_t len = std::min(r.length, n - loc);
    ns::Range clamped = ns::makeRange(loc, len);
    if (clamped == selected_) return;
    selected_ = clamped;
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textViewShouldBeginEditing(*this)) return false;
    Keyboard::beginResponderChange();
    bool ok = Responder::becomeFirstResponder();
    if (ok) {
        editing_ = true;
        if (d) d->textViewDidBeginEditing(*this);
        postFor(*this, kTextViewTextDidBeginEditingNotification);
    }
    Keyboard::endResponderChange();
    return ok;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textViewShouldEndEditing(*this)) return false;
    Keyboard::beginResponderChange();
    bool ok = Responder::resignFirstResponder();
    if (ok) {
        editing_ = false;
        if (d) d->textViewDidEndEditing(*this);
        postFor(*this, kTextViewTextDidEndEditingNotification);
    }
    Keyboard::endResponderChange();
    return ok;
}

void TextView::touchesEnded(const TouchSet& touches, Event* event) {
    if (editable_ && !touches.empty() && pointInside(touches.front()->locationInView(this), event)) {
        becomeFirstResponder();
        return;
    }
    View::touchesEnded(touches, event);
}

void TextView::insertText(const std::string& text) {
    if (!editing_ || text.empty()) return;
    replace(selected_, text);
}

void TextView::deleteBackward() {
    if (!editing_) return;
    // A selection is deleted as a whole; a caret deletes the character before it.
    ns::Range range = selected_.length > 0 ? selected_ : rangeOfCharacterBefore(text_, selected_.location);
    if (range.found()) replace(range, "");
}

void TextView::replace(ns::Range range, const std::string& replacement) {
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textViewShouldChangeTextInRange(*this, range, replacement)) return;
    if (!replaceTextInRange(text_, range, replacement)) return;
    selected_ = ns::makeRange(range.location + ns::utf16Length(replacement), 0);
    setNeedsDisplay();
    if (d) d->textViewDidChange(*this);
    postFor(*this, kTextViewTextDidChangeNotification);
}

void TextView::drawRect(const cg::Rect&) {
    if (text_.empty()) return;
    textColor_->setFill();
    drawInRect(text_, edgeInsetsInsetRect(bounds(), inset_), font_, LineBreakMode::WordWrap, alignment_);
}

void TextView::willMoveToWindow(Window* newWindow) {
    if (!newWindow && isFirstResponder()) resignFirstResponder();
}

}  // namespace ui
