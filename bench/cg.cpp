// Drawing and decoding through cg against the same work done with cairo, pango, libpng and libjpeg
// directly: decoding a 640 x 960 JPEG and a 256 x 256 PNG, and drawing a 640 x 960 frame of ten rows
// (a picture, two lines of Chinese text, a rounded button with a gradient). Text layouts are built
// the same way on both sides (one pango context over the pinned font, hinting off). Prints the ratios.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "RowFrame.h"
#include "platform/cg/Context.h"
#include "platform/cg/ImageSource.h"
#include "platform/cg/Text.h"

namespace {

// Encoded on the first call and kept in the static, so the cg benchmark and the direct one decode
// the very same bytes.
const ns::Ref<ns::Data>& jpegBytes() {
    static auto d = cg::jpegRepresentation(picture(640, 960), 0.8);
    return d;
}
const ns::Ref<ns::Data>& pngBytes() {
    static auto d = cg::pngRepresentation(picture(256, 256));
    return d;
}

// --- Direct decoders -------------------------------------------------------------------------

struct JpegErr {
    // Must stay the first member: libjpeg only knows the address of pub, and jpegExit casts that
    // address back to the whole JpegErr to reach jump.
    jpeg_error_mgr pub;
    jmp_buf jump;
};
// libjpeg requires error_exit not to return, so this jumps back to the setjmp in directJpeg, which
// destroys the decompressor and returns null.
void jpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }

cairo_surface_t* directJpeg(const ns::Data& data) {
    jpeg_decompress_struct cinfo;
    JpegErr err;
    // The error manager is installed before jpeg_create_decompress because creating the
    // decompressor can already report an error through it.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    // The source only points into data, which therefore has to outlive the decode.
    jpeg_mem_src(&cinfo, data.bytes(), data.length());
    jpeg_read_header(&cinfo, TRUE);
    // Set after jpeg_read_header, which fills in the default output format, and before
    // jpeg_start_decompress, which fixes it. BGRX is the byte order of cairo's RGB24 on a
    // little-endian machine, so rows need no conversion.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(cinfo.output_width), int(cinfo.output_height));
    uint8_t* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and picks the
    // next row. Rows are placed by cairo's stride, which may be wider than width × 4.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = base + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // The pixels were written behind cairo's back, so it has to be told before the surface is used
    // as a source.
    cairo_surface_mark_dirty(s);
    return s;
}

// A read cursor over borrowed bytes: n is the total length and at the offset of the next unread
// byte, with at never exceeding n.
struct PngIn {
    const uint8_t* p;
    std::size_t n, at;
};
void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<PngIn*>(png_get_io_ptr(png));
    // png_error does not return; it jumps to the setjmp in directPng, so a truncated input never
    // reaches the memcpy.
    if (in->at + n > in->n) png_error(png, "short");
    std::memcpy(out, in->p + in->at, n);
    in->at += n;
}

cairo_surface_t* directPng(const ns::Data& data) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngIn in{data.bytes(), data.length(), 0};
    cairo_surface_t* s = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return s;
    }
    png_set_read_fn(png, &in, pngRead);
    png_read_info(png, info);
    // These transformations bring every PNG colour type to four 8-bit channels in B, G, R, A
    // order: palettes, low-depth greys and transparency chunks are expanded, 16-bit samples cut to
    // 8, grey widened to RGB, and an opaque alpha of 0xff added where the image has none. They
    // must be requested before png_read_update_info, which makes the row layout reflect them.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    uint8_t* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = base + y * stride;
        png_read_row(png, row, nullptr);
        // cairo's ARGB32 holds premultiplied colour while PNG stores it straight. Adding 127
        // rounds to nearest: a channel of 200 at alpha 128 gives (25600 + 127) / 255 = 100; alpha
        // 255 leaves the channel unchanged and alpha 0 clears it.
        for (int x = 0; x < w; ++x) {  // premultiply in place
            uint8_t* p = row + x * 4;
            unsigned a = p[3];
            p[0] = uint8_t((p[0] * a + 127) / 255), p[1] = uint8_t((p[1] * a + 127) / 255),
            p[2] = uint8_t((p[2] * a + 127) / 255);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    cairo_surface_mark_dirty(s);
    return s;
}

// --- The frame -------------------------------------------------------------------------------

