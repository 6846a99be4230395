/*
 * Lays out, measures and draws text with Pango on Cairo, and works out where a caret stands in it.
 * A request that no cache can answer builds a short-lived layout from text, font, width and line
 * mode, reads its lines in Pango units (1024 to a point) and releases it. The Pango context, the
 * measured sizes and the line heights are shared by the whole process and guarded by one mutex,
 * which the public entry points take and the helpers expect to be held. The context is built on
 * first use, so a font configuration path has to be set before then.
 */
#include "platform/cg/Text.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/cg/Log.h"

namespace cg {

// The font's line height; the caller holds the text lock.
double lineHeightLocked(const Font& font);

namespace {

// Not recursive: a function that locks it must not call another that does, or the thread blocks on
// itself. Code already under the lock therefore uses lineHeightLocked, not Font::lineHeight.
std::mutex& textMutex() {
    static std::mutex m;
    return m;
}

// Empty means that no path was chosen, and sharedContext then looks further. It is read once,
// while the context is being made; a later change has no effect.
std::string& configPath() {
    static std::string path;
    return path;
}

// Made once: a font map that sees only the pinned font, and a context with hinting off so that
// measurements are the same at any scale.
PangoContext* sharedContext() {
    // The initialiser runs on the first call only, so the choice of fonts is final for the
    // process. The order is the path set by the program, FONTCONFIG_FILE, the bundled file, then
    // the system's configuration.
    static PangoContext* context = [] {
        std::string path = configPath();
        if (path.empty()) {
            const char* env = std::getenv("FONTCONFIG_FILE");
            // A variable that is set but empty counts as not set, which leaves the bundled file as
            // the next choice.
            path = env && *env ? env : "";
        }
        FcConfig* config = nullptr;
        if (path.empty()) {
            path = bundledFontConfigFile();
            std::error_code ec;
            // Only the bundled path is tested for existence. A path given by the program or the
            // environment goes straight to the loading below, and a failure there is logged
            // without turning to the system's fonts.
            if (!std::filesystem::is_regular_file(path, ec)) {
                // A program moved without its resources still shows text, in whatever the machine has.
                logLine("text: no font configuration beside the program (" + path +
                        "); drawing with the system's fonts, so text may measure differently");
                config = FcInitLoadConfigAndFonts();
            }
        }
        if (!config) {
            // A fresh configuration holds no fonts of its own, so only those named by the loaded
            // file are seen. The fonts are built only if parsing succeeded.
            config = FcConfigCreate();
            if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
                !FcConfigBuildFonts(config)) {
                logLine("text: cannot load the font configuration " + path);
            }
        }
        PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        // The font map keeps its own reference to the configuration, as the context does to the
        // map, so these releases drop only the local ones.
        FcConfigDestroy(config);
        // At 72 dots per inch one point is one user-space unit, so layout results need only
        // division by PANGO_SCALE to be points.
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
        PangoContext* ctx = pango_font_map_create_context(map);
        g_object_unref(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        // With rounding on, glyphs would snap to whole units and a line's width would no longer
        // scale evenly with the font size.
        pango_context_set_round_glyph_positions(ctx, FALSE);
        return ctx;
    }();
    return context;
}

// The caller frees the result. The size is set as absolute, in Pango units, so the map's
// resolution does not scale it again: 12 points become 12 * 1024 = 12288.
PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family().c_str());
    pango_font_description_set_weight(d, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    return d;
}

// Zero, negative, infinite and NaN lengths all fail here, and callers take that to mean "no limit"
// in that direction.
bool usableLength(double v) { return std::isfinite(v) && v > 0; }

// A layout for the text under the constraint; the caller holds the lock and unrefs it.
PangoLayout* makeLayout(const std::string& text, const Font& font, double width, double height, LineBreakMode mode,
                        TextAlignment alignment) {
    // This first use may build the shared context, which is one reason the lock must be held.
    PangoLayout* layout = pango_layout_new(sharedContext());
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    if (usableLength(width)) {
        // The cap keeps the product inside an int: 1e6 * 1024 is about 1.02e9, below the limit of
        // about 2.15e9. Without a usable width the layout's width stays unset and lines break only
        // at paragraph ends.
        pango_layout_set_width(layout, static_cast<int>(std::min(width, 1e6) * PANGO_SCALE));
        // Every mode other than CharacterWrap, Clip included, breaks between words, and inside a
        // word only when it is too long for a line.
        pango_layout_set_wrap(layout, mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (mode == LineBreakMode::HeadTruncation) ellipsize = PANGO_ELLIPSIZE_START;
    if (mode == LineBreakMode::TailTruncation) ellipsize = PANGO_ELLIPSIZE_END;
    if (mode == LineBreakMode::MiddleTruncation) ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    if (ellipsize != PANGO_ELLIPSIZE_NONE && usableLength(width)) {
        // One face, so every line has the font's height: the lines that fit follow from it (at
        // least one), and the last of them carries the ellipsis.
        int keep = 1000000;
        if (usableLength(height)) {
            // The small addend keeps a height that is an exact multiple from losing a line to
            // rounding: 60 over a line height of 20 gives 3, and 50 gives 2. Asking for the line
            // height here does not recurse without end, because that measurement uses Clip with no
            // width and so skips this branch.
            keep = std::max(1, static_cast<int>(std::floor(height / lineHeightLocked(font) + 1e-6)));
        }
        pango_layout_set_ellipsize(layout, ellipsize);
        // Pango reads a negative height as a number of lines for each paragraph, not for the whole
        // layout. Text with several paragraphs can still exceed the height, and usedSize cuts it
        // there.
        pango_layout_set_height(layout, -keep);
    }
    switch (alignment) {
        case TextAlignment::Center:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        case TextAlignment::Justified:
            // Justifying is a separate switch in Pango; the alignment itself stays at its default,
            // left.
            pango_layout_set_justify(layout, TRUE);
            break;
        default:
            break;
    }
    return layout;
}

// The used size: widest line of the lines within the height (at least one).
Size usedSize(PangoLayout* layout, double height, int* lineCount) {
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    double w = 0, h = 0;
    int n = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        double bottom = double(logical.y + logical.height) / PANGO_SCALE;
        // The first line is exempt, so even a height smaller than one line yields a size. The
        // tolerance is one Pango unit, which absorbs rounding in the line positions.
        if (n > 0 && usableLength(height) && bottom > height + 1.0 / PANGO_SCALE) break;
        w = std::max(w, double(logical.width) / PANGO_SCALE);
        h = bottom;
        ++n;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    if (lineCount) *lineCount = n;
    // Rounds up to whole points. The 1e-6 is far less than a Pango unit (1/1024), so it only
    // cancels floating-point noise: 50 stays 50, while 50 and one unit becomes 51. The result is
    // thus never narrower than the line.
    return {std::ceil(w - 1e-6), std::ceil(h - 1e-6)};
}

// Sizes measured before, by everything that decides them: buttons and labels measure the same titles on
// every layout pass, and a lookup costs a small part of a layout. Emptied when full; the caller holds
// the text lock.
struct MeasureKey {
    std::string text, family;
    double size, width, height;
    bool bold;
    LineBreakMode mode;
    bool operator==(const MeasureKey&) const = default;
};
// Mixes the fields one after another. The mode's values stay below 256, so the bold flag shifted
// by 8 bits does not overlap them. Two keys with the same hash are still told apart by operator==.
struct MeasureKeyHash {
    std::size_t operator()(const MeasureKey& k) const {
        std::size_t h = std::hash<std::string>()(k.text);
        for (std::size_t v :
             {std::hash<std::string>()(k.family), std::hash<double>()(k.size), std::hash<double>()(k.width),
              std::hash<double>()(k.height), std::size_t(k.bold) << 8 | std::size_t(k.mode)})
            h = h * 1000003u ^ v;
        return h;
    }
};
// The most entries held at once; measureText empties the map before an insertion would exceed it.
constexpr std::size_t kMeasuredKept = 2048;
std::unordered_map<MeasureKey, Size, MeasureKeyHash>& measuredSizes() {
    static std::unordered_map<MeasureKey, Size, MeasureKeyHash> sizes;
    return sizes;
}

}  // namespace

// Goes two levels up from the executable: /opt/app/bin/tool gives
// /opt/app/resources/fonts/fonts.conf. If the link cannot be read, the path is relative to the
// working directory. Whether the file exists is left to the caller.
std::string bundledFontConfigFile() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "resources/fonts/fonts.conf";
    return (exe.parent_path().parent_path() / "resources" / "fonts" / "fonts.conf").string();
}

void setFontConfigFile(const std::string& path) {
    std::lock_guard lock(textMutex());
    configPath() = path;
}

// Sizes above 4096 are refused as well, and an empty family selects the default face. The null
// result is one that the measuring and drawing functions accept and answer with an empty value.
ns::Ref<Font> Font::create(const std::string& family, double size, bool bold) {
    if (!std::isfinite(size) || size <= 0 || size > 4096) {
        logLine("font: invalid size");
        return nullptr;
    }
    return std::make_shared<Font>(family.empty() ? "WenQuanYi Micro Hei" : family, size, bold);
}

namespace {
// The caller holds the text lock and releases the result with pango_font_metrics_unref.
PangoFontMetrics* metricsFor(const Font& font) {
    PangoFontDescription* d = describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(sharedContext(), d, nullptr);
    pango_font_description_free(d);
    return m;
}
}  // namespace

double Font::ascender() const {
    std::lock_guard lock(textMutex());
    PangoFontMetrics* m = metricsFor(*this);
    double v = double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    return v;
}

double Font::descender() const {
    std::lock_guard lock(textMutex());
    PangoFontMetrics* m = metricsFor(*this);
    // Pango reports the descent as a positive distance below the baseline; the sign is turned
    // here.
    double v = -double(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    return v;
}

// Looks first in the font object, then in a table shared by equal fonts, and only then measures a
// one-letter layout. Both stores are written without a lock of their own, so the text lock must be
// held even though the font is const.
double lineHeightLocked(const Font& font) {
    // The field starts at -1, so a negative value means not yet looked up.
    if (font.lineHeight_ < 0) {
        // Fonts are made afresh for every label and button, so the measure is kept by face and size for
        // the process: laying out a line to learn it costs more than most of what asks for it.
        static std::map<std::tuple<std::string, double, bool>, double> measured;
        auto key = std::make_tuple(font.family(), font.pointSize(), font.isBold());
        auto it = measured.find(key);
        if (it == measured.end()) {
            // Zero width and Clip matter here: a truncating mode with a width and height would
            // make makeLayout ask for the line height again before it is known.
            PangoLayout* layout = makeLayout("X", font, 0, 0, LineBreakMode::Clip, TextAlignment::Left);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            g_object_unref(layout);
            it = measured.emplace(std::move(key), double(logical.height) / PANGO_SCALE).first;
        }
        font.lineHeight_ = it->second;
    }
    return font.lineHeight_;
}

double Font::lineHeight() const {
    std::lock_guard lock(textMutex());
    return lineHeightLocked(*this);
}

Size measureText(const std::string& text, const ns::Ref<Font>& font, Size constraint, LineBreakMode mode) {
    if (!font || text.empty()) return kSizeZero;
    // Infinite lengths pass this test and mean no limit, just as 0 does. NaN has to be stopped
    // before it reaches the key, since it never equals itself and such an entry could not be found
    // again.
    if (std::isnan(constraint.width) || std::isnan(constraint.height) || constraint.width < 0 ||
        constraint.height < 0) {
        logLine("text: invalid size to measure in");
        return kSizeZero;
    }
    std::lock_guard lock(textMutex());
    MeasureKey key{text, font->family(), font->pointSize(), constraint.width, constraint.height, font->isBold(), mode};
    auto& measured = measuredSizes();
    if (auto it = measured.find(key); it != measured.end()) return it->second;
    PangoLayout* layout = makeLayout(text, *font, constraint.width, constraint.height, mode, TextAlignment::Left);
    Size s = usedSize(layout, constraint.height, nullptr);
    g_object_unref(layout);
    // Clearing comes before the insertion, so the new size is kept and the map never holds more
    // than kMeasuredKept entries.
    if (measured.size() >= kMeasuredKept) measured.clear();
    measured.emplace(std::move(key), s);
    return s;
}

Size drawText(Context& ctx, const std::string& text, const ns::Ref<Font>& font, const Rect& rect, LineBreakMode mode,
              TextAlignment alignment) {
    if (!font || text.empty()) return kSizeZero;
    // Stricter than measureText: an infinite width or height is refused here, and 0 is the way to
    // ask for no limit.
    if (!isFinite(rect) || rect.size.width < 0 || rect.size.height < 0) {
        logLine("text: rectangle is not usable; nothing drawn");
        return kSizeZero;
    }
    std::lock_guard lock(textMutex());
    PangoLayout* layout = makeLayout(text, *font, rect.size.width, rect.size.height, mode, alignment);
    int lines = 0;
    Size used = usedSize(layout, rect.size.height, &lines);
    // Only the lines that fit are drawn.
    ctx.paintWithShadow([&](cairo_t* cr) {
        cairo_save(cr);
        // A path left over from earlier drawing would otherwise be joined to the clip rectangle or
        // to the starting point of the text.
        cairo_new_path(cr);
        if (mode == LineBreakMode::Clip && usableLength(rect.size.width)) {
            // The clip cuts glyphs that reach past the rectangle. With no usable height it is made
            // 1e6 tall, so in effect only the sides cut.
            cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width,
                            usableLength(rect.size.height) ? rect.size.height : 1e6);
            cairo_clip(cr);
        }
        ctx.applyFillSource(cr);
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        int n = 0;
        do {
            if (n++ >= lines) break;
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            int baseline = pango_layout_iter_get_baseline(it);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            // Pango draws a line from the left end of its baseline, so y comes from the baseline
            // and not from the line's top. The line's own x carries the shift that centring or
            // right alignment gave it.
            cairo_move_to(cr, rect.origin.x + double(logical.x) / PANGO_SCALE,
                          rect.origin.y + double(baseline) / PANGO_SCALE);
            pango_cairo_show_layout_line(cr, line);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        cairo_restore(cr);
    });
    g_object_unref(layout);
    return used;
}

namespace {

// A byte index clamped to the text and moved back to a UTF-8 sequence's start.
std::size_t sequenceStart(const std::string& text, std::size_t index) {
    index = std::min(index, text.size());
    while (index > 0 && index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
    return index;
}

// The index of the line holding the byte `index` (the caller holds the lock).
int lineOf(PangoLayout* layout, std::size_t index) {
    int line = 0;
    pango_layout_index_to_line_x(layout, static_cast<int>(index), FALSE, &line, nullptr);
    return std::max(0, line);
}

// Whether the line ends where the next one starts, with no paragraph break between them.
bool lineWraps(PangoLayout* layout, int line) {
    PangoLayoutLine* here = pango_layout_get_line_readonly(layout, line);
    PangoLayoutLine* next = pango_layout_get_line_readonly(layout, line + 1);
    return here && next && next->start_index == here->start_index + here->length;
}

// Where the last cluster before `index` ends, on its own line.
Rect trailingEdgeBefore(PangoLayout* layout, std::size_t index) {
    const char* text = pango_layout_get_text(layout);
    const char* prev = g_utf8_find_prev_char(text, text + index);
    if (!prev) prev = text;
    PangoRectangle r;
    pango_layout_index_to_pos(layout, static_cast<int>(prev - text), &r);
    int right = r.width >= 0 ? r.x + r.width : r.x;
    return Rect(double(right) / PANGO_SCALE, double(r.y) / PANGO_SCALE, 0, double(r.height) / PANGO_SCALE);
}

}  // namespace

Rect caretRect(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode,
               TextAlignment alignment, std::size_t index) {
    // Without the lineEnd mark, an index at a wrap shows the caret at the start of the later line.
    return caretRect(text, font, width, mode, alignment, CaretPosition{index, false});
}

Rect caretRect(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode,
               TextAlignment alignment, CaretPosition position) {
    if (!font) return kRectZero;
    if (std::isnan(width) || width < 0) width = 0;
    std::size_t index = sequenceStart(text, position.index);
    std::lock_guard lock(textMutex());
    // A height of 0 lifts the limit on lines, so a caret can be placed on lines that drawText
    // would leave out for lack of room.
    PangoLayout* layout = makeLayout(text, *font, width, 0, mode, alignment);
    Rect result;
    int line = index > 0 ? lineOf(layout, index) : 0;
    PangoLayoutLine* l = pango_layout_get_line_readonly(layout, line);
    // The lineEnd mark counts only if the index really starts a line and the line before wraps
    // into it. Otherwise, for example after the width has changed, the mark is ignored and the
    // ordinary position is used.
    if (position.lineEnd && line > 0 && l && std::size_t(l->start_index) == index && lineWraps(layout, line - 1)) {
        result = trailingEdgeBefore(layout, index);
    } else {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout, static_cast<int>(index), &strong, nullptr);
        result = Rect(double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE, 0,
                      double(strong.height) / PANGO_SCALE);
    }
    g_object_unref(layout);
    // Calls the locked variant because textMutex is already held here.
    if (result.size.height <= 0) result.size.height = lineHeightLocked(*font);
    return result;
}

CaretPosition caretPositionAtPoint(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode,
                                   TextAlignment alignment, Point point) {
    if (!font || text.empty() || !std::isfinite(point.x) || !std::isfinite(point.y)) return {};
    if (std::isnan(width) || width < 0) width = 0;
    std::lock_guard lock(textMutex());
    PangoLayout* layout = makeLayout(text, *font, width, 0, mode, alignment);
    // Clamped for the same reason as the layout's width: a far-off point must still fit an int in
    // Pango units.
    auto scaled = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6) * PANGO_SCALE); };
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, scaled(point.x), scaled(point.y), &index, &trailing);
    // `trailing` counts the characters of the cluster when the point lies on its far half.
    const char* base = pango_layout_get_text(layout);
    const char* p = base + index;
    // Moves past the whole cluster. For "e" followed by a two-byte combining accent, index 0 with
    // trailing 2 ends at byte 3, so the caret never lands between a letter and its mark.
    for (int i = 0; i < trailing && *p; ++i) p = g_utf8_next_char(p);
    CaretPosition result{std::size_t(p - base), false};
    // On a line that wraps, the layout keeps the caret off the line's end (that index starts the next
    // line): a point on the far half of the last cluster, or past it, is at the line's end.
    int line = lineOf(layout, std::size_t(index));
    if (PangoLayoutLine* l = pango_layout_get_line_readonly(layout, line); l && lineWraps(layout, line)) {
        std::size_t lineEnd = std::size_t(l->start_index + l->length);
        const char* last = g_utf8_find_prev_char(base, base + lineEnd);
        PangoRectangle r;
        pango_layout_index_to_pos(layout, static_cast<int>((last ? last : base) - base), &r);
        // Compares with the middle of the line's last character: if that spans 40 to 50, a point
        // at 45 or beyond gives the line's end. The mark is needed because the index alone would
        // show the caret on the next line.
        if (scaled(point.x) >= r.x + r.width / 2) result = {lineEnd, true};
    }
    g_object_unref(layout);
    return result;
}

