/*
 * Builds the views of the two merchant row layouts and leaves their text, logo and badge
 * visibility to the caller. Each make() passes a frame to makeView, and the matching initWithFrame
 * runs the base set-up, creates the views with the small helpers above it, and then nests them.
 * Positions are worked out in sequence, since later frames are derived from the title, logo or
 * background frame made before them. Nothing here is laid out again after creation, so a later
 * change of cell width moves nothing.
 */
#include "screens/merchants/BusinessViewCell.h"

#include "platform/ui/Layer.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"

namespace {

// A picture that cannot be found gives a zero size, so pictureView then makes an empty view rather
// than reading through null.
cg::Size halfSize(const ns::Ref<ui::Image>& image) {
    return image ? cg::Size{image->size().width / 2, image->size().height / 2} : cg::Size{0, 0};
}

ns::Ref<ui::ImageView> pictureView(const std::string& name, double x, double y) {
    auto image = ui::Image::imageNamed(name);
    const cg::Size size = halfSize(image);
    auto view = ui::makeView<ui::ImageView>(cg::makeRect(x, y, size.width, size.height));
    view->setImage(image);
    view->setUserInteractionEnabled(true);
    return view;
}

ns::Ref<ui::ImageView> logoView(const cg::Rect& frame) {
    auto view = ui::makeView<ui::ImageView>(frame);
    view->layer()->setBorderWidth(0.5);
    view->layer()->setBorderColor(cg::Color::makeRGB(216 / 255.0, 216 / 255.0, 216 / 255.0, 1));
    return view;
}

// A single line is treated as a title and keeps the label's own text colour; any other line count
// is body text and turns grey.
ns::Ref<ui::Label> label(const cg::Rect& frame, double fontSize, long lines) {
    auto view = ui::makeView<ui::Label>(frame);
    view->setFont(ui::Font::systemFontOfSize(fontSize));
    view->setBackgroundColor(ui::Color::clearColor());
    view->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    view->setNumberOfLines(lines);
    if (lines != 1) view->setTextColor(ui::Color::grayColor());
    return view;
}

}  // namespace

void BusinessViewSytleOneCell::initWithFrame(const cg::Rect& frame) {
    BusinessViewCell::initWithFrame(frame);
    const double w = frame.size.width;
    showImageView = logoView(cg::makeRect(10, 15, 75, 50));
    // For a 320-wide cell the title is 320 - 75 - 40 = 205 wide and ends at x 300.
    titleLable = label(cg::makeRect(95, 15, w - 75 - 40, 15), 15, 1);
    const double titleHeight = titleLable->frame().size.height;
    contentLable = label(cg::makeRect(95, titleHeight + 3 + 15, w - 75 - 40, 35), 12, 2);
    const cg::Rect logo = showImageView->frame();
    // The logo ends at 15 + 50 = 65, so the line lands at y 80, the last point of the 81-point row
    // that the tab gives this layout.
    cellBgImageView = pictureView("line", 10, logo.origin.y + logo.size.height + 15);
    vipImageView = pictureView("SupplyVIPTwo", 9, 20);
    for (const auto& v : std::initializer_list<ns::Ref<ui::View>>{showImageView, titleLable, contentLable,
                                                                  cellBgImageView, vipImageView})
        contentView()->addSubview(v);
}

ns::Ref<BusinessViewSytleOneCell> BusinessViewSytleOneCell::make(const std::optional<std::string>& reuseIdentifier,
                                                                 double width) {
    // The height of 44 plays no part in the layout, which reads only the width; the table sets the
    // real row height.
    return ui::makeView<BusinessViewSytleOneCell>(cg::makeRect(0, 0, width, 44), ui::TableViewCellStyle::Default,
                                                  reuseIdentifier);
}

void BusinessViewSytleTwoCell::initWithFrame(const cg::Rect& frame) {
    BusinessViewCell::initWithFrame(frame);
    const double w = frame.size.width;
    cellBgImageView = pictureView("BusinessStyleTwoBg", 5, 5);
    const cg::Rect bg = cellBgImageView->frame();
    titleLable = label(cg::makeRect(7.5, 10, w - 40, 15), 15, 1);
    // 15 + 10 + 10 = 35: text and logo both start here, in the background picture's own
    // coordinates. Their horizontal places come from that picture's width, not the cell's.
    const double below = titleLable->frame().size.height + 10 + 10;
    contentLable = label(cg::makeRect(7.5, below, bg.size.width - 75 - 7.5 - 10, 45), 12, 3);
    showImageView = logoView(cg::makeRect(bg.size.width - 75 - 5, below, 75, 50));
    auto badge = ui::Image::imageNamed("BuyingAndSupplyVIPTwo");
    // The badge's width is needed before its view exists, so that its right edge can sit 5 points
    // inside the background; its y comes to 5 - 5 = 0, the picture's top.
    vipImageView = pictureView("BuyingAndSupplyVIPTwo", bg.size.width - 5 - halfSize(badge).width, bg.origin.y - 5);
    addSubview(cellBgImageView);
    for (const auto& v :
         std::initializer_list<ns::Ref<ui::View>>{vipImageView, titleLable, showImageView, contentLable})
        cellBgImageView->addSubview(v);
}

ns::Ref<BusinessViewSytleTwoCell> BusinessViewSytleTwoCell::make(const std::optional<std::string>& reuseIdentifier,
                                                                 double width) {
    return ui::makeView<BusinessViewSytleTwoCell>(cg::makeRect(0, 0, width, 44), ui::TableViewCellStyle::Default,
                                                  reuseIdentifier);
}
