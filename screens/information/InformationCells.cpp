/*
 * Builds and fills the table rows for information records: infomationCell shows one item,
 * infomationStyleCell two side by side above a third. In both, initWithFrame makes the views,
 * placing many of them from the edges of earlier ones, and has to run before fill, which writes a
 * record into them. infomationCell's fill also rearranges the row for style 1, while
 * infomationStyleCell's fill handles one slot per call and lays a button over it to take the tap.
 */
#include "screens/information/InformationCells.h"

#include "app/base/ZMBaseViewController.h"
#include "images/WebCache.h"
#include "platform/ns/String.h"
#include "platform/ui/Layer.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "screens/common/ListPaging.h"

namespace {

// Images are laid out at half their own size: one of 600 by 180 takes 300 by 90 points. A missing
// image takes no room, so callers need no null check.
cg::Size halfSize(const ns::Ref<ui::Image>& image) {
    return image ? cg::Size{image->size().width / 2, image->size().height / 2} : cg::Size{0, 0};
}

double bottom(const ns::Ref<ui::View>& v) { return v->frame().origin.y + v->frame().size.height; }
double right(const ns::Ref<ui::View>& v) { return v->frame().origin.x + v->frame().size.width; }

ns::Ref<ui::Label> label(const cg::Rect& frame, double fontSize) {
    auto l = ui::makeView<ui::Label>(frame);
    l->setFont(ui::Font::systemFontOfSize(fontSize));
    l->setBackgroundColor(ui::Color::clearColor());
    return l;
}

ns::Ref<ui::ImageView> picture(const std::string& name, cg::Point origin) {
    auto image = ui::Image::imageNamed(name);
    const cg::Size s = halfSize(image);
    auto v = ui::makeView<ui::ImageView>(cg::makeRect(origin.x, origin.y, s.width, s.height));
    v->setImage(image);
    return v;
}

// Only a text is HTML to flatten; anything else shows nothing.
std::string excerpt(const ns::Dictionary& record) {
    const auto html = record.optionalStringForKey("infomemo");
    return html ? ZMBaseViewController::flattenHTML(*html) : "";
}

}  // namespace

std::string infoTimeText(const ns::Id& seconds) { return screens::minuteText(seconds); }

// ---- one item per row ----

void infomationCell::initWithFrame(const cg::Rect& frame) {
    ui::TableViewCell::initWithFrame(frame);
    cellBgImageView = picture("BusinessStyleTwoBg", {5, 5});
    cellBgImageView->setUserInteractionEnabled(true);
    contentView()->addSubview(cellBgImageView);
    // Half the background image's size; the title's width and the picture's height on the card
    // follow from it, so another image shifts them.
    const cg::Size card = cellBgImageView->frame().size;

    titleLabel = label(cg::makeRect(15, 15, card.width - 45, 15), 15);
    titleLabel->setTextColor(ui::Color::blackColor());
    titleLabel->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    contentView()->addSubview(titleLabel);

    // Loaded here just for its width, which puts the mark's right edge at x 300: a mark 30 points
    // wide starts at 270.
    auto head = ui::Image::imageNamed("Headlines_one");
    headImageView = picture("Headlines_one", {300 - halfSize(head).width, 5});
    contentView()->addSubview(headImageView);

    dateBgImageView = picture("datebg.png", {15, bottom(titleLabel) + 8});
    contentView()->addSubview(dateBgImageView);

    timeLabel =
        label(cg::makeRect(17 + dateBgImageView->frame().size.width, bottom(titleLabel) + 8, card.width - 20, 10), 10);
    timeLabel->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    contentView()->addSubview(timeLabel);

    // The chain of bottoms gives y 53: the title ends at 30, the time runs from 38 to 48, and 5
    // points follow. The text ends at x 230, so the picture starts at 235.
    infointro = label(cg::makeRect(15, bottom(timeLabel) + 5, 215, 30), 12);
    infointro->setNumberOfLines(2);
    infointro->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    contentView()->addSubview(infointro);

    showImageView = ui::makeView<ui::ImageView>(cg::makeRect(right(infointro) + 5, card.height - 52.5, 75, 50));
    showImageView->layer()->setBorderWidth(0.5);
    showImageView->layer()->setBorderColor(ui::Color::grayColor()->CGColor());
    contentView()->addSubview(showImageView);
}

