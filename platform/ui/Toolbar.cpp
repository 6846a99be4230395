/*
 * Lays out a row of bar items over a background image view. setItems swaps the item views and
 * forces a layout, while the appearance setters store a value and let applyBackground work out the
 * image or fill afresh from all of them. initWithFrame has to run before those setters, because it
 * makes the background view they use unchecked.
 */
#include "platform/ui/Toolbar.h"

#include <cmath>

namespace ui {

namespace {
constexpr double kEdge = 12;
constexpr double kGap = 10;
}  // namespace

void Toolbar::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    backgroundView_ = makeView<ImageView>(bounds());
    backgroundView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    backgroundView_->setHidden(true);
    addSubview(backgroundView_);
    applyBackground();
}

void Toolbar::setItems(const std::vector<ns::Ref<BarButtonItem>>& items, bool) {
    // A view that has since moved to another parent is left there.
    for (auto& v : shown_)
        if (v->superview() == this) v->removeFromSuperview();
    shown_.clear();
    items_.clear();
    for (auto& item : items) {
        // Dropping nulls here lets layoutSubviews dereference each entry.
        if (!item) continue;
        items_.push_back(item);
        if (auto v = item->viewForBar()) {
            addSubview(v);
            shown_.push_back(v);
        }
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void Toolbar::setBarStyle(BarStyle s) {
    barStyle_ = s;
    applyBackground();
}

void Toolbar::setTranslucent(bool t) {
    translucent_ = t;
    applyBackground();
}

void Toolbar::setBarTintColor(const ns::Ref<Color>& c) {
    barTint_ = c;
    applyBackground();
}

void Toolbar::setBackgroundImage(const ns::Ref<Image>& image, BarMetrics metrics) {
    if (image)
        backgrounds_[metrics] = image;
    else
        backgrounds_.erase(metrics);
    applyBackground();
}

ns::Ref<Image> Toolbar::backgroundImageForBarMetrics(BarMetrics metrics) const {
    auto it = backgrounds_.find(metrics);
    return it == backgrounds_.end() ? nullptr : it->second;
}

// An image for the default metrics wins over tint and style, and the fill turns clear. Otherwise
// translucency multiplies the fill's alpha by 0.92, so a tint at 0.5 ends at 0.46.
void Toolbar::applyBackground() {
    auto image = backgroundImageForBarMetrics(BarMetrics::Default);
    backgroundView_->setImage(image);
    backgroundView_->setHidden(!image);
    ns::Ref<Color> fill = barTint_;
    if (!fill) fill = barStyle_ == BarStyle::Default ? Color::colorWithWhite(0.97, 1) : Color::colorWithWhite(0.1, 1);
    if ((translucent_ || barStyle_ == BarStyle::BlackTranslucent) && !image) {
        double r, g, b, a;
        if (fill->getRed(&r, &g, &b, &a)) fill = Color::colorWithRed(r, g, b, a * 0.92);
    }
    setBackgroundColor(image ? Color::clearColor() : fill);
}

cg::Size Toolbar::sizeThatFits(cg::Size size) const {
    // A zero, negative, infinite or NaN width falls back to the current one.
    double width = size.width > 0 && std::isfinite(size.width) ? size.width : bounds().size.width;
    return {width, kHeight};
}

void Toolbar::layoutSubviews() {
    cg::Rect b = bounds();
    double fixed = 0;
    int flexible = 0;
    int gaps = items_.empty() ? 0 : static_cast<int>(items_.size()) - 1;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            continue;
        }
        fixed += item->isSpace() ? item->width() : item->viewForBar()->frame().size.width;
    }
    // Two 50-wide buttons around a flexible space in a 320-wide bar leave 320 - 24 - 100 - 20 =
    // 176, so the second button starts at 258 and ends at 308, one edge short of the side.
    double spare = std::max(0.0, b.size.width - 2 * kEdge - fixed - gaps * kGap);
    double each = flexible ? spare / flexible : 0;
    double x = kEdge;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            x += each;
        } else if (item->isSpace()) {
            x += item->width();
        } else {
            auto v = item->viewForBar();
            cg::Rect f = v->frame();
            double h = std::min(f.size.height, b.size.height);
            // Only the frame is rounded; x keeps its fraction, so rounding errors don't add up.
            v->setFrame(cg::makeRect(std::round(x), std::floor((b.size.height - h) / 2), f.size.width, h));
            x += f.size.width;
        }
        if (i + 1 < items_.size()) x += kGap;
    }
}

}  // namespace ui
