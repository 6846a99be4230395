/*
 * Compresses raw pixel rows into a JPEG in memory with libjpeg: set the parameters, feed the rows
 * one by one, then copy the result into a string.
 */
#include "fakes/kit/JpegWriter.h"

#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace fakes {

std::string encodeJpeg(const uint8_t* rows, int width, int height, int components, int quality, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and may replace it as it grows, so mem and size are final only
    // after jpeg_finish_compress(); freeing it is left to the caller.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const std::size_t stride = std::size_t(width) * std::size_t(components);
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines() advances next_scanline, which both picks the row and ends the
        // loop.
        JSAMPROW row = const_cast<uint8_t*>(rows + std::size_t(c.next_scanline) * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(mem), size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

}  // namespace fakes
