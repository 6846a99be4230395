// The base screen's text helpers: its own hex colour parser and the HTML rewriting of list cells, share
// texts and detail pages. Main thread (a picture without size attributes is fetched to learn its size).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/cg/ImageSourceURL.h"
#include "platform/ns/Object.h"

namespace ui {
class Color;
}

namespace basehtml {

double colorComponentFrom(const std::string& text, std::size_t start, std::size_t length);
/// "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB" (alpha first); any other length is fully transparent.
ns::Ref<ui::Color> colorWithHexString(const std::string& text);
/// Plain text of HTML for list cells and share texts.
std::string flattenHTML(const std::string& html);
/// The detail page with each picture fitted to a 300-point-wide view.
std::string webViewflattenHTML(const std::string& html);
/// The limits of fetching the pixel size of a picture without size attributes (tests shorten them).
void setImageSizeLimitsForTesting(const std::optional<cg::ImageSourceURLLimits>& limits);

}  // namespace basehtml
