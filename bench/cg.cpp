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

#include "platform/cg/Context.h"
#include "platform/cg/ImageSource.h"
#include "platform/cg/Text.h"

namespace {

constexpr uint32_t kBGRA = static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little;
const char* kLine1 = "企业供求信息发布平台商家展示产品";
const char* kLine2 = "联系客户获取行业资讯和最新动态";

// A busy picture (so the codecs have real work), encoded once by cg.
ns::Ref<cg::Image> picture(std::size_t w, std::size_t h) {
    auto ctx = cg::Context::createBitmap(nullptr, w, h, 8, 0, cg::ColorSpace::deviceRGB(), kBGRA);
    auto g =
        cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {1, 0.2, 0.1, 1, 0.1, 0.3, 1, 0.6}, {});
    ctx->drawLinearGradient(g, {0, 0}, {double(w), double(h)}, 3);
    for (int i = 0; i < 200; ++i) {
        ctx->setRGBFillColor((i * 37 % 255) / 255.0, (i * 91 % 255) / 255.0, (i * 53 % 255) / 255.0, 0.7);
        ctx->fillEllipseInRect({double(i * 97 % w), double(i * 61 % h), 10.0 + i % 40, 10.0 + i % 30});
    }
    return ctx->createImage();
}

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
    jpeg_error_mgr pub;
    jmp_buf jump;
};
void jpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }

cairo_surface_t* directJpeg(const ns::Data& data) {
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.bytes(), data.length());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(cinfo.output_width), int(cinfo.output_height));
    uint8_t* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = base + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    cairo_surface_mark_dirty(s);
    return s;
}

struct PngIn {
    const uint8_t* p;
    std::size_t n, at;
};
void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<PngIn*>(png_get_io_ptr(png));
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

constexpr double kRowHeight = 48;  // points; ten rows fill 480

void cgFrame(const ns::Ref<cg::Image>& thumb, const ns::Ref<cg::Font>& font, const ns::Ref<cg::Gradient>& g) {
    auto ctx = cg::Context::createBitmap(nullptr, 640, 960, 8, 0, cg::ColorSpace::deviceRGB(), kBGRA);
    ctx->concatCTM({2, 0, 0, -2, 0, 960});  // points, y down
    ctx->setRGBFillColor(1, 1, 1, 1);
    ctx->fillRect({0, 0, 320, 480});
    for (int i = 0; i < 10; ++i) {
        double y = i * kRowHeight;
        ctx->saveGState();
        ctx->translateCTM(8, y + 4 + 40);
        ctx->scaleCTM(1, -1);
        ctx->drawImage({0, 0, 60, 40}, thumb);
        ctx->restoreGState();
        ctx->setRGBFillColor(0.1, 0.1, 0.1, 1);
        cg::drawText(*ctx, kLine1, font, {76, y + 4, 170, 20}, cg::LineBreakMode::TailTruncation,
                     cg::TextAlignment::Left);
        cg::drawText(*ctx, kLine2, font, {76, y + 24, 170, 20}, cg::LineBreakMode::TailTruncation,
                     cg::TextAlignment::Left);
        ctx->saveGState();
        auto button = cg::Path::withRoundedRect({254, y + 10, 58, 28}, 8, 8);
        ctx->addPath(*button);
        ctx->clip();
        ctx->drawLinearGradient(g, {0, y + 10}, {0, y + 38}, 0);
        ctx->restoreGState();
    }
    benchmark::DoNotOptimize(ctx->data());
}

struct Direct {
    PangoContext* pango;
    PangoFontDescription* font;
};

Direct& direct() {
    static Direct d = [] {
        FcConfig* config = FcConfigCreate();
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(TD_SOURCE_DIR "/resources/fonts/fonts.conf"),
                             FcTrue);
        FcConfigBuildFonts(config);
        PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        FcConfigDestroy(config);
        PangoContext* ctx = pango_font_map_create_context(map);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, o);
        cairo_font_options_destroy(o);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        PangoFontDescription* f = pango_font_description_from_string("WenQuanYi Micro Hei");
        pango_font_description_set_absolute_size(f, 14 * PANGO_SCALE);
        return Direct{ctx, f};
    }();
    return d;
}

