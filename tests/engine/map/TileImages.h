// Tile payloads for the request tests: PNG and JFIF JPEG encodings of pixels a function gives, and the
// empty-grid record.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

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
            unsigned char* d = &raw[(size_t(y) * side + x) * comps];
            d[0] = (unsigned char)(p >> 16), d[1] = (unsigned char)(p >> 8), d[2] = (unsigned char)p;
            if (alpha) d[3] = (unsigned char)(p >> 24);
        }
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr);
    TileBytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline TileBytes encodeJpeg(int side, uint8_t grey) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(side), c.image_height = JDIMENSION(side), c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(side) * 3, grey);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    TileBytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

inline TileBytes emptyRecord(unsigned char flag, size_t length = 20) {
    TileBytes b(length, 0);
    b[0] = 't', b[1] = 'a', b[2] = 'o', b[3] = 'n';
    if (length > 4) b[4] = flag;
    return b;
}
