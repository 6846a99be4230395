// JPEG through libjpeg with a suspending source: data that ends early stops decoding where it ends
// instead of inventing the rest.
#include <cairo.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/cg/Codecs.h"
#include "platform/cg/Image.h"
#include "platform/cg/Log.h"

namespace cg {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) {
    char msg[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, msg);
    logLine(std::string("jpeg: ") + msg);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void outputNothing(j_common_ptr) {}

/// The source over the bytes there are. Huffman-coded data suspends where they end; libjpeg's
/// arithmetic decoder cannot, so inside its scans the source ends the data with an end marker instead
/// and notes that it ran out: what is decoded from then on is invented and not kept.
struct Source {
    jpeg_source_mgr pub;
    bool inScans = false;
    bool ranOut = false;
};

void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (!src->inScans || !cinfo->arith_code) return FALSE;  // suspend: nothing more has arrived
    static const JOCTET endMarker[2] = {0xFF, JPEG_EOI};
    src->ranOut = true;
    src->pub.next_input_byte = endMarker;
    src->pub.bytes_in_buffer = sizeof endMarker;
    return TRUE;
}
void skipInput(j_decompress_ptr cinfo, long n) {
    auto* src = cinfo->src;
    if (n <= 0) return;
    if (static_cast<std::size_t>(n) > src->bytes_in_buffer) {
        src->next_input_byte += src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
    } else {
        src->next_input_byte += n;
        src->bytes_in_buffer -= static_cast<std::size_t>(n);
    }
}
void termSource(j_decompress_ptr) {}

// Adobe CMYK and YCCK files store inverted ink amounts.
void cmykRowToNative(const uint8_t* in, uint8_t* out, std::size_t width, bool inverted) {
    for (std::size_t x = 0; x < width; ++x, in += 4, out += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        uint32_t px = 0xff000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
        std::memcpy(out, &px, 4);
    }
}

}  // namespace

DecodeResult decodeJpeg(const uint8_t* data, std::size_t length) {
    DecodeResult result;
    if (!data || length < 3 || data[0] != 0xFF || data[1] != 0xD8) {
        result.failed = length >= 3;
        return result;
    }
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Source source;
    jpeg_source_mgr& src = source.pub;
    cairo_surface_t* volatile surface = nullptr;
    volatile std::size_t rows = 0;
    std::vector<uint8_t> cmykRow;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = outputNothing;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        result.failed = true;
        if (surface && rows == 0) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        if (!surface) return result;
        // Rows decoded before the error are kept, as with data that ends early; the data is still
        // reported damaged.
        goto partial;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = 256L << 20;
    src.next_input_byte = data;
    src.bytes_in_buffer = length;
    src.init_source = initSource;
    src.fill_input_buffer = fillInput;
    src.skip_input_data = skipInput;
    src.resync_to_restart = jpeg_resync_to_restart;
    src.term_source = termSource;
    cinfo.src = &src;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return result;
    }
    source.inScans = true;
    if (!acceptableImageSize(cinfo.image_width, cinfo.image_height)) {
        logLine("jpeg: image size out of range " + std::to_string(cinfo.image_width) + "x" +
                std::to_string(cinfo.image_height));
        jpeg_destroy_decompress(&cinfo);
        result.failed = true;
        return result;
    }
    {
        bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
        bool inverted = cinfo.saw_Adobe_marker;
        if (!jpeg_start_decompress(&cinfo) || source.ranOut) {
            jpeg_destroy_decompress(&cinfo);
            return result;  // progressive data waits for the whole file
        }
        std::size_t w = cinfo.output_width, h = cinfo.output_height;
        if (cmyk) cmykRow.resize(w * 4);
        while (cinfo.output_scanline < cinfo.output_height) {
            if (!surface) {
                surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h));
                if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) break;
                cairo_surface_flush(surface);
            }
            uint8_t* base = cairo_image_surface_get_data(surface);
            std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
            uint8_t* rowPtr = cmyk ? cmykRow.data() : base + cinfo.output_scanline * stride;
            JSAMPROW row = rowPtr;
            std::size_t at = cinfo.output_scanline;
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1 || source.ranOut) break;  // data ends here
            if (cmyk) cmykRowToNative(cmykRow.data(), base + at * stride, w, inverted);
            rows = at + 1;
        }
        // With every row there, the data is complete only once the end marker is read too.
        if (cinfo.output_scanline == cinfo.output_height && !source.ranOut)
            result.complete = jpeg_finish_decompress(&cinfo) && !source.ranOut;
        jpeg_destroy_decompress(&cinfo);
    }
partial:
    if (!surface) return result;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || rows == 0) {
        cairo_surface_destroy(surface);
        result.complete = false;
        return result;
    }
    cairo_surface_mark_dirty(surface);
    int h = cairo_image_surface_get_height(surface);
    if (static_cast<std::size_t>(h) == rows) {
        result.surface = surface;
        result.rows = rows;
        return result;
    }
    // A partial image keeps the header's size; the rows not decoded stay transparent.
    int w = cairo_image_surface_get_width(surface);
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(part) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(part);
        cairo_surface_destroy(surface);
        result.complete = false;
        return result;
    }
    cairo_surface_flush(part);
    auto* to = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(part));
    const auto* from = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    std::size_t toStride = static_cast<std::size_t>(cairo_image_surface_get_stride(part)) / 4;
    std::size_t fromStride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) / 4;
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x)
            to[y * toStride + x] = from[y * fromStride + x] | 0xff000000u;  // the unused byte may be anything
    }
    cairo_surface_mark_dirty(part);
    cairo_surface_destroy(surface);
    result.surface = part;
    result.rows = rows;
    result.complete = false;
    return result;
}

std::vector<uint8_t> encodeJpeg(const Image& image, double quality) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* volatile buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = outputNothing;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 4;
    // Premultiplied pixels without their alpha: transparent parts come out black.
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    int q = static_cast<int>(quality * 100 + 0.5);
    jpeg_set_quality(&cinfo, q < 1 ? 1 : (q > 100 ? 100 : q), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    cairo_surface_flush(image.surface());
    const uint8_t* base = cairo_image_surface_get_data(image.surface());
    std::size_t stride = image.bytesPerRow();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(base + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    buffer = out;
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

}  // namespace cg
