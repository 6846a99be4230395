/*
 * Builds and fills the two cell layouts of the purchase-request list. Each initWithFrame creates
 * the subviews once, with both badges hidden, and each showRecord then only rewrites texts, badge
 * states and the button tag, so a reused cell keeps its views. Positions are fixed points for a
 * 320-point-wide row, except where they derive from picture sizes. The VIP badge's initial frame
 * is remembered at build time and handed to the badge placement for every record.
 */
#include "screens/buying/BuyingCells.h"

#include "platform/ns/Bundle.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "screens/supply/TradeRecord.h"

namespace {

// The returned label is not kept in a field: its text is the same for each record, so showRecord
// has no need to reach it.
ns::Ref<ui::Label> caption(const char* text, const cg::Rect& frame) {
    auto label = trade::makeLabel(frame, 14, trade::grey(128));
    label->setText(ns::localizedString(text));
    return label;
}

// Shared by both layouts, which is why the labels come in as parameters. All three are written on
// each call, so no text of the previous record stays in a reused cell.
void showTexts(const ns::Ref<ns::Dictionary>& record, ui::Label& title, ui::Label& price, ui::Label& number) {
    title.setText(record->stringForKey("title"));
    price.setText(record->textForKey("pirce"));
    number.setText(record->textForKey("number"));
}

}  // namespace

// ---- style 1 ----

ns::Ref<BuyingStyleOneCell> BuyingStyleOneCell::cell() {
    return ui::makeView<BuyingStyleOneCell>(cg::makeRect(0, 0, 320, kRowHeight));
}

void BuyingStyleOneCell::initWithFrame(const cg::Rect& frame) {
    ui::TableViewCell::initWithFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    auto* content = contentView();

    buyingTitleLabel = trade::makeLabel(cg::makeRect(10, 15, 240, 15), 15, ui::Color::blackColor());
    content->addSubview(buyingTitleLabel);
    content->addSubview(caption("单价：", cg::makeRect(10, 37, 42, 14)));
    priceLabel = trade::makeLabel(cg::makeRect(52, 37, 75, 14), 14, trade::grey(128));
    content->addSubview(priceLabel);
    content->addSubview(caption("数量：", cg::makeRect(130, 37, 42, 14)));
    numberLabel = trade::makeLabel(cg::makeRect(172, 37, 75, 14), 14, trade::grey(128));
    content->addSubview(numberLabel);
    dateLabel = trade::makeLabel(cg::makeRect(10, 55, 200, 10), 10, trade::grey(185));
    content->addSubview(dateLabel);

    // This has to run before the VIP badge is made, because that badge is placed from the headline
    // picture's frame.
    auto end = trade::addOneARowEnd(*content);
    headLineImageView = end.headline;
    phoneButton = end.phone;
    vipImageView = trade::makePicture(
        "BuyingVIPOne.png", headLineImageView->frame().origin.x - 5 - trade::halfSize("BuyingVIPOne.png").width, 15);
    vipImageView->setHidden(true);
    // Taken before any record is shown, so it holds the untouched position; saving it later could
    // record a place chosen for one particular record.
    vipOwnFrame_ = vipImageView->frame();
    content->addSubview(vipImageView);
}

// The headline's hidden state is set before placeVipBadge receives that view, so the placement
// works with this record's state and not the last one's.
void BuyingStyleOneCell::showRecord(const ns::Ref<ns::Dictionary>& record, long index) {
    headLineImageView->setHidden(!trade::flagOf(record, "headline"));
    trade::placeVipBadge(*vipImageView, *headLineImageView, vipOwnFrame_, trade::flagOf(record, "mheadline"));
    showTexts(record, *buyingTitleLabel, *priceLabel, *numberLabel);
    dateLabel->setText(trade::dateText(record, "modifytime", trade::kDayPattern));
    // The tag is the record's index in the shown list, so it must be set again on reuse or a tap
    // would point to the row shown before.
    phoneButton->setTag(index);
}

// ---- every other style: a card with a date box ----

ns::Ref<BuyingStyleTwoCell> BuyingStyleTwoCell::cell() {
    return ui::makeView<BuyingStyleTwoCell>(cg::makeRect(0, 0, 320, kRowHeight));
}