// Needs neither font nor width, since cluster boundaries follow from the characters alone. For
// "aé" the stops are 0, 1 and 3.
std::vector<std::size_t> caretStops(const std::string& text) {
    std::vector<std::size_t> stops{0};
    if (text.empty()) return stops;
    std::lock_guard lock(textMutex());
    PangoLayout* layout = pango_layout_new(sharedContext());
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
    // The layout's own copy of the text: invalid bytes there stand one character each, as in its attributes.
    const char* base = pango_layout_get_text(layout);
    const char* p = base;
    // Attribute i describes the place before character i, and there is one more of them than
    // characters. Starting at 1 skips the stop at 0, which is already in the list.
    for (int i = 1; i < count && *p; ++i) {
        p = g_utf8_next_char(p);
        if (attrs[i].is_cursor_position || !*p) stops.push_back(std::min(text.size(), std::size_t(p - base)));
    }
    g_object_unref(layout);
    // Guarantees that the text's size is the last stop, without adding it twice.
    if (stops.back() != text.size()) stops.push_back(text.size());
    return stops;
}

LineSpan lineSpanAt(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode,
                    TextAlignment alignment, CaretPosition position) {
    if (!font || text.empty()) return {};
    if (std::isnan(width) || width < 0) width = 0;
    std::size_t index = sequenceStart(text, position.index);
    std::lock_guard lock(textMutex());
    PangoLayout* layout = makeLayout(text, *font, width, 0, mode, alignment);
    int line = lineOf(layout, index);
    PangoLayoutLine* l = pango_layout_get_line_readonly(layout, line);
    // The same rule as in caretRect, so span and caret agree on the line. If "hello world" wraps
    // at 6, index 6 with lineEnd gives 0 to 6, and without it 6 to 11. The decrement also makes
    // the wrap test below ask about the earlier line.
    if (position.lineEnd && line > 0 && l && std::size_t(l->start_index) == index && lineWraps(layout, line - 1))
        l = pango_layout_get_line_readonly(layout, --line);
    LineSpan span;
    if (l) {
        span.start = std::size_t(l->start_index);
        span.end = std::size_t(l->start_index + l->length);
        span.wraps = lineWraps(layout, line);
    }
    g_object_unref(layout);
    // A paragraph's line ends before its break.
    if (!span.wraps) {
        // Only lines that do not wrap are trimmed; a wrapped line's end must remain equal to the
        // next line's start. The clamp keeps the reads below inside the text.
        span.end = std::min(span.end, text.size());
        while (span.end > span.start && (text[span.end - 1] == '\n' || text[span.end - 1] == '\r')) --span.end;
    }
    return span;
}

// Takes no lock itself, because lineHeight, measureText and drawText each take it in turn.
Size drawTextAtPoint(Context& ctx, const std::string& text, const ns::Ref<Font>& font, Point point, double width,
                     LineBreakMode mode) {
    if (!font) return kSizeZero;
    double h = font->lineHeight();
    if (!usableLength(width)) {
        // Measures without a limit, so the width found is that of the widest line, rounded up, and
        // the drawing below does not have to wrap or shorten it.
        Size s = measureText(text, font, kSizeZero, LineBreakMode::Clip);
        width = s.width;
    }
    // One line: truncation applies to it; wrapping modes clip.
    LineBreakMode oneLine = mode == LineBreakMode::HeadTruncation || mode == LineBreakMode::TailTruncation ||
                                    mode == LineBreakMode::MiddleTruncation
                                ? mode
                                : LineBreakMode::Clip;
    // A rectangle exactly one line high makes makeLayout keep a single line and usedSize stop
    // after the first.
    return drawText(ctx, text, font, Rect(point.x, point.y, width, h), oneLine, TextAlignment::Left);
}

}  // namespace cg
