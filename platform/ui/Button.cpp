/*
 * Keeps a set of looks for each control state and shows those that fit the present one. Setters
 * store a value and call refresh, as do state and tint changes; refresh copies the chosen looks
 * into the title label and image view, then asks for drawing and lays out at once. Both subviews
 * are made on first need, by refresh or by their accessors. layoutSubviews centres image and title
 * side by side within the content insets, while drawRect paints the background image.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cfloat>

namespace ui {

ns::Ref<Button> Button::buttonWithType(ButtonType type) {
    auto b = std::make_shared<Button>();
    // Set ahead of initWithFrame, which ends in a refresh that depends on the type.
    b->type_ = type;
    b->initWithFrame(cg::kRectZero);
    return b;
}

void Button::initWithFrame(const cg::Rect& frame) {
    Control::initWithFrame(frame);
    refresh();
}

// Finds the look for a state: the exact combination first, then its single bits, then normal, else
// an empty value. A nil entry counts as unset, so storing nil restores the fallback; an empty
// title string is a value and does not fall back.
template <class T>
T Button::lookFor(unsigned state, T Looks::*field) const {
    auto has = [&](unsigned s) -> const T* {
        auto it = looks_.find(s);
        if (it == looks_.end() || !(it->second.*field)) return nullptr;
        return &(it->second.*field);
    };
    if (auto* v = has(state)) return *v;
    // The order decides between bits: a highlighted and selected button with a look for each, but
    // none for the pair, shows the highlighted one.
    for (unsigned bit : {ControlStateDisabled, ControlStateHighlighted, ControlStateSelected})
        if (state & bit)
            if (auto* v = has(bit)) return *v;
    if (auto* v = has(ControlStateNormal)) return *v;
    return T{};
}

namespace {
// How much of a disabled custom button's borrowed looks shows through.
constexpr double kDisabledAlpha = 0.45;
}  // namespace

// True when a disabled custom button has no look of its own for this field, either for its exact
// state or for plain disabled, and so borrows another state's. Callers dim the borrowed look to
// show that the button is off.
template <class T>
bool Button::fadedWhenDisabled(T Looks::*field) const {
    const unsigned now = state();
    if (type_ != ButtonType::Custom || !(now & ControlStateDisabled)) return false;
    for (unsigned s : {now, unsigned(ControlStateDisabled)})
        if (auto it = looks_.find(s); it != looks_.end() && it->second.*field) return false;
    return true;
}

void Button::setTitle(const std::optional<std::string>& title, unsigned state) {
    looks_[state].title = title;
    refresh();
}
std::optional<std::string> Button::titleForState(unsigned state) const { return lookFor(state, &Looks::title); }

void Button::setTitleColor(const ns::Ref<Color>& color, unsigned state) {
    looks_[state].titleColor = color;
    refresh();
}

ns::Ref<Color> Button::titleColorForState(unsigned state) const {
    // A colour set by the caller wins for each button type; the defaults below apply when the
    // lookup finds none.
    if (auto c = lookFor(state, &Looks::titleColor)) return c;
    if (type_ == ButtonType::Custom) return Color::whiteColor();
    // The system look: the tint, faded while pressed, grey when off.
    if (state & ControlStateDisabled) return Color::colorWithWhite(0.6, 1);
    if (state & ControlStateHighlighted) return tintColor()->colorWithAlphaComponent(0.2);
    return tintColor();
}

void Button::setTitleShadowColor(const ns::Ref<Color>& color, unsigned state) {
    looks_[state].shadowColor = color;
    refresh();
}
ns::Ref<Color> Button::titleShadowColorForState(unsigned state) const { return lookFor(state, &Looks::shadowColor); }

void Button::setImage(const ns::Ref<Image>& image, unsigned state) {
    looks_[state].image = image;
    refresh();
}
ns::Ref<Image> Button::imageForState(unsigned state) const { return lookFor(state, &Looks::image); }

void Button::setBackgroundImage(const ns::Ref<Image>& image, unsigned state) {
    looks_[state].background = image;
    refresh();
}
ns::Ref<Image> Button::backgroundImageForState(unsigned state) const { return lookFor(state, &Looks::background); }

Label* Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = makeView<Label>(cg::kRectZero);
        titleLabel_->setFont(Font::systemFontOfSize(15));
        titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setBackgroundColor(Color::clearColor());
        addSubview(titleLabel_);
        // titleLabel_ is already assigned, so this refresh finds the label and does not come back
        // here to make another.
        refresh();
    }
    return titleLabel_.get();
}

ImageView* Button::imageView() {
    if (!imageView_) {
        imageView_ = makeView<ImageView>(cg::kRectZero);
        imageView_->setUserInteractionEnabled(false);
        imageView_->setContentMode(ViewContentMode::Center);
        // At the bottom of the subviews, so the title is drawn over the image where they overlap.
        insertSubviewAtIndex(imageView_, 0);
        refresh();
    }
    return imageView_.get();
}

void Button::setContentEdgeInsets(const EdgeInsets& i) {
    contentInsets_ = i;
    refresh();
}
void Button::setTitleEdgeInsets(const EdgeInsets& i) {
    titleInsets_ = i;
    refresh();
}
void Button::setImageEdgeInsets(const EdgeInsets& i) {
    imageInsets_ = i;
    refresh();
}

cg::Size Button::titleSize() const {
    auto title = currentTitle();
    if (!title || title->empty() || !titleLabel_) return {0, 0};
    // Measured with no limit on width, so this is the title's full length on the label's present
    // font, before any truncation.
    return titleLabel_->sizeThatFits({DBL_MAX, DBL_MAX});
}

cg::Size Button::imageSize() const {
    auto image = currentImage();
    return image ? image->size() : cg::Size{0, 0};
}

cg::Rect Button::contentRectForBounds(const cg::Rect& b) const { return edgeInsetsInsetRect(b, contentInsets_); }
cg::Rect Button::backgroundRectForBounds(const cg::Rect& b) const { return b; }

namespace {
// A part of `size` centred in its slot after the slot is inset: the insets move the part.
cg::Rect place(cg::Rect slot, cg::Size size, const EdgeInsets& insets) {
    // Insets shift the part by half their difference and leave its size alone. In a slot 20 wide
    // at 0, a part 20 wide with a left inset of 10 lands at 10 + (10 - 20) / 2 = 5, while equal
    // left and right insets cancel out.
    slot = edgeInsetsInsetRect(slot, insets);
    return cg::makeRect(slot.origin.x + (slot.size.width - size.width) / 2,
                        slot.origin.y + (slot.size.height - size.height) / 2, size.width, size.height);
}
}  // namespace

cg::Rect Button::imageRectForContentRect(const cg::Rect& c) const {
    cg::Size is = imageSize(), ts = titleSize();
    // A picture larger than the content shrinks into it, as the platform's buttons do.
    is.width = std::min(is.width, std::max(0.0, c.size.width));
    is.height = std::min(is.height, std::max(0.0, c.size.height));
    // Image and title are centred as one block: in content 100 wide, a 20 point image and a 40
    // point title leave 40 over, so the image starts at 20 and the title at 40.
    double left = c.origin.x + (c.size.width - is.width - ts.width) / 2;
    return place(cg::makeRect(left, c.origin.y, is.width, c.size.height), is, imageInsets_);
}

cg::Rect Button::titleRectForContentRect(const cg::Rect& c) const {
    cg::Size is = imageSize(), ts = titleSize();
    double left = c.origin.x + (c.size.width - is.width - ts.width) / 2 + is.width;
    // A title too long for the room left is cut down (the label truncates it).
    ts.width = std::max(0.0, std::min(ts.width, c.origin.x + c.size.width - std::max(left, c.origin.x)));
    left = std::max(left, c.origin.x + is.width);
    return place(cg::makeRect(left, c.origin.y, ts.width, c.size.height), ts, titleInsets_);
}

// Ignores the size offered. An image 20 wide, a title 40 wide and content insets of 10 on each
// side give 80. Title and image insets do not count, as they move the parts without making room
// for them.
cg::Size Button::sizeThatFits(cg::Size) const {
    cg::Size is = imageSize(), ts = titleSize();
    return {is.width + ts.width + contentInsets_.left + contentInsets_.right,
            std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom};
}

void Button::layoutSubviews() {
    auto content = contentRectForBounds(bounds());
    if (imageView_) {
        imageView_->setFrame(cg::rectIntegral(imageRectForContentRect(content)));
        // A picture shrunk into the content is drawn to the image view's size; others at their own.
        const cg::Size is = imageSize();
        // Compares the image's own size, not the reduced one used for the frame, since that always
        // fits.
        const bool shrunk = is.width > content.size.width || is.height > content.size.height;
        imageView_->setContentMode(shrunk ? ViewContentMode::ScaleToFill : ViewContentMode::Center);
    }
    if (titleLabel_) titleLabel_->setFrame(cg::rectIntegral(titleRectForContentRect(content)));
}

// Covers the whole bounds; the content insets do not apply to the background.
void Button::drawRect(const cg::Rect&) {
    if (auto bg = currentBackgroundImage())
        bg->drawInRect(backgroundRectForBounds(bounds()), fadedWhenDisabled(&Looks::background) ? kDisabledAlpha : 1);
}

void Button::refresh() {
    // Looks set this early are not lost: they stay in looks_, and the refresh at the end of
    // initWithFrame shows them.
    if (!layer()) return;  // not set up yet
    auto title = currentTitle();
    if (title && !titleLabel_) titleLabel();  // makes the label, which refreshes again
    if (titleLabel_) {
        titleLabel_->setText(title.value_or(""));
        auto color = currentTitleColor();
        if (color && fadedWhenDisabled(&Looks::titleColor)) {
            double r = 0, g = 0, b = 0, a = 1;
            // Multiplies the colour's own alpha, so 0.8 becomes 0.36. A colour that cannot give
            // its components is shown unfaded.
            if (color->getRed(&r, &g, &b, &a)) color = color->colorWithAlphaComponent(a * kDisabledAlpha);
        }
        titleLabel_->setTextColor(color);
        titleLabel_->setShadowColor(titleShadowColorForState(state()));
        titleLabel_->setHidden(!title || title->empty());
    }
    auto image = currentImage();
    if (image && !imageView_) imageView();
    if (imageView_) {
        imageView_->setImage(image);
        imageView_->setHidden(!image);
        // Written on each refresh, so the image returns to full strength once the button is
        // enabled again.
        imageView_->setAlpha(fadedWhenDisabled(&Looks::image) ? kDisabledAlpha : 1);
    }
    // The background is painted in drawRect, so a new look or state needs a redraw as well as a
    // layout.
    setNeedsDisplay();
    setNeedsLayout();
    // Lays out now, so the subview frames are up to date when the setter returns.
    layoutIfNeeded();
}

// Nothing is cached per state: refresh reads the current state and tint each time, so running it
// again is enough.
void Button::controlStateDidChange() { refresh(); }
void Button::tintColorDidChange() { refresh(); }

}  // namespace ui
