// Decoding an image fully ahead of time, so that showing it later costs nothing, and the rule that
// gives raw image bytes their screen scale from the name they came under. Any thread.
#pragma once

#include <string_view>

#include "platform/ns/Object.h"
#include "platform/ui/graphics/Image.h"

/// The image drawn once into a fresh bitmap (premultiplied first, 32-bit little-endian), with the
/// image's scale and orientation up; nil when there is no image or no bitmap can be made for it.
ns::Ref<ui::Image> decodedImageWithImage(const ns::Ref<ui::Image>& image);

/// Scale 2 when "@2x." occurs among the five UTF-16 units that begin eight before the end of `key`
/// (a key of at least eight units), else 1.
double scaleForKey(std::string_view key);

/// Data is decoded, an image taken as it is, anything else gives nil; the result is rebuilt upright
/// at the scale of `key`.
ns::Ref<ui::Image> scaledImageForKey(std::string_view key, const ns::Id& imageOrData);