// Style 1 moves and resizes the views, and no other style moves them back, so a cell should keep
// one style for as long as it is reused.
void infomationCell::fill(const ns::Ref<ns::Dictionary>& item, int style) {
    const auto record = screens::recordOf(item);
    titleLabel->setText(record->textForKey("title"));
    timeLabel->setText(infoTimeText(record->objectForStringKey("modifytime")));
    timeLabel->setTextColor(ZMBaseViewController::colorWithHexString("b9b9b9"));
    // Any number but 0 marks a headline. Outside style 1 the mark from initWithFrame stays as it
    // is; style 1 swaps the image and sets its right edge at x 310.
    if (record->integerForKey("headline") != 0) {
        if (style == 1) {
            auto image = ui::Image::imageNamed("Headlines_two");
            const cg::Size s = halfSize(image);
            headImageView->setImage(image);
            headImageView->setFrame(cg::makeRect(310 - s.width, 10, s.width, s.height));
        }
    } else {
        headImageView->setImage(nullptr);
    }
    infointro->setText(excerpt(*record));
    infointro->setTextColor(ZMBaseViewController::colorWithHexString("808080"));
    const auto address = record->optionalTextForKey("showpic");
    // Called even without an address, with the waiting image to show; skipping it would leave the
    // previous record's picture in a reused row.
    setImageWithURL(*showImageView, address ? WebImageURL(*address) : WebImageURL(),
                    ui::Image::imageNamed("SupplyStyleOneWaitingImage.png"));
    if (style != 1) return;
    // Style 1: the picture on the left under the title, a separator line instead of the card.
    auto line = ui::Image::imageNamed("line");
    cellBgImageView->setImage(line);
    cellBgImageView->setFrame(cg::makeRect(10, 0, 300, halfSize(line).height));
    // Always 15 here, so text and picture start at y 31, below a title that runs from 10 to 25.
    const double titleHeight = titleLabel->frame().size.height;
    // Needs the mark's frame from above. Clearing the mark's image leaves its frame, so the title
    // keeps that width free even without a headline.
    titleLabel->setFrame(cg::makeRect(10, 10, 300 - headImageView->frame().size.width, 15));
    titleLabel->setTextAlignment(ui::TextAlignment::Left);
    titleLabel->setBackgroundColor(ui::Color::clearColor());
    timeLabel->setFrame(cg::makeRect(0, 73, 310, 10));
    timeLabel->setTextAlignment(ui::TextAlignment::Right);
    infointro->setFrame(cg::makeRect(95, titleHeight + 16, 225, 30));
    showImageView->setFrame(cg::makeRect(10, titleHeight + 16, 75, 50));
}

// ---- three items per row ----

void infomationStyleCell::initWithFrame(const cg::Rect& frame) {
    // The upper items take the columns x 10 to 150 and 170 to 310, with the dividing line at 159.5
    // between them; the lower item takes the full 300 points.
    ui::TableViewCell::initWithFrame(frame);
    auto line = ui::Image::imageNamed("line");
    const double lineHeight = halfSize(line).height;
    lineImageView_D = ui::makeView<ui::ImageView>(cg::makeRect(10, 0, 300, lineHeight));
    lineImageView_D->setImage(line);
    contentView()->addSubview(lineImageView_D);

    auto title = [&](double x) {
        auto l = label(cg::makeRect(x, 10, 140, 40), 15);
        l->setNumberOfLines(2);
        l->setLineBreakMode(ui::LineBreakMode::TailTruncation);
        contentView()->addSubview(l);
        return l;
    };
    titleLabel_L = title(10);
    titleLabel_R = title(170);
    infointro_L = label(cg::makeRect(10, 54, 140, 12), 12);
    infointro_R = label(cg::makeRect(170, 54, 140, 12), 12);
    contentView()->addSubview(infointro_L);
    contentView()->addSubview(infointro_R);
    auto time = [&](const cg::Rect& r) {
        auto l = label(r, 10);
        l->setTextAlignment(ui::TextAlignment::Right);
        l->setLineBreakMode(ui::LineBreakMode::TailTruncation);
        contentView()->addSubview(l);
        return l;
    };
    // From here each frame hangs on the one before, so the order of creation matters: the intros
    // end at 66, the times run from 74.5 to 86.5, and the dividing line ends at 96.5, where the
    // lower rule begins.
    timeLabel_L = time(cg::makeRect(10, bottom(infointro_L) + 8.5, 140, 12));
    timeLabel_R = time(cg::makeRect(170, timeLabel_L->frame().origin.y, 140, 12));

    auto vertical = ui::Image::imageNamed("businessline");
    lineImageView_S =
        ui::makeView<ui::ImageView>(cg::makeRect(159.5, 0, halfSize(vertical).width, bottom(timeLabel_L) + 10));
    lineImageView_S->setImage(vertical);
    contentView()->addSubview(lineImageView_S);
    lineImageView_U = ui::makeView<ui::ImageView>(cg::makeRect(10, bottom(lineImageView_S), 300, lineHeight));
    lineImageView_U->setImage(line);
    contentView()->addSubview(lineImageView_U);

    titleLabel_S = label(cg::makeRect(10, bottom(lineImageView_U) + 10, 300, 15), 15);
    contentView()->addSubview(titleLabel_S);
    infointro_S = label(cg::makeRect(10, bottom(titleLabel_S) + 4, 300, 30), 12);
    infointro_S->setNumberOfLines(2);
    infointro_S->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    contentView()->addSubview(infointro_S);
    timeLabel_S = time(cg::makeRect(10, bottom(infointro_S) + 8.5, 300, 12));

    // Without image or size until fill meets a headline; the position depends on the slot's time
    // label.
    headImageView_L = ui::makeView<ui::ImageView>(cg::Rect{});
    headImageView_R = ui::makeView<ui::ImageView>(cg::Rect{});
    headImageView_S = ui::makeView<ui::ImageView>(cg::Rect{});
    contentView()->addSubview(headImageView_L);
    contentView()->addSubview(headImageView_R);
    contentView()->addSubview(headImageView_S);
}

