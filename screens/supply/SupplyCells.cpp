/*
 * Subviews are created once, in initWithFrame, and showRecord only changes what they show, so it
 * needs a cell that has been through initWithFrame. The one-a-row cell uses fixed points on a
 * 320-point row, while the tile works out its badge, title and strip positions from its own width
 * and the picture's height. Neither layout keeps the record it was given: the index left in the
 * button's tag is the only link from a tap back to the list.
 */
#include "screens/supply/SupplyCells.h"

#include "platform/ui/Layer.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "screens/supply/TradeRecord.h"

namespace {

// Clipping also applies to subviews, which matters in the tile, where the title and both badges
// sit inside the picture.
void framePicture(ui::ImageView& picture) {
    picture.setBackgroundColor(ui::Color::clearColor());
    picture.setClipsToBounds(true);
    picture.layer()->setBorderWidth(0.5);
    picture.layer()->setBorderColor(trade::grey(216)->CGColor());
}

}  // namespace

// ---- one offer a row ----

ns::Ref<SupplyStyleOneCell> SupplyStyleOneCell::cell() {
    return ui::makeView<SupplyStyleOneCell>(cg::makeRect(0, 0, 320, kRowHeight));
}

void SupplyStyleOneCell::initWithFrame(const cg::Rect& frame) {
    ui::TableViewCell::initWithFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    auto* content = contentView();

    supplyShowPicture = ui::makeView<ui::ImageView>(cg::makeRect(10, 15, 75, 50));
    framePicture(*supplyShowPicture);
    content->addSubview(supplyShowPicture);

    // Added to the content view after the picture, so it draws on top. It starts at x 9, one point
    // left of the picture's edge at 10, and as a subview of the picture that point would be
    // clipped.
    vipImageView = trade::makePicture("SupplyVIPTwo.png", 9, 20);
    vipImageView->setHidden(true);
    content->addSubview(vipImageView);

    supplyTitleLabel = trade::makeLabel(cg::makeRect(98, 15, 185, 15), 15, ui::Color::blackColor());
    content->addSubview(supplyTitleLabel);
    priceLabel = trade::makeLabel(cg::makeRect(98, 38, 150, 14), 14, trade::grey(128));
    content->addSubview(priceLabel);
    dateLabel = trade::makeLabel(cg::makeRect(98, 57, 150, 10), 10, trade::grey(185));
    content->addSubview(dateLabel);

    // The helper hands back the two views that showRecord has to reach later: the headline badge
    // for its visibility, the phone button for its tag.
    auto end = trade::addOneARowEnd(*content);
    headLineImageView = end.headline;
    phoneButton = end.phone;
}

void SupplyStyleOneCell::showRecord(const ns::Ref<ns::Dictionary>& record, long index) {
    // Set in both directions, because a reused cell still has the badge state of the record it
    // showed before.
    headLineImageView->setHidden(!trade::flagOf(record, "headline"));
    // This layout keeps the VIP badge on the picture's corner whatever the headline badge does.
    vipImageView->setHidden(!trade::flagOf(record, "mheadline"));
    trade::showFirstPicture(*supplyShowPicture, record, "SupplyStyleOneWaitingImage.png");
    supplyTitleLabel->setText(record->stringForKey("title"));
    priceLabel->setText(trade::localizedFormat("单价：%@", record->textForKey("pirce")));
    dateLabel->setText(trade::dateText(record, "modifytime", trade::kDayPattern));
    phoneButton->setTag(index);
}

// ---- a tile of the two-per-row layout ----

