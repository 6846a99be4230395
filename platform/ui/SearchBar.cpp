/*
 * Builds a bar from a text field and a cancel button and relays what happens in them to one
 * delegate. Editing questions come through FieldDelegate, while typed text and cancel taps come
 * through the control targets added in initWithFrame. The cancel button is enabled when editing
 * begins or the button is shown, and disabled when the default resign succeeds. initWithFrame has
 * to run first, since the text, layout and responder methods use field_ and cancel_ unchecked.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/graphics/BezierPath.h"

namespace ui {

namespace {
constexpr double kMargin = 8;
constexpr double kFieldHeight = 28;
constexpr double kCancelWidth = 60;

// Built on first use, so the hook can be set or read even while other files' statics are being
// initialised.
SearchBar::ResignHook& resignHook() {
    static SearchBar::ResignHook hook;
    return hook;
}
}  // namespace

// Turns the field's questions into the bar's own.
class SearchBar::FieldDelegate : public TextFieldDelegate {
  public:
    explicit FieldDelegate(SearchBar* bar) : bar_(bar) {}
    bool textFieldShouldBeginEditing(TextField&) override {
        auto d = bar_->delegate();
        return !d || d->searchBarShouldBeginEditing(*bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        bar_->cancel_->setEnabled(true);
        if (auto d = bar_->delegate()) d->searchBarTextDidBeginEditing(*bar_);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto d = bar_->delegate();
        return !d || d->searchBarShouldEndEditing(*bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar_->delegate()) d->searchBarTextDidEndEditing(*bar_);
    }
    bool textFieldShouldChangeCharactersInRange(TextField&, ns::Range range, const std::string& text) override {
        auto d = bar_->delegate();
        return !d || d->searchBarShouldChangeTextInRange(*bar_, range, text);
    }
    bool textFieldShouldReturn(TextField&) override {
        if (auto d = bar_->delegate()) d->searchBarSearchButtonClicked(*bar_);
        return true;
    }

  private:
    SearchBar* bar_;  // the bar owns this object
};

void SearchBar::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    fieldDelegate_ = std::make_shared<FieldDelegate>(this);
    field_ = makeView<TextField>(cg::Rect{});
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setFont(Font::systemFontOfSize(14));
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setDelegate(fieldDelegate_);
    // The bar owns both controls and they hold these handlers, so a strong capture would form a
    // cycle that keeps the bar alive for good. shared_from_this also requires that a shared
    // pointer already owns the bar here.
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    field_->addTarget(nullptr, "textChanged:", ControlEventEditingChanged, [weak](Control& c, Event*) {
        auto me = std::static_pointer_cast<SearchBar>(weak.lock());
        if (!me) return;
        if (auto d = me->delegate()) d->searchBarTextDidChange(*me, static_cast<TextField&>(c).text());
    });
    addSubview(field_);
    cancel_ = Button::buttonWithType(ButtonType::Custom);
    cancel_->setTitle("Cancel", ControlStateNormal);
    cancel_->setTitleColor(tintColor(), ControlStateNormal);
    cancel_->setTitleColor(Color::colorWithWhite(0.6, 1), ControlStateDisabled);
    cancel_->setHidden(true);
    cancel_->addTarget(nullptr, "cancelButtonClicked:", ControlEventTouchUpInside, [weak](Control&, Event*) {
        auto me = std::static_pointer_cast<SearchBar>(weak.lock());
        if (!me) return;
        if (auto d = me->delegate()) d->searchBarCancelButtonClicked(*me);
    });
    addSubview(cancel_);
    setNeedsLayout();
}

const std::string& SearchBar::text() const { return field_->text(); }

void SearchBar::setText(const std::string& t) {
    field_->setText(t);
    // Text set from code is announced just like typing, so a delegate that calls setText from this
    // callback re-enters itself.
    if (auto d = delegate()) d->searchBarTextDidChange(*this, field_->text());
}

std::optional<std::string> SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(const std::optional<std::string>& p) { field_->setPlaceholder(p); }

void SearchBar::setShowsCancelButton(bool shows, bool /*animated*/) {
    showsCancelButton_ = shows;
    cancel_->setHidden(!shows);
    // A resign may have left the button disabled while it was hidden.
    if (shows) cancel_->setEnabled(true);
    setNeedsLayout();
    layoutIfNeeded();
}

bool SearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }

bool SearchBar::isFirstResponder() const { return field_->isFirstResponder(); }

bool SearchBar::resignFirstResponder() {
    // A hook that wants the normal behaviour as part of its own calls defaultResignFirstResponder;
    // calling resignFirstResponder would lead straight back into the hook.
    if (auto& hook = resignHook()) return hook(*this);
    return defaultResignFirstResponder();
}

bool SearchBar::defaultResignFirstResponder() {
    bool ok = field_->resignFirstResponder();
    if (ok) cancel_->setEnabled(false);
    return ok;
}

void SearchBar::setResignFirstResponderHook(ResignHook hook) { resignHook() = std::move(hook); }

void SearchBar::layoutSubviews() {
    auto b = bounds();
    // At 320 by 44 with the button shown, cancelSpace is 60 + 4 = 64, so the field is 320 - 16 -
    // 64 = 240 wide, from 8 to 248, and the button starts at 252. Both sit at y = (44 - 28) / 2 =
    // 8. In a bar lower than 28 they start at 0 and take its height.
    double cancelSpace = showsCancelButton_ ? kCancelWidth + kMargin / 2 : 0;
    double fieldY = std::max(0.0, (b.size.height - kFieldHeight) / 2);
    field_->setFrame(cg::makeRect(kMargin, fieldY, std::max(0.0, b.size.width - 2 * kMargin - cancelSpace),
                                  std::min(kFieldHeight, b.size.height)));
    cancel_->setFrame(cg::makeRect(b.size.width - kMargin - kCancelWidth, fieldY, kCancelWidth,
                                   std::min(kFieldHeight, b.size.height)));
}

void SearchBar::drawRect(const cg::Rect&) {
    auto b = bounds();
    // Paints the whole bounds whatever part was asked for; the darker bottom line comes second, or
    // the grey would cover it.
    Color::colorWithWhite(0.79, 1)->setFill();
    BezierPath::bezierPathWithRect(b)->fill();
    Color::colorWithWhite(0.7, 1)->setFill();
    BezierPath::bezierPathWithRect(cg::makeRect(0, b.size.height - 0.5, b.size.width, 0.5))->fill();
}

}  // namespace ui
