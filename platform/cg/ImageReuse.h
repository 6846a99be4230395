// Reusing an image for the next picture of the same size: a frame shown again and again (the map's)
// takes its new pixels in place instead of a fresh allocation. Only for an image its caller alone holds:
// images are otherwise unchanging. Any thread that holds the image alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cg/Image.h"

namespace cg {

/// Copies the pixels (rows of `bytesPerRow`, in the layout of `bitmapInfo`) into the image. False,
/// changing nothing, for another size, a layout of another opacity, an unsupported layout or no data.
bool replaceImagePixels(Image& image, const uint8_t* data, std::size_t bytesPerRow, uint32_t bitmapInfo,
                        std::size_t width, std::size_t height);

}  // namespace cg
