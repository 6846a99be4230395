// Finds what a web view's data detectors make tappable in page text: telephone numbers and links
// (web addresses and mail addresses). Addresses and dates are not detected. Pure functions; any
// thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ui {

/// The detector kinds a web view can turn on (bits).
enum : unsigned {
    DataDetectorTypeNone = 0,
    DataDetectorTypePhoneNumber = 1u << 0,
    DataDetectorTypeLink = 1u << 1,
    DataDetectorTypeAddress = 1u << 2,
    DataDetectorTypeCalendarEvent = 1u << 3,
    DataDetectorTypeAll = ~0u,
};

struct DetectedItem {
    std::size_t offset = 0, length = 0;  // bytes of the text
    std::string address;                 // "tel:…", "http://…", "mailto:…"
};

/// Every item of the kinds in `types` found in the text, in order, not overlapping.
std::vector<DetectedItem> detectData(const std::string& text, unsigned types);

/// The address of the item that overlaps bytes [offset, offset + length) of the text, if any.
std::optional<std::string> detectedAddressAt(const std::string& text, std::size_t offset, std::size_t length,
                                             unsigned types);

}  // namespace ui
