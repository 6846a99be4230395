// Decoding of PNG and JPEG data held in memory into the engine's 32-bit pixels (0xAARRGGBB words, top row
// first, every colour pixel opaque). A PNG with an alpha channel adds an alpha plane of width x height
// bytes behind the pixels. Buffers come from VMalloc; the caller frees them with VFree. Any thread.
#pragma once

#include <cstdint>

#include "engine/platform/draw/VGraphics.h"

namespace zazengine {

/// Largest image side and pixel count decoded; larger headers are refused before anything is allocated.
inline constexpr uint32_t kVMaxImageSide = 16383;
inline constexpr uint64_t kVMaxImagePixels = uint64_t(1) << 24;

/// `*size` is the input length on entry and the output byte size on return. Null on any failure.
/// Deliberately refused, as the engine's own images never use them: 16-bit samples, and interlaced
/// images other than 8-bit grey or 8-bit palette.
uint8_t* DecodePngToBitmap(const uint8_t* data, int* size);
/// The same decode as a new bitmap record (with its alpha plane when the image has one).
tagVBitmap* DecodePngToBitmapRecord(const uint8_t* data, int* size);
/// Width, height and the bit depth (32) come back through the optional out-parameters.
uint8_t* DecodeJpegFromMemory(const uint8_t* data, int* size, int* width, int* height, int* bits);

}  // namespace zazengine
