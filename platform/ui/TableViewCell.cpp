/*
 * Builds one table row and keeps its subviews placed and coloured. initWithFrame makes the content
 * view and the labels the style calls for; the image view, standard accessory, default selection
 * background and separator are made when first needed and then kept. Setters store a value and ask
 * for layout, and layoutSubviews works out the frames from the bounds, taking the accessory's
 * width off before it divides the rest among image and labels. Selection takes its own path:
 * setSelected and setHighlighted both end in showSelection, which swaps backgrounds and recolours
 * the contents.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/cg/Context.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/ImageContext.h"

namespace ui {

namespace {

// Used for the left inset of the contents, the gap after an image, the space right of the
// accessory and the separator's indent.
constexpr double kMargin = 15;
constexpr double kAccessoryWidth = 20;

// The standard accessories, drawn: a chevron, a tick, or a round info button.
class AccessoryMark final : public View {
  public:
    TableViewCellAccessoryType type = TableViewCellAccessoryType::DisclosureIndicator;
    bool lit = false;  // white over the selection colour
    void drawRect(const cg::Rect&) override {
        auto ctx = graphicsGetCurrentContext();
        if (!ctx) return;
        const cg::Rect b = bounds();
        const double cx = b.size.width / 2, cy = b.size.height / 2;
        ctx->saveGState();
        ctx->setLineWidth(2);
        ctx->setLineCap(cg::LineCap::Round);
        ctx->beginPath();
        // Shared by the tick and the info button. Blue stays 1 in both, so (0, 0.48, 1) turns to
        // white when lit; the chevron has its own grey.
        const double r = lit ? 1 : 0, g = lit ? 1 : 0.48;
        switch (type) {
            case TableViewCellAccessoryType::DisclosureIndicator:
                ctx->setRGBStrokeColor(lit ? 1 : 0.78, lit ? 1 : 0.78, lit ? 1 : 0.8, 1);
                // In the 20 × 20 box made by standardAccessory the centre is (10, 10), so the
                // chevron runs (7, 4), (13, 10), (7, 16).
                ctx->moveToPoint(cx - 3, cy - 6);
                ctx->addLineToPoint(cx + 3, cy);
                ctx->addLineToPoint(cx - 3, cy + 6);
                ctx->strokePath();
                break;
            case TableViewCellAccessoryType::Checkmark:
                ctx->setRGBStrokeColor(r, g, 1, 1);
                ctx->moveToPoint(cx - 6, cy);
                ctx->addLineToPoint(cx - 2, cy + 4);
                ctx->addLineToPoint(cx + 6, cy - 5);
                ctx->strokePath();
                break;
            // Reached for the detail button: standardAccessory returns before storing None in a
            // mark.
            default:
                ctx->setRGBStrokeColor(r, g, 1, 1);
                ctx->strokeEllipseInRect(cg::makeRect(cx - 8, cy - 8, 16, 16));
                ctx->beginPath();
                ctx->moveToPoint(cx, cy - 1);
                ctx->addLineToPoint(cx, cy + 4);
                ctx->strokePath();
                break;
        }
        ctx->restoreGState();
    }
};

// The frame is left empty because layoutSubviews sets it. The clear background lets the selection
// colour show through, and the white highlighted colour is what showSelection turns on.
ns::Ref<Label> makeLabel(double size, const ns::Ref<Color>& colour) {
    auto l = makeView<Label>(cg::makeRect(0, 0, 0, 0));
    l->setFont(Font::systemFontOfSize(size));
    l->setTextColor(colour);
    l->setBackgroundColor(Color::clearColor());
    l->setHighlightedTextColor(Color::whiteColor());
    return l;
}

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}

ns::Ref<TableViewCell> TableViewCell::cell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier) {
    return makeView<TableViewCell>(cg::makeRect(0, 0, 320, 44), style, std::move(reuseIdentifier));
}

// style_ must already be set by the constructor, since it decides which labels exist and their
// sizes. The content view comes first because the labels are added to it.
void TableViewCell::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::whiteColor());
    contentView_ = makeView<View>(bounds());
    contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
    textLabel_ = makeLabel(style_ == TableViewCellStyle::Subtitle ? 18 : 17, Color::blackColor());
    contentView_->addSubview(textLabel_);
    // The default style leaves detailTextLabel_ null. style_ is not changed later, so
    // layoutSubviews can use the detail label unchecked in the other styles.
    if (style_ != TableViewCellStyle::Default) {
        auto grey = Color::colorWithWhite(0.56, 1);
        detailTextLabel_ = makeLabel(style_ == TableViewCellStyle::Subtitle ? 12 : 17,
                                     style_ == TableViewCellStyle::Subtitle ? Color::blackColor() : grey);
        if (style_ == TableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(TextAlignment::Right);
        contentView_->addSubview(detailTextLabel_);
    }
}

ImageView* TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = makeView<ImageView>(cg::makeRect(0, 0, 0, 0));
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_.get();
}

// Clears only the two states. Text, image and accessory stay from the previous row, so whoever
// fills the cell must set them again.
void TableViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
}

void TableViewCell::setBackgroundView(const ns::Ref<View>& v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    // Index 0 puts it beneath the content view and a selection background already in place.
    // showSelection counts on this when it picks its own index.
    if (v) insertSubviewAtIndex(v, 0);
    setNeedsLayout();
}

// While the cell shows no selection the view is only stored. During a selection it replaces the
// shown one at once, and null falls back to the default colour.
void TableViewCell::setSelectedBackgroundView(const ns::Ref<View>& v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = v;
    showSelection();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    accessoryType_ = t;
    setNeedsLayout();
    // Laid out at once, so the accessory is in place and the content view has its new width when
    // the call returns.
    layoutIfNeeded();
}

void TableViewCell::setAccessoryView(const ns::Ref<View>& v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = v;
    setNeedsLayout();
    layoutIfNeeded();
}

// Called from layoutSubviews and has side effects: None takes the mark out of the row but keeps
// the object for a later type.
View* TableViewCell::standardAccessory() {
    if (accessoryType_ == TableViewCellAccessoryType::None) {
        if (standardAccessory_) standardAccessory_->removeFromSuperview();
        return nullptr;
    }
    if (!standardAccessory_) {
        standardAccessory_ = makeView<AccessoryMark>(cg::makeRect(0, 0, kAccessoryWidth, kAccessoryWidth));
        standardAccessory_->setBackgroundColor(Color::clearColor());
        standardAccessory_->setUserInteractionEnabled(false);
    }
    // The cast holds because nothing but an AccessoryMark is ever stored in standardAccessory_.
    auto* mark = static_cast<AccessoryMark*>(standardAccessory_.get());
    if (mark->type != accessoryType_) {
        mark->type = accessoryType_;
        mark->setNeedsDisplay();
    }
    return standardAccessory_.get();
}

void TableViewCell::setSelected(bool selected, bool) {
    if (selected_ == selected) return;
    selected_ = selected;
    showSelection();
}

// Independent of selected_: ending a highlight on a selected cell leaves the selection showing.
void TableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    showSelection();
}

// Selected or highlighted: the selected background over the background, labels in their
// highlighted colour. A cell that shows no selection keeps its look.
bool TableViewCell::showsSelection() const {
    return (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
}

void TableViewCell::showSelection() {
    const bool on = showsSelection();
    View* shown = nullptr;
    if (on) {
        if (selectedBackgroundView_) {
            shown = selectedBackgroundView_.get();
        } else {
            if (!defaultSelectedBackground_) defaultSelectedBackground_ = makeView<View>(bounds());
            // Set on each pass, as the style may have changed since the view was made. Blue and
            // Default both give the blue.
            defaultSelectedBackground_->setBackgroundColor(selectionStyle_ == TableViewCellSelectionStyle::Gray
                                                               ? Color::colorWithWhite(0.85, 1)
                                                               : Color::colorWithRed(0, 0.48, 1, 1));
            shown = defaultSelectedBackground_.get();
        }
    }
    // After this loop at most one of the two selection backgrounds is in the row, even if both
    // exist.
    for (auto* v : {selectedBackgroundView_.get(), defaultSelectedBackground_.get()}) {
        if (!v) continue;
        if (v != shown) {
            v->removeFromSuperview();
        } else if (v->superview() != this) {
            // Above the background view when there is one, and otherwise at the very bottom;
            // either way below the content view.
            std::size_t at = backgroundView_ && backgroundView_->superview() == this ? 1 : 0;
            insertSubviewAtIndex(std::static_pointer_cast<View>(v->shared_from_this()), at);
        }
    }
    // layoutSubviews skips a selection background that is out of the row, so its frame may be
    // stale when it comes back.
    if (shown) shown->setFrame(bounds());
    if (separator_) separator_->setHidden(on);
    // The grey selection is light, so labels and accessory keep their normal colours on it.
    const bool lit = on && selectionStyle_ != TableViewCellSelectionStyle::Gray;
    textLabel_->setHighlighted(lit);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(lit);
    if (imageView_) imageView_->setHighlighted(lit);
    if (auto* mark = static_cast<AccessoryMark*>(standardAccessory_.get()); mark && mark->lit != lit) {
        mark->lit = lit;
        mark->setNeedsDisplay();
    }
}

void TableViewCell::setSeparatorColor(const ns::Ref<Color>& c) {
    if (!c) {
        // The view is kept for a later colour, so layoutSubviews tests its superview and not just
        // the pointer.
        if (separator_) separator_->removeFromSuperview();
        return;
    }
    if (!separator_) {
        separator_ = makeView<View>(cg::makeRect(0, 0, 0, 0));
        separator_->setUserInteractionEnabled(false);
    }
    separator_->setBackgroundColor(c);
    if (separator_->superview() != this) addSubview(separator_);
    setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
    const cg::Rect b = bounds();
    if (separator_ && separator_->superview() == this) {
        // Hidden while the row shows its selection, as the selection fills the row.
        separator_->setHidden(showsSelection());
        // In a 320 × 44 row this is (15, 43.5, 305, 0.5).
        separator_->setFrame(cg::makeRect(kMargin, b.size.height - 0.5, std::max(0.0, b.size.width - kMargin), 0.5));
    }
    if (backgroundView_) backgroundView_->setFrame(b);
    for (auto* v : {selectedBackgroundView_.get(), defaultSelectedBackground_.get()})
        if (v && v->superview() == this) v->setFrame(b);
    // The accessory sits at the right edge; the content view takes the rest.
    View* accessory = accessoryView_ ? accessoryView_.get() : standardAccessory();
    double contentWidth = b.size.width;
    if (accessory) {
        if (accessory->superview() != this) addSubview(std::static_pointer_cast<View>(accessory->shared_from_this()));
        const cg::Size s = accessory->bounds().size;
        // With the 20-point mark in a 320 × 44 row: x = 320 - 15 - 20 = 285 and y = 12, which
        // leaves 285 for the content view.
        accessory->setFrame(
            cg::makeRect(b.size.width - kMargin - s.width, (b.size.height - s.height) / 2, s.width, s.height));
        contentWidth = b.size.width - kMargin - s.width;
    }
    contentView_->setFrame(cg::makeRect(0, 0, std::max(0.0, contentWidth), b.size.height));

    const double h = b.size.height;
    double x = kMargin;
    if (imageView_ && imageView_->image()) {
        const cg::Size s = imageView_->image()->size();
        // Images are scaled down to the row height but never up. A 60 × 88 image in a 44-point row
        // becomes 30 × 44, and the text then starts at 15 + 30 + 15 = 60.
        const double side = std::min(s.height, h);
        const double w = s.height > 0 ? s.width * side / s.height : 0;
        imageView_->setFrame(cg::makeRect(kMargin, (h - side) / 2, w, side));
        x = kMargin + w + kMargin;
    } else if (imageView_) {
        imageView_->setFrame(cg::makeRect(0, 0, 0, 0));
    }
    // Kept at or beyond x, so width cannot be negative when an image or accessory uses up a narrow
    // row.
    const double right = std::max(x, contentWidth - kMargin);
    const double width = right - x;
    // A box this large does not constrain the label, so the result is its natural size.
    auto fit = [](Label* l) { return l->sizeThatFits({1e6, 1e6}); };
    switch (style_) {
        case TableViewCellStyle::Default:
            textLabel_->setFrame(cg::makeRect(x, 0, width, h));
            break;
        case TableViewCellStyle::Value1: {
            // The detail text gets its natural width first and the main text what is left, less a
            // gap of 8. With x = 15, width 290 and a detail of 60, the detail starts at 245 and
            // the text is 222 wide.
            const double dw = std::min(width, fit(detailTextLabel_.get()).width);
            detailTextLabel_->setFrame(cg::makeRect(right - dw, 0, dw, h));
            textLabel_->setFrame(cg::makeRect(x, 0, std::max(0.0, width - dw - 8), h));
            break;
        }
        case TableViewCellStyle::Value2: {
            // A fixed column for the text label. With width 290 the detail starts 97 points after
            // x and is 193 wide.
            const double lw = std::min(width, 91.0);
            textLabel_->setFrame(cg::makeRect(x, 0, lw, h));
            detailTextLabel_->setFrame(cg::makeRect(x + lw + 6, 0, std::max(0.0, width - lw - 6), h));
            break;
        }
        case TableViewCellStyle::Subtitle: {
            const double th = fit(textLabel_.get()).height, dh = fit(detailTextLabel_.get()).height;
            // Centres the two lines as one block: heights 22 and 15 in a 44-point row start at 3.5
            // and 25.5. Lines taller than the row start at 0 and run past the bottom.
            const double top = std::max(0.0, (h - th - dh) / 2);
            textLabel_->setFrame(cg::makeRect(x, top, width, th));
            detailTextLabel_->setFrame(cg::makeRect(x, top + th, width, dh));
            break;
        }
    }
}

}  // namespace ui