void BuyingStyleTwoCell::initWithFrame(const cg::Rect& frame) {
    ui::TableViewCell::initWithFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const auto red = ui::Color::colorWithRed(207 / 255.0, 65 / 255.0, 82 / 255.0, 1);

    cellBackgroundImageView = trade::makePicture("BuyingCellBackImageTwo.png", 5, 5);
    // Image views ignore touches by default, and the phone button sits inside this one; without
    // this line its taps would not arrive.
    cellBackgroundImageView->setUserInteractionEnabled(true);
    contentView()->addSubview(cellBackgroundImageView);
    // Subviews of the card use its own coordinates, so the right and bottom edges below come from
    // this size, not from the 320-point row.
    const cg::Size card = cellBackgroundImageView->frame().size;

    datebackgroundImageView = trade::makePicture("BuyingCellDateBackImage.png", 0, 0);
    cellBackgroundImageView->addSubview(datebackgroundImageView);
    const double box = datebackgroundImageView->frame().size.width;
    dateForDayLabel = trade::makeLabel(cg::makeRect(0, 12, box, 25), 25, red);
    dateForDayLabel->setTextAlignment(ui::TextAlignment::Center);
    datebackgroundImageView->addSubview(dateForDayLabel);
    // The top is 12 + 25 + 7 = 44: the day label's top and height, then a gap of 7 points.
    dateForYearAndMonthLabel = trade::makeLabel(cg::makeRect(0, 12 + 25 + 7, box, 10), 10, red);
    dateForYearAndMonthLabel->setTextAlignment(ui::TextAlignment::Center);
    datebackgroundImageView->addSubview(dateForYearAndMonthLabel);

    buyingTitleLabel = trade::makeLabel(cg::makeRect(box + 10, 10, 240, 15), 15, ui::Color::blackColor());
    cellBackgroundImageView->addSubview(buyingTitleLabel);
    cellBackgroundImageView->addSubview(caption("单价：", cg::makeRect(box + 10, 37, 42, 14)));
    priceLabel = trade::makeLabel(cg::makeRect(box + 10 + 42, 37, 75, 14), 14, trade::grey(128));
    cellBackgroundImageView->addSubview(priceLabel);
    cellBackgroundImageView->addSubview(caption("数量：", cg::makeRect(box + 110, 37, 42, 14)));
    numberLabel = trade::makeLabel(cg::makeRect(box + 110 + 42, 37, 75, 14), 14, trade::grey(128));
    cellBackgroundImageView->addSubview(numberLabel);

    // Badges are laid out from the right edge inwards, with gaps of 5 points. For example, on a
    // card 310 wide a headline 30 wide starts at 275, and a VIP badge 20 wide then starts at 250.
    headlineImageView = trade::makePicture("BuyingAndSupplyTopTwo.png",
                                           card.width - 5 - trade::halfSize("BuyingAndSupplyTopTwo.png").width, 0);
    headlineImageView->setHidden(true);
    cellBackgroundImageView->addSubview(headlineImageView);
    vipImageView = trade::makePicture(
        "BuyingAndSupplyVIPTwo.png",
        headlineImageView->frame().origin.x - 5 - trade::halfSize("BuyingAndSupplyVIPTwo.png").width, 0);
    vipImageView->setHidden(true);
    vipOwnFrame_ = vipImageView->frame();
    cellBackgroundImageView->addSubview(vipImageView);

    // The picture's size is needed first, since the button is placed by its top-left corner yet
    // must end 5 points inside the card's right and bottom edges.
    const cg::Size call = trade::halfSize("call.png");
    phoneButton = trade::makeCallButton(card.width - 5 - call.width, card.height - 5 - call.height);
    cellBackgroundImageView->addSubview(phoneButton);
}

void BuyingStyleTwoCell::showRecord(const ns::Ref<ns::Dictionary>& record, long index) {
    headlineImageView->setHidden(!trade::flagOf(record, "headline"));
    trade::placeVipBadge(*vipImageView, *headlineImageView, vipOwnFrame_, trade::flagOf(record, "mheadline"));
    showTexts(record, *buyingTitleLabel, *priceLabel, *numberLabel);
    // One modifytime fills two labels: a date of 5 March 2014 gives "05" above "2014-03".
    dateForDayLabel->setText(trade::dateText(record, "modifytime", "dd"));
    dateForYearAndMonthLabel->setText(trade::dateText(record, "modifytime", "yyyy-MM"));
    phoneButton->setTag(index);
}