void SupplyStyleTwoButton::initWithFrame(const cg::Rect& frame) {
    ui::View::initWithFrame(frame);
    const double width = frame.size.width;

    // The picture takes 102.5 of the tile's 124.5 points, which leaves 22 below it for the strip
    // with date and price.
    supplyShowPicture = ui::makeView<ui::ImageView>(cg::makeRect(0, 0, width, 102.5));
    supplyShowPicture->setUserInteractionEnabled(true);
    framePicture(*supplyShowPicture);
    addSubview(supplyShowPicture);
    const double pictureHeight = supplyShowPicture->frame().size.height;

    // The title lies over the foot of the picture: y is 102.5 - 15 - 3 = 84.5, so it ends 3 points
    // above the lower edge. It is as wide as the tile but starts at 5, so its last 5 points fall
    // outside and are clipped.
    supplyTitleLabel =
        trade::makeLabel(cg::makeRect(5, pictureHeight - 15 - 3, width, 15), 15, ui::Color::whiteColor());
    supplyShowPicture->addSubview(supplyTitleLabel);

    // Placed from the right edge, so the image's width is needed first: a badge 20 points wide on
    // a 155-point tile would start at 155 - 20 - 5 = 130.
    const cg::Size top = trade::halfSize("BuyingAndSupplyTopTwo.png");
    headLineImageView = trade::makePicture("BuyingAndSupplyTopTwo.png", width - top.width - 5, 0);
    headLineImageView->setUserInteractionEnabled(true);
    headLineImageView->setHidden(true);
    supplyShowPicture->addSubview(headLineImageView);

    const cg::Size vip = trade::halfSize("BuyingAndSupplyVIPTwo.png");
    vipImageView =
        trade::makePicture("BuyingAndSupplyVIPTwo.png", headLineImageView->frame().origin.x - vip.width - 5, 0);
    vipImageView->setUserInteractionEnabled(true);
    vipImageView->setHidden(true);
    // Remembered because showRecord may move the badge; a reused tile needs this place again when
    // its next record shows the headline badge.
    vipOwnFrame_ = vipImageView->frame();
    supplyShowPicture->addSubview(vipImageView);

    // The date and price are subviews of the strip, so their coordinates count from its corner;
    // the price box ends 5 points before the strip's right edge.
    auto strip = trade::makePicture("SupplyStyleTwoBackImage.png", 0, pictureHeight);
    strip->setUserInteractionEnabled(true);
    addSubview(strip);
    const double stripWidth = strip->frame().size.width;
    dateLabel = trade::makeLabel(cg::makeRect(5, 9, 50, 8), 8, trade::grey(185));
    strip->addSubview(dateLabel);
    priceLabel = trade::makeLabel(cg::makeRect(stripWidth - 100 - 5, 0, 100, 20), 12, trade::grey(185));
    priceLabel->setTextAlignment(ui::TextAlignment::Right);
    strip->addSubview(priceLabel);

    // Added last so that it lies above the picture and the strip and takes the taps for the whole
    // tile.
    clickButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    clickButton->setFrame(cg::makeRect(0, 0, width, frame.size.height));
    addSubview(clickButton);
}

void SupplyStyleTwoButton::showRecord(const ns::Ref<ns::Dictionary>& record, long index) {
    headLineImageView->setHidden(!trade::flagOf(record, "headline"));
    // Must follow the line that shows or hides the headline badge: the VIP badge's place depends
    // on it, and the call gets the badge view, not the record's headline flag.
    trade::placeVipBadge(*vipImageView, *headLineImageView, vipOwnFrame_, trade::flagOf(record, "mheadline"));
    trade::showFirstPicture(*supplyShowPicture, record, "SupplyStyleTwoWaitingImage.png");
    supplyTitleLabel->setText(record->stringForKey("title"));
    priceLabel->setText(trade::localizedFormat("价格：%@", record->textForKey("pirce")));
    dateLabel->setText(trade::dateText(record, "modifytime", trade::kDayPattern));
    clickButton->setTag(index);
}

// ---- two offers a row ----

ns::Ref<SupplyStyleTwoCell> SupplyStyleTwoCell::cell() {
    return ui::makeView<SupplyStyleTwoCell>(cg::makeRect(0, 0, 320, kRowHeight));
}

void SupplyStyleTwoCell::initWithFrame(const cg::Rect& frame) {
    ui::TableViewCell::initWithFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    // The tiles fill the 320-point row evenly: the first spans 3 to 158, the second starts at 3 +
    // 155 + 4 = 162 and ends at 317, leaving 3 points on the right.
    btnOne = ui::makeView<SupplyStyleTwoButton>(
        cg::makeRect(3, 4, SupplyStyleTwoButton::kWidth, SupplyStyleTwoButton::kHeight));
    contentView()->addSubview(btnOne);
    btnTwo = ui::makeView<SupplyStyleTwoButton>(cg::makeRect(
        3 + SupplyStyleTwoButton::kWidth + 4, 4, SupplyStyleTwoButton::kWidth, SupplyStyleTwoButton::kHeight));
    contentView()->addSubview(btnTwo);
}
