// PNG through libpng's progressive reader, so that whole and partial data take one path.
#include <cairo.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/cg/Codecs.h"
#include "platform/cg/Image.h"
#include "platform/cg/Log.h"

namespace cg {

namespace {

struct PngRead {
    std::size_t width = 0, height = 0;
    bool interlaced = false;
    bool alpha = false;
    std::size_t rows = 0;  // rows complete (non-interlaced)
    bool done = false;
    bool tooBig = false;
    // BGRA, unpremultiplied, width * 4 per row: allocated whole when the first row arrives (not on the
    // header's word), and not cleared first unless interlaced passes read it back; the rows not read are
    // never looked at.
    std::unique_ptr<uint8_t[]> pixels;
};

void onError(png_structp png, png_const_charp msg) {
    logLine(std::string("png: ") + (msg ? msg : "error"));
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void onInfo(png_structp png, png_infop info) {
    auto* st = static_cast<PngRead*>(png_get_progressive_ptr(png));
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    if (!acceptableImageSize(w, h)) {
        st->tooBig = true;
        png_error(png, "image size out of range");
    }
    st->width = w, st->height = h;
    st->alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    st->interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
}

void onRow(png_structp png, png_bytep row, png_uint_32 rowNum, int) {
    auto* st = static_cast<PngRead*>(png_get_progressive_ptr(png));
    if (!row || rowNum >= st->height) return;
    std::size_t stride = st->width * 4;
    if (st->interlaced) {
        if (!st->pixels) st->pixels.reset(new uint8_t[st->height * stride]());
        png_progressive_combine_row(png, st->pixels.get() + rowNum * stride, row);
        return;
    }
    if (!st->pixels) st->pixels.reset(new uint8_t[st->height * stride]);
    std::memcpy(st->pixels.get() + rowNum * stride, row, stride);
    if (rowNum + 1 > st->rows) st->rows = rowNum + 1;
}

void onEnd(png_structp png, png_infop) {
    auto* st = static_cast<PngRead*>(png_get_progressive_ptr(png));
    st->done = true;
}

}  // namespace

DecodeResult decodePng(const uint8_t* data, std::size_t length) {
    DecodeResult result;
    if (!data || length < 8 || png_sig_cmp(data, 0, 8) != 0) {
        result.failed = length >= 8;
        return result;
    }
    PngRead st;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        result.failed = true;
        return result;
    }
    volatile bool error = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
        png_set_chunk_malloc_max(png, 8u << 20);
        // Every chunk's own checksum is still checked; the stream's second one costs a tenth of the
        // time of a large flat picture and catches nothing those do not.
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        png_set_progressive_read_fn(png, &st, onInfo, onRow, onEnd);
        png_process_data(png, info, const_cast<uint8_t*>(data), length);
    } else {
        error = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);

    std::size_t rows = st.done ? st.height : (st.interlaced ? 0 : st.rows);
    result.complete = st.done;
    // A checksum error in a critical chunk stops the reader like any other fault: damaged data,
    // not data that has yet to arrive.
    result.failed = error && !st.done;
    if (rows == 0 || st.width == 0 || !st.pixels) return result;
    // A partial image has the header's size; the rows not read stay transparent.
    bool partial = rows < st.height;
    cairo_surface_t* s = cairo_image_surface_create(st.alpha || partial ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                    static_cast<int>(st.width), static_cast<int>(st.height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return result;
    }
    cairo_surface_flush(s);
    PixelLayout bgra = PixelLayout::forBitmapInfo(static_cast<uint32_t>(AlphaInfo::First) | kBitmapByteOrder32Little);
    convertToNative(st.pixels.get(), st.width * 4, bgra, cairo_image_surface_get_data(s),
                    static_cast<std::size_t>(cairo_image_surface_get_stride(s)), st.width, rows);
    cairo_surface_mark_dirty(s);
    result.surface = s;
    result.rows = rows;
    return result;
}

namespace {
void writeToVector(png_structp png, png_bytep bytes, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + n);
}
void flushNothing(png_structp) {}
}  // namespace

std::vector<uint8_t> encodePng(const Image& image) {
    std::vector<uint8_t> out;
    bool opaque = image.isOpaque();
    std::size_t w = image.width(), h = image.height();
    // Unpremultiplied RGBA (or RGB dropped to three bytes) in memory order.
    std::vector<uint8_t> rgba = image.copyPixels(static_cast<uint32_t>(AlphaInfo::Last));
    if (opaque) {
        for (std::size_t i = 0, j = 0; i < w * h; ++i) {
            rgba[j++] = rgba[i * 4], rgba[j++] = rgba[i * 4 + 1], rgba[j++] = rgba[i * 4 + 2];
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    std::size_t stride = w * (opaque ? 3 : 4);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, writeToVector, flushNothing);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                     opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::size_t y = 0; y < h; ++y) png_write_row(png, rgba.data() + y * stride);
        png_write_end(png, info);
    } else {
        out.clear();
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace cg
