/*
 * Turns a trade record, held as a dictionary, into what the screens show: flags, formatted dates,
 * picture addresses and badge positions. It also builds the small views that cells share. Picture
 * decisions start from pictures(), so hasPictures and showFirstPicture read the same list. The
 * builders of fixed-size views take their size from halfSize, which loads the named image to
 * measure it. Apart from the formatters kept per thread, the code here holds no state between
 * calls.
 */
#include "screens/supply/TradeRecord.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "images/WebCache.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Date.h"
#include "platform/ns/DateFormatter.h"
#include "platform/ns/Format.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"

namespace trade {

namespace {

// Years 1 to 9999 in seconds since 1970: the calendar's range the formats are written for.
constexpr double kEarliest = -62135596800.0;
// This is the last whole second of 31 December 9999 in UTC; one more would start year 10000.
constexpr double kLatest = 253402300799.0;

}  // namespace

bool flagOf(const ns::Ref<ns::Dictionary>& record, const char* key) { return record->integerForKey(key) == 1; }

std::string dateText(const ns::Ref<ns::Dictionary>& record, const char* key, const std::string& pattern) {
    double seconds = record->doubleForKey(key);
    // NaN has to be replaced before the clamp, which would pass it through because every
    // comparison with NaN is false. It fails both tests here and becomes 0, the start of 1970,
    // while an infinity goes to the end on its own side.
    if (!std::isfinite(seconds)) seconds = seconds > 0 ? kLatest : (seconds < 0 ? kEarliest : 0);
    seconds = std::clamp(seconds, kEarliest, kLatest);
    // One formatter per pattern and thread: cells format a date on every reuse while scrolling. It
    // follows the default time zone of the moment.
    thread_local std::map<std::string, ns::Ref<ns::DateFormatter>> formatters;
    // A pattern seen for the first time gets an empty entry from operator[]. Being a reference,
    // the assignment below fills the map itself.
    auto& formatter = formatters[pattern];
    if (!formatter) {
        formatter = ns::DateFormatter::make();
        formatter->setDateFormat(pattern);
    }
    return formatter->stringFromDate(*ns::Date::dateWithTimeIntervalSince1970(seconds));
}

std::vector<std::string> pictures(const ns::Ref<ns::Dictionary>& record) {
    std::vector<std::string> addresses;
    auto list = ns::asRef<ns::Array>(record->objectForStringKey("showpic"));
    if (!list) return addresses;
    for (std::size_t i = 0; i < list->count(); ++i) {
        auto element = ns::asRef<ns::Dictionary>(list->objectAtIndex(i));
        // One bad element discards the addresses already gathered: if the second of three is not a
        // dictionary, the result is empty, not one address.
        if (!element) return {};
        addresses.push_back(element->stringForKey("img"));
    }
    return addresses;
}

bool hasPictures(const ns::Ref<ns::Dictionary>& record) {
    const auto list = pictures(record);
    // The emptiness test must come first, since front() on an empty vector is undefined. Only the
    // first address counts, so a blank one followed by a good one still gives false.
    return !list.empty() && !list.front().empty();
}

std::string localizedFormat(const std::string& format, const std::string& value) {
    // The lookup uses the unfilled format as its key; filling in the value first would give a key
    // that changes with every record.
    return ns::format(ns::localizedString(format), value);
}

void showFirstPicture(ui::ImageView& view, const ns::Ref<ns::Dictionary>& record, const std::string& placeholder) {
    auto image = ui::Image::imageNamed(placeholder);
    const auto list = pictures(record);
    if (list.empty()) {
        // A reused view may still be loading the former record's picture. Without the cancel, that
        // download could finish later and replace the placeholder.
        cancelCurrentImageLoad(view);
        view.setImage(image);
        return;
    }
    setImageWithURL(view, WebImageURL(list.front()), image);
}

void placeVipBadge(ui::ImageView& vip, const ui::ImageView& headline, const cg::Rect& vipOwnFrame, bool showVip) {
    vip.setHidden(!showVip);
    // The frame is written in both cases because a reused cell may hold either one. It depends on
    // the headline's hidden state, so show or hide the headline before calling this.
    vip.setFrame(headline.isHidden() ? headline.frame() : vipOwnFrame);
}

cg::Size halfSize(const std::string& imageName) {
    auto image = ui::Image::imageNamed(imageName);
    // A name with no image gives a zero size, so the view is built but takes no room. An image of
    // 64 by 40 gives 32 by 20.
    if (!image) return {0, 0};
    return {image->size().width / 2, image->size().height / 2};
}

ns::Ref<ui::Label> makeLabel(const cg::Rect& frame, double fontSize, const ns::Ref<ui::Color>& colour) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setFont(ui::Font::systemFontOfSize(fontSize));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

// Colour parts run from 0 to 1, so a level of 51 becomes 0.2.
ns::Ref<ui::Color> grey(double level) { return ui::Color::colorWithRed(level / 255, level / 255, level / 255, 1); }

ns::Ref<ui::ImageView> makePicture(const std::string& imageName, double x, double y) {
    const cg::Size size = halfSize(imageName);
    auto view = ui::makeView<ui::ImageView>(cg::makeRect(x, y, size.width, size.height));
    view->setImage(ui::Image::imageNamed(imageName));
    view->setBackgroundColor(ui::Color::clearColor());
    return view;
}

ns::Ref<ui::Button> makeCallButton(double x, double y) {
    // The normal image alone sets the frame, and the highlighted one is shown in the same space.
    const cg::Size size = halfSize("call.png");
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(cg::makeRect(x, y, size.width, size.height));
    button->setImage(ui::Image::imageNamed("call.png"), ui::ControlStateNormal);
    button->setImage(ui::Image::imageNamed("CallHighlighted.png"), ui::ControlStateHighlighted);
    return button;
}

OneARowEnd addOneARowEnd(ui::View& content) {
    const double width = ui::Screen::mainScreen()->bounds().size.width;
    OneARowEnd end;
    // The badge's right edge stays 10 from the screen's right edge: on a screen 320 wide, a badge
    // 60 wide starts at 250. The call button below follows the same rule.
    end.headline =
        makePicture("BuyingAndSupplyTopOne.png", width - 10 - halfSize("BuyingAndSupplyTopOne.png").width, 15);
    end.headline->setHidden(true);
    content.addSubview(end.headline);
    end.phone = makeCallButton(width - 10 - halfSize("call.png").width, 41);
    content.addSubview(end.phone);
    // Unlike the badge and the button, the line has a fixed width: from 10 to 310, whatever the
    // screen's width.
    auto line = ui::makeView<ui::ImageView>(cg::makeRect(10, 80, 300, 1));
    line->setImage(ui::Image::imageNamed("line.png"));
    line->setBackgroundColor(ui::Color::clearColor());
    content.addSubview(line);
    return end;
}

}  // namespace trade