void directText(cairo_t* cr, const char* text, double x, double y) {
    PangoLayout* layout = pango_layout_new(direct().pango);
    pango_layout_set_font_description(layout, direct().font);
    pango_layout_set_text(layout, text, -1);
    pango_layout_set_width(layout, 170 * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_height(layout, -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void directFrame(cairo_surface_t* thumb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 960);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, 2, 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    double tw = cairo_image_surface_get_width(thumb), th = cairo_image_surface_get_height(thumb);
    for (int i = 0; i < 10; ++i) {
        double y = i * kRowHeight;
        cairo_save(cr);
        cairo_rectangle(cr, 8, y + 4, 60, 40);
        cairo_clip(cr);
        cairo_translate(cr, 8, y + 4);
        cairo_scale(cr, 60 / tw, 40 / th);
        cairo_set_source_surface(cr, thumb, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        directText(cr, kLine1, 76, y + 4);
        directText(cr, kLine2, 76, y + 24);
        cairo_save(cr);
        double x0 = 254, y0 = y + 10, w = 58, h = 28, r = 8;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x0 + w - r, y0 + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x0 + w - r, y0 + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x0 + r, y0 + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y0 + h);
        cairo_pattern_add_color_stop_rgba(g, 0, 0.95, 0.95, 1, 1);
        cairo_pattern_add_color_stop_rgba(g, 1, 0.3, 0.4, 0.9, 1);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        cairo_restore(cr);
    }
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// --- Benchmarks ------------------------------------------------------------------------------

void BM_CgDecodeJpeg(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cg::decodeImage(jpegBytes()));
}
void BM_DirectDecodeJpeg(benchmark::State& state) {
    for (auto _ : state) cairo_surface_destroy(directJpeg(*jpegBytes()));
}
void BM_CgDecodePng(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cg::decodeImage(pngBytes()));
}
void BM_DirectDecodePng(benchmark::State& state) {
    for (auto _ : state) cairo_surface_destroy(directPng(*pngBytes()));
}
void BM_CgFrame(benchmark::State& state) {
    auto thumb = picture(120, 80);
    auto font = cg::Font::create("", 14, false);
    auto g = cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {0.95, 0.95, 1, 1, 0.3, 0.4, 0.9, 1},
                                                     {0, 1});
    for (auto _ : state) cgFrame(thumb, font, g);
}
void BM_DirectFrame(benchmark::State& state) {
    auto thumb = picture(120, 80);
    for (auto _ : state) directFrame(thumb->surface());
}

// Keeps each run's time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
            cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, cpu;
};

}  // namespace

BENCHMARK(BM_CgDecodeJpeg);
BENCHMARK(BM_DirectDecodeJpeg);
BENCHMARK(BM_CgDecodePng);
BENCHMARK(BM_DirectDecodePng);
BENCHMARK(BM_CgFrame);
BENCHMARK(BM_DirectFrame);

int main(int argc, char** argv) {
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    cg::setFontConfigFile(TD_SOURCE_DIR "/resources/fonts/fonts.conf");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* what : {"DecodeJpeg", "DecodePng", "Frame"}) {
        auto ours = reporter.times.find(std::string("BM_Cg") + what);
        auto ref = reporter.times.find(std::string("BM_Direct") + what);
        if (ours != reporter.times.end() && ref != reporter.times.end() && ref->second > 0) {
            std::string o = std::string("BM_Cg") + what, d = std::string("BM_Direct") + what;
            std::printf("ratio %-10s cg / direct: wall %.3f, cpu %.3f (target <= 1.2)\n", what,
                        ours->second / ref->second, reporter.cpu[o] / reporter.cpu[d]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