void cgFrame(const ns::Ref<cg::Image>& thumb, const ns::Ref<cg::Font>& font, const ns::Ref<cg::Gradient>& g) {
    auto ctx = cg::Context::createBitmap(nullptr, 640, 960, 8, 0, cg::ColorSpace::deviceRGB(), kBGRA);
    // Two pixels per point with the y axis turned over: point (0, 0) lands on (0, 960), the top
    // left of the y-up bitmap, and (320, 480) on (640, 0).
    ctx->concatCTM({2, 0, 0, -2, 0, 960});  // points, y down
    ctx->setRGBFillColor(1, 1, 1, 1);
    ctx->fillRect({0, 0, 320, 480});
    for (int i = 0; i < 10; ++i) {
        double y = i * kRowHeight;
        ctx->saveGState();
        // Images draw y-up, so the flipped axis is turned back around the picture's bottom edge;
        // in the first row, y = 0, it covers points 4 to 44. At 60 × 40 points the 120 × 80
        // thumbnail maps pixel for pixel.
        ctx->translateCTM(8, y + 4 + 40);
        ctx->scaleCTM(1, -1);
        ctx->drawImage({0, 0, 60, 40}, thumb);
        ctx->restoreGState();
        ctx->setRGBFillColor(0.1, 0.1, 0.1, 1);
        cg::drawText(*ctx, kLine1, font, {76, y + 4, 170, 20}, cg::LineBreakMode::TailTruncation,
                     cg::TextAlignment::Left);
        cg::drawText(*ctx, kLine2, font, {76, y + 24, 170, 20}, cg::LineBreakMode::TailTruncation,
                     cg::TextAlignment::Left);
        // A clip can only be narrowed, so without this save and the restore below, the later rows
        // would be confined to the first button. The gradient runs over exactly the button's 28
        // points of height, from y + 10 to y + 38.
        ctx->saveGState();
        auto button = cg::Path::withRoundedRect({254, y + 10, 58, 28}, 8, 8);
        ctx->addPath(*button);
        ctx->clip();
        ctx->drawLinearGradient(g, {0, y + 10}, {0, y + 38}, 0);
        ctx->restoreGState();
    }
    benchmark::DoNotOptimize(ctx->data());
}

// --- Benchmarks ------------------------------------------------------------------------------

void BM_CgDecodeJpeg(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cg::decodeImage(jpegBytes()));
}
void BM_DirectDecodeJpeg(benchmark::State& state) {
    // Destroying the surface inside the loop keeps memory flat over the iterations and counts its
    // release in the measured time.
    for (auto _ : state) cairo_surface_destroy(directJpeg(*jpegBytes()));
}
void BM_CgDecodePng(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cg::decodeImage(pngBytes()));
}
void BM_DirectDecodePng(benchmark::State& state) {
    for (auto _ : state) cairo_surface_destroy(directPng(*pngBytes()));
}
void BM_CgFrame(benchmark::State& state) {
    // The picture, font and gradient are made once outside the timed loop; the bitmap context is
    // created anew for each frame inside cgFrame and so is measured.
    auto thumb = picture(120, 80);
    auto font = cg::Font::create("", 14, false);
    auto g = cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {0.95, 0.95, 1, 1, 0.3, 0.4, 0.9, 1},
                                                     {0, 1});
    for (auto _ : state) cgFrame(thumb, font, g);
}
void BM_DirectFrame(benchmark::State& state) {
    // Uses a thumbnail of the same size as BM_CgFrame, handed over as its cairo surface so that
    // directFrame draws it without cg.
    auto thumb = picture(120, 80);
    for (auto _ : state) directFrame(thumb->surface());
}

}  // namespace

// main pairs results by these names, BM_Cg and BM_Direct followed by the same suffix, so a renamed
// function drops out of the printed ratios.
BENCHMARK(BM_CgDecodeJpeg);
BENCHMARK(BM_DirectDecodeJpeg);
BENCHMARK(BM_CgDecodePng);
BENCHMARK(BM_DirectDecodePng);
BENCHMARK(BM_CgFrame);
BENCHMARK(BM_DirectFrame);

int main(int argc, char** argv) {
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    for (const char* what : {"DecodeJpeg", "DecodePng", "Frame"}) {
        auto ours = reporter.times.find(std::string("BM_Cg") + what);
        auto ref = reporter.times.find(std::string("BM_Direct") + what);
        // A benchmark left out by a command-line filter has no entry, so its pair is skipped; the
        // check on the reference also avoids dividing by zero. A ratio of 1.1 means cg took 10%
        // longer than the direct code.
        if (ours != reporter.times.end() && ref != reporter.times.end() && ref->second > 0) {
            std::string o = std::string("BM_Cg") + what, d = std::string("BM_Direct") + what;
            std::printf("ratio %-10s cg / direct: wall %.3f, cpu %.3f (target <= 1.2)\n", what,
                        ours->second / ref->second, reporter.cpu[o] / reporter.cpu[d]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
