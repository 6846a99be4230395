// How the supply and purchase-request screens show their records in cells and the detail: dates in
// the device's time zone, the pictures, and the VIP badge's place beside the headline badge (fields
// are read with the dictionary's typed readers). Shared by the tabs' cells, the merchant detail's
// lists and the detail screen. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace trade {

/// Whether the flag at key of the record (never nil) is set: its integer value is 1.
bool flagOf(const ns::Ref<ns::Dictionary>& record, const char* key);
/// Seconds since 1970 at key, formatted with the pattern in the default time zone. A time past the
/// calendar's range (or not a number) is brought to its nearest end, never thrown on.
std::string dateText(const ns::Ref<ns::Dictionary>& record, const char* key, const std::string& pattern);
/// The "img" addresses of the record's "showpic" in order; a "showpic" that is not an array, or an
/// element that is not a dictionary, gives no pictures. Empty addresses are kept as "".
std::vector<std::string> pictures(const ns::Ref<ns::Dictionary>& record);
/// Whether the record has pictures to show: "showpic" has elements and the first one's "img" is not empty.
bool hasPictures(const ns::Ref<ns::Dictionary>& record);
/// The format looked up as a localisable string, filled with one text.
std::string localizedFormat(const std::string& format, const std::string& value);

/// Shows the first picture of the record in the view with the placeholder meanwhile; without a
/// picture the view's pending download is dropped and the placeholder set without a download.
void showFirstPicture(ui::ImageView& view, const ns::Ref<ns::Dictionary>& record, const std::string& placeholder);

/// Shows or hides the VIP badge; a shown badge stands in the headline badge's place while that is
/// hidden and at its own place otherwise (a reused cell moves it back).
void placeVipBadge(ui::ImageView& vip, const ui::ImageView& headline, const cg::Rect& vipOwnFrame, bool showVip);

// ---- views the cells and the detail build alike ----
/// Half the picture's pixel size: the app's own pictures are laid out so.
cg::Size halfSize(const std::string& imageName);
/// A label with a clear background and the system font of the size.
ns::Ref<ui::Label> makeLabel(const cg::Rect& frame, double fontSize, const ns::Ref<ui::Color>& colour);
/// Grey of the level out of 255, opaque.
ns::Ref<ui::Color> grey(double level);
/// An image view of the picture at half its pixel size, clear, at (x, y).
ns::Ref<ui::ImageView> makePicture(const std::string& imageName, double x, double y);
/// The call button: "call.png", highlighted "CallHighlighted.png", at half their size at (x, y).
ns::Ref<ui::Button> makeCallButton(double x, double y);

/// The right end and the bottom of a one-a-row cell: the headline badge (hidden) beside the title,
/// the call button under it and the separator along the bottom, added to the content view.
struct OneARowEnd {
    ns::Ref<ui::ImageView> headline;
    ns::Ref<ui::Button> phone;
};
OneARowEnd addOneARowEnd(ui::View& content);

/// Pattern of the cells' dates.
inline constexpr const char* kDayPattern = "yyyy-MM-dd";

}  // namespace trade
