// The reference frame of the drawing benchmarks: a 640 x 960 screen of ten rows (a picture, two lines
// of Chinese text, a rounded button with a gradient), drawn directly with cairo and pango, with text
// laid out as cg lays it out (one pango context over the pinned font, hinting off). Each benchmark is
// its own program, so everything here lives in an unnamed namespace.
#pragma once

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "platform/cg/Context.h"
#include "tests/support/SourceDir.h"

namespace {

// Alpha first in a little-endian 32-bit word puts the bytes in memory as B, G, R, A.
constexpr uint32_t kBGRA = static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little;
const char* kLine1 = "企业供求信息发布平台商家展示产品";
const char* kLine2 = "联系客户获取行业资讯和最新动态";
constexpr double kRowHeight = 48;  // points; ten rows fill 480

// Both sizes must be above zero, since they are divisors below.
ns::Ref<cg::Image> picture(std::size_t w, std::size_t h) {
    auto ctx = cg::Context::createBitmap(nullptr, w, h, 8, 0, cg::ColorSpace::deviceRGB(), kBGRA);
    auto g =
        cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {1, 0.2, 0.1, 1, 0.1, 0.3, 1, 0.6}, {});
    ctx->drawLinearGradient(g, {0, 0}, {double(w), double(h)}, 3);
    for (int i = 0; i < 200; ++i) {
        // The multipliers scatter the colours without a random source, so each run draws the same
        // picture. For i = 10 the red is 370 % 255 = 115, the green 145 and the blue 20.
        ctx->setRGBFillColor((i * 37 % 255) / 255.0, (i * 91 % 255) / 255.0, (i * 53 % 255) / 255.0, 0.7);
        // In a 120 x 80 picture, i = 10 puts a 20 x 20 ellipse at (10, 50). Those near the far
        // edges run past the bitmap and are cut off.
        ctx->fillEllipseInRect({double(i * 97 % w), double(i * 61 % h), 10.0 + i % 40, 10.0 + i % 30});
    }
    return ctx->createImage();
}

struct Direct {
    PangoContext* pango;
    PangoFontDescription* font;
};

// Built on the first call and kept for the rest of the program, so the first text drawn also pays
// for loading the fonts.
Direct& direct() {
    static Direct d = [] {
        FcConfig* config = FcConfigCreate();
        // The temporary path string lives until this call returns, which is as long as its c_str()
        // is needed.
        FcConfigParseAndLoad(
            config, reinterpret_cast<const FcChar8*>((td::sourceDir() + "/resources/fonts/fonts.conf").c_str()),
            FcTrue);
        FcConfigBuildFonts(config);
        // Asks for the FreeType kind by name because the cast below needs a font map based on
        // fontconfig.
        PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        // Drops only this function's reference; the font map holds its own.
        FcConfigDestroy(config);
        PangoContext* ctx = pango_font_map_create_context(map);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, o);
        cairo_font_options_destroy(o);
        // Together with the hinting switched off above, this keeps fractional glyph positions.
        pango_context_set_round_glyph_positions(ctx, FALSE);
        PangoFontDescription* f = pango_font_description_from_string("WenQuanYi Micro Hei");
        // An absolute size is not multiplied by a screen resolution: 14 units here become 28
        // pixels under the frame's scale of 2.
        pango_font_description_set_absolute_size(f, 14 * PANGO_SCALE);
        return Direct{ctx, f};
    }();
    return d;
}

// x and y are the top left corner of the text, not its baseline. The layout is made anew on each
// call, so its cost is part of the frame.
void directText(cairo_t* cr, const char* text, double x, double y) {
    PangoLayout* layout = pango_layout_new(direct().pango);
    pango_layout_set_font_description(layout, direct().font);
    pango_layout_set_text(layout, text, -1);
    // Text starting at 76 ends by 246, 8 points before the button. Sixteen full-width characters
    // of 14 points need 224, so the line is cut.
    pango_layout_set_width(layout, 170 * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    // A negative height counts lines, so -1 allows one line before the ellipsis.
    pango_layout_set_height(layout, -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void directFrame(cairo_surface_t* thumb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 960);
    cairo_t* cr = cairo_create(s);
    // From here on units are points: 320 x 480, which ten rows of 48 fill exactly.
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
        // The source is set after this scale because cairo fixes a pattern to the transformation
        // in force at that moment. A 120 x 80 thumbnail is scaled by 0.5, then doubled by the
        // frame's scale, so its pixels map one to one.
        cairo_scale(cr, 60 / tw, 40 / th);
        cairo_set_source_surface(cr, thumb, 0, 0);
        // Repeats the border pixels, so filtering does not blend the picture's edges with
        // transparency.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        directText(cr, kLine1, 76, y + 4);
        directText(cr, kLine2, 76, y + 24);
        cairo_save(cr);
        double x0 = 254, y0 = y + 10, w = 58, h = 28, r = 8;
        // Drops the current point left by the text, which the first arc would otherwise join with
        // a line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x0 + w - r, y0 + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x0 + w - r, y0 + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x0 + r, y0 + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        // The rounded outline becomes the clip, so the paint below fills just the button; the
        // restore lifts it before the next row.
        cairo_clip(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y0 + h);
        cairo_pattern_add_color_stop_rgba(g, 0, 0.95, 0.95, 1, 1);
        cairo_pattern_add_color_stop_rgba(g, 1, 0.3, 0.4, 0.9, 1);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        cairo_restore(cr);
    }
    // Finishes pending drawing before the pixels are handed to DoNotOptimize, which keeps the
    // result in use.
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

}  // namespace
