/*
 * Keeps a stack of items and mirrors the top one into subviews. Each change of the stack goes
 * through setItems, which settles which bar owns each item and then calls rebuild; rebuild picks
 * the views to show and layoutSubviews places them. An item points back at its bar through bar_,
 * and a change to it comes in through itemDidChange. The look is separate: style, tint,
 * translucency and images all feed applyBackground, which also runs on each layout because the
 * right image depends on the width.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ui/system/Device.h"

namespace ui {

namespace {
constexpr double kEdge = 5;
constexpr double kGap = 5;

template <class T>
ns::Ref<T> attribute(const ns::Ref<ns::Dictionary>& attributes, const char* key, const char* legacyKey) {
    // Prefers the value under key and turns to legacyKey when the first yields no T; without a
    // dictionary both lookups are skipped.
    if (!attributes) return nullptr;
    if (auto v = ns::asRef<T>(attributes->objectForStringKey(key))) return v;
    return ns::asRef<T>(attributes->objectForStringKey(legacyKey));
}
}  // namespace

double NavigationBar::barHeightForWidth(double width) {
    // Only a phone's bar shrinks, and width stands in for orientation: 320 or exactly 400 gives
    // 44, 480 gives 32.
    bool phone = Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Phone;
    return phone && width > 400 ? 32 : 44;
}

void NavigationBar::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    backgroundView_ = makeView<ImageView>(bounds());
    backgroundView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    backgroundView_->setContentMode(ViewContentMode::ScaleToFill);
    backgroundView_->setHidden(true);
    // The background and the top fill go in first so that item views, added later by rebuild, lie
    // above them. The two labels are only created here; rebuild adds them when there is text to
    // show.
    addSubview(backgroundView_);
    topFill_ = makeView<View>(cg::makeRect(0, 0, 0, 0));
    topFill_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    topFill_->setUserInteractionEnabled(false);
    topFill_->setHidden(true);
    addSubview(topFill_);
    titleLabel_ = makeView<Label>(cg::makeRect(0, 0, 0, 0));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    promptLabel_ = makeView<Label>(cg::makeRect(0, 0, 0, 0));
    promptLabel_->setTextAlignment(TextAlignment::Center);
    promptLabel_->setFont(Font::systemFontOfSize(13));
    // Both calls write to the views made above, so they have to come last.
    styleTitleLabel();
    applyBackground();
}

NavigationBar::~NavigationBar() {
    // Items can outlive the bar. Clearing their back pointer keeps them from calling a dead bar
    // and lets another bar take them.
    for (auto& item : items_)
        if (item->bar_ == this) item->bar_ = nullptr;
}

void NavigationBar::setBarStyle(BarStyle s) {
    barStyle_ = s;
    // This style switches translucency on; the other styles leave the flag as it was, so it stays
    // on after a change back.
    if (s == BarStyle::BlackTranslucent) translucent_ = true;
    applyBackground();
    styleTitleLabel();
}

void NavigationBar::setTranslucent(bool t) {
    translucent_ = t;
    applyBackground();
}

void NavigationBar::setBarTintColor(const ns::Ref<Color>& c) {
    barTint_ = c;
    applyBackground();
}

void NavigationBar::setBackgroundImage(const ns::Ref<Image>& image, BarMetrics metrics) {
    if (image)
        backgrounds_[metrics] = image;
    else
        backgrounds_.erase(metrics);
    applyBackground();
}

ns::Ref<Image> NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
    auto it = backgrounds_.find(metrics);
    return it == backgrounds_.end() ? nullptr : it->second;
}

void NavigationBar::setTitleTextAttributes(const ns::Ref<ns::Dictionary>& attributes) {
    titleAttributes_ = attributes;
    styleTitleLabel();
    setNeedsLayout();
    layoutIfNeeded();
}

ns::Ref<Color> NavigationBar::defaultTextColor() const {
    return barStyle_ == BarStyle::Default ? Color::blackColor() : Color::whiteColor();
}

void NavigationBar::styleTitleLabel() {
    auto color = attribute<Color>(titleAttributes_, kForegroundColorAttributeName, kTextAttributeTextColor);
    auto font = attribute<Font>(titleAttributes_, kFontAttributeName, kTextAttributeFont);
    auto shadow = attribute<Color>(titleAttributes_, "NSShadowColor", kTextAttributeTextShadowColor);
    titleLabel_->setTextColor(color ? color : defaultTextColor());
    titleLabel_->setFont(font ? font : Font::boldSystemFontOfSize(17));
    titleLabel_->setShadowColor(shadow);
    promptLabel_->setTextColor(defaultTextColor());
}

void NavigationBar::applyBackground() {
    // The landscape picture falls back to the default one, as bars share one look unless told.
    bool landscape = barHeightForWidth(bounds().size.width) < 44;
    auto image = landscape ? backgroundImageForBarMetrics(BarMetrics::LandscapePhone) : nullptr;
    if (!image) image = backgroundImageForBarMetrics(BarMetrics::Default);
    backgroundView_->setImage(image);
    backgroundView_->setHidden(!image);
    ns::Ref<Color> fill = barTint_;
    if (!fill) fill = barStyle_ == BarStyle::Default ? Color::colorWithWhite(0.97, 1) : Color::colorWithWhite(0.1, 1);
    // Translucency scales the fill's own alpha: an opaque fill ends at 0.92, one of alpha 0.5 at
    // 0.46. A colour that cannot be read as RGB is used unchanged.
    if (translucent_ && !image) {
        double r, g, b, a;
        if (fill->getRed(&r, &g, &b, &a)) fill = Color::colorWithRed(r, g, b, a * 0.92);
    }
    setBackgroundColor(image ? Color::clearColor() : fill);
    topFill_->setBackgroundColor(image ? Color::clearColor() : fill);
}

void NavigationBar::setTopExtension(double points) {
    // NaN and infinite values count as 0, as do negative ones. With 20 the strip sits at y -20 and
    // is 20 high, outside the bar's own bounds.
    points = std::isfinite(points) ? std::max(0.0, points) : 0.0;
    topFill_->setFrame(cg::makeRect(0, -points, bounds().size.width, points));
    topFill_->setHidden(points == 0);
}

void NavigationBar::setItems(const std::vector<ns::Ref<NavigationItem>>& items, bool) {
    // The new list is filtered in full before any item changes hands. Items of this same bar are
    // welcome here, which is how push and pop pass the existing stack back in.
    std::vector<ns::Ref<NavigationItem>> accepted;
    for (auto& item : items) {
        if (!item) continue;
        if (item->bar_ && item->bar_ != this) {
            ns::log("NavigationBar: an item already on another bar is not added");
            continue;
        }
        // The first occurrence wins: [A, B, A] becomes [A, B], so B ends up on top.
        if (std::find(accepted.begin(), accepted.end(), item) != accepted.end()) continue;
        accepted.push_back(item);
    }
    // Only items that leave lose their bar. Going from [A, B] to [B, C] frees A, leaves B as it
    // was and claims C below.
    for (auto& old : items_)
        if (std::find(accepted.begin(), accepted.end(), old) == accepted.end()) old->bar_ = nullptr;
    items_ = std::move(accepted);
    for (auto& item : items_) item->bar_ = this;
    rebuild();
}

void NavigationBar::pushNavigationItem(const ns::Ref<NavigationItem>& item, bool animated) {
    if (!item) return;
    // Stricter than setItems: an item already on this very bar is refused too, not just one of
    // another bar.
    if (item->bar_) {
        ns::log("NavigationBar: pushing an item that is already on a bar is refused");
        return;
    }
    auto items = items_;
    items.push_back(item);
    setItems(items, animated);
}

ns::Ref<NavigationItem> NavigationBar::popNavigationItemAnimated(bool animated) {
    if (items_.empty()) return nullptr;
    // The local reference keeps the item alive for the caller after the stack lets go of it.
    auto top = items_.back();
    auto items = items_;
    items.pop_back();
    setItems(items, animated);
    return top;
}

void NavigationBar::backButtonPressed() {
    auto top = topItem();
    if (!top || items_.size() < 2) return;
    // Keeps the bar alive while the delegate runs, since its answer may tear down the screen that
    // owns the bar.
    auto keep = std::static_pointer_cast<NavigationBar>(shared_from_this());
    if (auto d = delegate_.lock()) {
        if (!d->navigationBarShouldPopItem(*this, *top)) return;
    }
    // Without this check a delegate that popped by itself and still answered true would cost the
    // stack a second item.
    if (topItem() != top) return;  // the delegate popped already
    popNavigationItemAnimated(true);
    if (auto d = delegate_.lock()) d->navigationBarDidPopItem(*this, *top);
}

void NavigationBar::itemDidChange(NavigationItem& item) {
    // Only the top item and the one below it, whose title labels the back button, affect what is
    // shown. In [A, B, C] a change to A has no visible effect and is picked up by a later rebuild.
    if (!items_.empty() && (items_.back().get() == &item || backItem().get() == &item)) rebuild();
}

std::vector<ns::Ref<BarButtonItem>> NavigationBar::leftItemsShown() const {
    auto top = topItem();
    return top ? top->leftBarButtonItems() : std::vector<ns::Ref<BarButtonItem>>{};
}

View* NavigationBar::shownTitleView() const {
    auto top = topItem();
    if (!top) return nullptr;
    if (top->titleView()) return top->titleView().get();
    return top->title() ? titleLabel_.get() : nullptr;
}

void NavigationBar::rebuild() {
    // A title view or button view may have been moved into another superview since the last
    // rebuild; it is left there.
    for (auto& v : shown_)
        if (v->superview() == this) v->removeFromSuperview();
    shown_.clear();
    backButton_.reset();
    promptShown_ = false;
    auto top = topItem();
    if (!top) {
        setNeedsLayout();
        layoutIfNeeded();
        return;
    }
    auto show = [this](const ns::Ref<View>& v) {
        if (!v) return;
        addSubview(v);
        shown_.push_back(v);
    };
    auto back = backItem();
    bool hasLeft = !top->leftBarButtonItems().empty();
    // Left items replace the back button unless the top item asks for both.
    if (back && !top->hidesBackButton() && (!hasLeft || top->leftItemsSupplementBackButton())) {
        // The text comes from the back item's own back button if that has a title, even an empty
        // one, then from its title if not empty, and otherwise stays "Back".
        std::string text = "Back";
        if (back->backBarButtonItem() && back->backBarButtonItem()->title())
            text = *back->backBarButtonItem()->title();
        else if (back->title() && !back->title()->empty())
            text = *back->title();
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setTitle(text, ControlStateNormal);
        b->setTitleColor(tintColor(), ControlStateNormal);
        b->titleLabel()->setFont(Font::systemFontOfSize(15));
        // The bar owns the button and the button owns this handler, so a strong capture would keep
        // the bar alive forever.
        std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
        b->addTarget(nullptr, "backButtonPressed:", ControlEventTouchUpInside, [weak](Control&, Event*) {
            if (auto bar = weak.lock()) bar->backButtonPressed();
        });
        cg::Size fit = b->sizeThatFits({0, 0});
        // The width is the fitted title plus 8, held between 44 and 120: 20 becomes 44, 60 becomes
        // 68, 150 becomes 120.
        b->setFrame(cg::makeRect(0, 0, std::min(std::max(fit.width + 8, 44.0), 120.0), 30));
        backButton_ = b;
        show(b);
    }
    for (auto& item : top->leftBarButtonItems()) show(item->viewForBar());
    if (top->titleView()) {
        show(top->titleView());
    } else if (top->title()) {
        titleLabel_->setText(*top->title());
        show(titleLabel_);
    }
    for (auto& item : top->rightBarButtonItems()) show(item->viewForBar());
    if (top->prompt()) {
        promptLabel_->setText(*top->prompt());
        promptShown_ = true;
        show(promptLabel_);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void NavigationBar::tintColorDidChange() {
    // The colour was copied into the button by rebuild, so it has to be set again here.
    if (backButton_) backButton_->setTitleColor(tintColor(), ControlStateNormal);
}

cg::Size NavigationBar::sizeThatFits(cg::Size size) const {
    // A zero, negative or non-finite width means the current one. A phone bar 480 wide with a
    // prompt gets 32 + 30 = 62; the bar never resizes itself, so its owner must apply this.
    double width = size.width > 0 && std::isfinite(size.width) ? size.width : bounds().size.width;
    auto top = topItem();
    double height = barHeightForWidth(width) + (top && top->prompt() ? kPromptHeight : 0);
    return {width, height};
}

void NavigationBar::layoutSubviews() {
    // A new width can cross the landscape limit and call for the other image.
    applyBackground();
    auto top = topItem();
    if (!top) return;
    cg::Rect b = bounds();
    double contentTop = promptShown_ ? kPromptHeight : 0;
    double contentHeight = std::max(0.0, b.size.height - contentTop);
    if (promptShown_)
        promptLabel_->setFrame(cg::makeRect(kEdge, 0, std::max(0.0, b.size.width - 2 * kEdge), kPromptHeight));
    // Centres a view below the prompt and cuts its height to the space there: 30 high in 44 lands
    // at y 7, while 40 high in 32 is cut to 32 at y 0.
    auto place = [&](View& v, double x) {
        cg::Rect f = v.frame();
        double h = std::min(f.size.height, contentHeight);
        v.setFrame(cg::makeRect(x, contentTop + std::floor((contentHeight - h) / 2), f.size.width, h));
    };
    double left = kEdge;
    if (backButton_) {
        place(*backButton_, left);
        left += backButton_->frame().size.width + kGap;
    }
    for (auto& item : top->leftBarButtonItems()) {
        auto v = item->viewForBar();
        if (!v) continue;
        place(*v, left);
        left += v->frame().size.width + kGap;
    }
    // Right items run from the edge inward, so the first is the rightmost. In a 320 bar a first
    // view 50 wide sits at x 265 and the next must end by 260.
    double right = b.size.width - kEdge;
    for (auto& item : top->rightBarButtonItems()) {
        auto v = item->viewForBar();
        if (!v) continue;
        right -= v->frame().size.width;
        place(*v, right);
        right -= kGap;
    }
    // The title stays centred on the bar while it fits between the buttons, else it moves aside.
    View* title = shownTitleView();
    if (!title) return;
    double room = std::max(0.0, right - left);
    // The label is measured afresh by its text, so it can widen again after being squeezed; a
    // custom title view offers its current frame size.
    cg::Size size = title == titleLabel_.get() ? titleLabel_->sizeThatFits({0, 0}) : title->frame().size;
    double w = std::min(size.width, room);
    double h = std::min(size.height, contentHeight);
    // With a 320 bar, left 100, right 315 and a title 180 wide, the centred x is 70; that overlaps
    // the left side, so the title starts at 100 and ends at 280.
    double x = std::floor((b.size.width - w) / 2);
    if (x < left) x = left;
    if (x + w > right) x = std::max(left, right - w);
    title->setFrame(cg::makeRect(x, contentTop + std::floor((contentHeight - h) / 2), w, h));
}

}  // namespace ui
