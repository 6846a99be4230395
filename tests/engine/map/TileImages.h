// Tile payloads for the request tests: PNG and JFIF JPEG encodings of pixels a function gives, and the
// empty-grid record.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fakes/kit/JpegWriter.h"

using TileBytes = std::vector<unsigned char>;

/// pixel(x, y) as 0xAARRGGBB; RGBA when alpha, else RGB.
inline TileBytes encodePng(int side, const std::function<uint32_t(int, int)>& pixel, bool alpha = false) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = unsigned(side);
    image.height = unsigned(side);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    int comps = alpha ? 4 : 3;
    std::vector<unsigned char> raw(size_t(side) * side * comps);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint32_t p = pixel(x, y);
            // The offset counts whole pixels, then components: with side 256 in RGB, pixel (2, 1)
            // starts at (256 + 2) * 3 = 774.
            unsigned char* d = &raw[(size_t(y) * side + x) * comps];
            d[0] = (unsigned char)(p >> 16), d[1] = (unsigned char)(p >> 8), d[2] = (unsigned char)p;
            if (alpha) d[3] = (unsigned char)(p >> 24);
        }
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only works out the size needed. The second call must pass the
    // same image and flags, or that size need not hold; the row stride of 0 says the rows are
    // packed without padding.
    png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr);
    TileBytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline TileBytes encodeJpeg(int side, uint8_t grey) {
    const std::vector<uint8_t> rgb(std::size_t(side) * side * 3, grey);
    const std::string jpeg = fakes::encodeJpeg(rgb.data(), side, side, 3, 90);
    return TileBytes(jpeg.begin(), jpeg.end());
}

inline TileBytes emptyRecord(unsigned char flag, size_t length = 20) {
    TileBytes b(length, 0);
    // These four bytes are written unconditionally, so length must be at least 4. A length of
    // exactly 4 gives a record that stops before its flag.
    b[0] = 't', b[1] = 'a', b[2] = 'o', b[3] = 'n';
    if (length > 4) b[4] = flag;
    return b;
}