// Writes one record into one slot. The slot is the index into the arrays below, so its values must
// run Left, Right, Lower from 0, in the order the arrays list their views.
void infomationStyleCell::fill(Slot slot, const ns::Ref<ns::Dictionary>& item,
                               const std::function<void(ui::Control&)>& open) {
    const auto record = screens::recordOf(item);
    ui::Label* titles[] = {titleLabel_L.get(), titleLabel_R.get(), titleLabel_S.get()};
    ui::Label* intros[] = {infointro_L.get(), infointro_R.get(), infointro_S.get()};
    ui::Label* times[] = {timeLabel_L.get(), timeLabel_R.get(), timeLabel_S.get()};
    ui::ImageView* heads[] = {headImageView_L.get(), headImageView_R.get(), headImageView_S.get()};
    ui::Label& title = *titles[slot];
    title.setText(record->textForKey("title"));
    // An upper title's frame shrinks to its text, at most 140 by 40: a label centres its text
    // vertically, so a single line in the full box would sit lower than its neighbour's two. The
    // lower title's box is one line high and needs no fitting.
    if (slot != Lower) {
        const cg::Size s = ui::sizeWithFont(title.text(), title.font(), cg::Size{140, 40}, ui::LineBreakMode::WordWrap);
        title.setFrame(cg::makeRect(slot == Left ? 10 : 170, 10, s.width, s.height));
    }
    intros[slot]->setText(excerpt(*record));
    intros[slot]->setTextColor(ZMBaseViewController::colorWithHexString("808080"));
    times[slot]->setText(infoTimeText(record->objectForStringKey("modifytime")));
    times[slot]->setTextColor(ZMBaseViewController::colorWithHexString("b9b9b9"));
    if (record->integerForKey("headline") == 1) {
        auto image = ui::Image::imageNamed("Headlines_two");
        const cg::Size s = halfSize(image);
        heads[slot]->setImage(image);
        // The mark shares the time's line, at the left end of the slot, while the time is aligned
        // right.
        heads[slot]->setFrame(cg::makeRect(slot == Right ? 170 : 10, times[slot]->frame().origin.y, s.width, s.height));
    }
    // The tap areas are fixed numbers, not taken from the label frames: two halves of 160 by 91
    // above one area of 320 by 91. A change to the layout has to be repeated here.
    static const cg::Rect covers[] = {cg::makeRect(0, 0, 160, 91), cg::makeRect(160, 0, 160, 91),
                                      cg::makeRect(0, 91, 320, 91)};
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(covers[slot]);
    // The tag is how the callback learns which record was tapped, as it receives only the control.
    button->setTag(record->integerForKey("id"));
    // open is captured by copy, because the caller's function may be gone by the time of the tap;
    // an empty one makes the tap do nothing.
    button->addTarget(nullptr, "detailsClick:", ui::ControlEventTouchUpInside, [open](ui::Control& c, ui::Event*) {
        if (open) open(c);
    });
    // Added last, so the button lies above the labels and gets the touch. A later call for the
    // same slot lays its button over this one.
    contentView()->addSubview(button);
    buttons_.push_back(button);
}
