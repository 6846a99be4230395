/*
 * Answers the layout engine's calls for one page: it creates and measures fonts, paints text,
 * boxes and pictures, resolves addresses and splits text into words. Nothing is fetched here.
 * load_image() only notes an absolute address, and image() looks the same address up in a map the
 * owner supplies, so a page is laid out again once its pictures have come. Painting goes to the
 * context behind the handle of each call, clips to the one set with setDrawingContext(), and both
 * must be the same context. Fonts live in a table that only grows, and their handles also key the
 * cache of text widths.
 */
#include "platform/ui/web/WebPageContainer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/ns/PercentEscapes.h"
#include "platform/ui/web/WebInputElement.h"

namespace ui {

namespace {
// The address with every byte an address may not hold percent-escaped ("%XX" kept as it is).
std::string escapeIllegal(const std::string& text) {
    static const ns::URLCharacterSet allowed = ns::URLCharacterSet::queryAllowed();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // "%" passes so that escapes already there are not escaped twice; "#", "[" and "]" pass
        // because they mark a fragment and enclose an IPv6 host.
        if (c == '%' || c == '#' || c == '[' || c == ']' || allowed.contains(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            // Two hex digits, high half first: byte 0xE4 gives "%E4" and a space "%20". The loop
            // variable is unsigned because shifting a negative char would index outside the table.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Decodes one UTF-8 sequence at s[i]; malformed bytes count as one character each.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: 0xE4 is at least 0xE0 and below 0xF0, so 2.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // A sequence cut off by the end of the string counts as a single byte, so s[i + k] below stays
    // inside the string.
    if (i + extra >= s.size() + (extra ? 0 : 1)) extra = 0;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        // Not a continuation byte: only the lead byte is consumed and stands for itself. i still
        // moves on by one, so a caller's loop comes to an end on malformed text.
        if ((n & 0xC0) != 0x80) {
            extra = 0;
            c = b;
            break;
        }
        // Each following byte adds 6 bits: E4 B8 AD goes from 0x4 over 0x138 to 0x4E2D.
        c = (c << 6) | (n & 0x3F);
    }
    i += 1 + extra;
    return c;
}

// Characters that break anywhere: ideographs, kana, CJK punctuation and full-width forms.
bool breaksAnywhere(char32_t c) {
    // Hangul syllables lie outside these ranges, so Korean text breaks at its spaces. The
    // ideographic space U+3000 lies inside and is unknown to isSpace(), so it is handed on as a
    // word and not as a space.
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that never starts a line: it stays with the character before it.
bool closesLine(char32_t c) {
    // split_text() joins these to a wide character before them; elsewhere they simply gather in
    // the current word.
    switch (c) {
        case 0x3001:
        case 0x3002:
        case 0xFF0C:
        case 0xFF0E:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF01:
        case 0xFF1F:
        case 0xFF09:
        case 0x300D:
        case 0x300F:
        case 0x3011:
        case 0x3015:
        case 0x3009:
        case 0x300B:
        case 0x201D:
        case 0x2019:
        case 0xFF3D:
        case 0xFF5D:
        case 0x30FC:
        case ',':
        case '.':
        case ';':
        case ':':
        case '!':
        case '?':
        case ')':
            return true;
        default:
            return false;
    }
}

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

ns::Ref<cg::Color> colorOf(const litehtml::web_color& c) {
    return cg::Color::makeRGB(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

}  // namespace

// Either argument may be null: without a base, resolve() takes addresses on their own, and without
// a map every picture counts as missing.
WebPageContainer::WebPageContainer(ns::Ref<ns::URL> baseURL, std::shared_ptr<const WebImageMap> images)
    : baseURL_(std::move(baseURL)), images_(std::move(images)) {}

WebPageContainer::~WebPageContainer() = default;

// load_image() and image() both go through here, so a picture is asked for and found under the
// same absolute address. A change to the result must hold for both.
std::optional<std::string> WebPageContainer::resolve(const std::string& src, const std::string& base) const {
    std::string trimmed = src;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
    std::size_t start = 0;
    while (start < trimmed.size() && std::isspace(static_cast<unsigned char>(trimmed[start]))) ++start;
    trimmed = trimmed.substr(start);
    ns::Ref<ns::URL> against = baseURL_;
    // A base given with the call is itself resolved against the page's base; if that fails, the
    // page's base is used alone.
    if (!base.empty()) {
        if (auto b = ns::URL::withStringRelativeTo(base, baseURL_)) against = b;
    }
    // The address is tried as written first, so one that parses is not altered; escaping is the
    // second try.
    auto url = against ? ns::URL::withStringRelativeTo(trimmed, against) : ns::URL::withString(trimmed);
    if (!url) {
        // As a browser does with a written address: characters an address may not hold ("|", spaces,
        // non-ASCII bytes) are percent-escaped, what is already escaped stays.
        const std::string escaped = escapeIllegal(trimmed);
        url = against ? ns::URL::withStringRelativeTo(escaped, against) : ns::URL::withString(escaped);
    }
    if (!url) return std::nullopt;
    return url->absoluteString();
}

std::optional<std::string> WebPageContainer::takeClickedAnchor() {
    auto out = std::move(clickedAnchor_);
    // A moved-from optional still counts as holding a value, so without the reset the next call
    // would report a link nobody clicked.
    clickedAnchor_.reset();
    return out;
}

void WebPageContainer::setDrawingContext(cg::Context* ctx) {
    // A draw that ended inside a clip leaves the state balanced for the next one.
    if (drawContext_) {
        // Undone on the old context, before the pointer changes, since that is where set_clip()
        // saved the states.
        while (clipDepth_ > 0) {
            drawContext_->restoreGState();
            --clipDepth_;
        }
    }
    drawContext_ = ctx;
    clipDepth_ = 0;
}

const WebPageContainer::FontEntry* WebPageContainer::font(litehtml::uint_ptr handle) const {
    // Handles start at 1 so that 0 can mean no font: handle 1 is fonts_[0].
    if (handle == 0 || handle > fonts_.size()) return nullptr;
    return fonts_[handle - 1].get();
}

litehtml::uint_ptr WebPageContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                                 litehtml::font_style, unsigned int decoration,
                                                 litehtml::font_metrics* fm) {
    // One face serves every family; sizes are kept sane whatever the page asks.
    double points = std::clamp(size, 1, 512);
    // The requested style is not passed on, and the weight becomes a yes or no: 600 and above is
    // yes, so 500 is drawn like 400.
    auto f = cg::Font::create(faceName ? faceName : "", points, weight >= 600);
    if (!f) return 0;
    auto entry = std::make_unique<FontEntry>();
    entry->font = f;
    entry->decoration = decoration;
    entry->ascent = static_cast<int>(std::lround(f->ascender()));
    // The sign is flipped because the engine wants the descent as a positive distance below the
    // baseline.
    entry->descent = static_cast<int>(std::lround(-f->descender()));
    entry->height = std::max(1, static_cast<int>(std::lround(f->lineHeight())));
    if (fm) {
        fm->ascent = entry->ascent;
        fm->descent = entry->descent;
        fm->height = entry->height;
        // Estimated as half the ascent: 15 gives 7.
        fm->x_height = std::max(1, entry->ascent / 2);
        // The engine is asked to draw spaces for underlined text, so that the line runs on between
        // the words.
        fm->draw_spaces = (decoration & litehtml::font_decoration_underline) != 0;
    }
    fonts_.push_back(std::move(entry));
    // The size after the push is the new entry's index plus one, as font() expects.
    return fonts_.size();
}

void WebPageContainer::delete_font(litehtml::uint_ptr) {
    // Handles stay valid for the page's life; the fonts go with the container.
}

int WebPageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    const FontEntry* f = font(hFont);
    if (!f || !text || !*text) return 0;
    // The separator keeps the handle's digits apart from the text: font 1 with "23" and font 12
    // with "3" would otherwise share a key. Entries do not go stale, because handles are not
    // reused.
    std::string key = std::to_string(hFont) + '\x1f' + text;
    auto it = widths_.find(key);
    if (it != widths_.end()) return it->second;
    cg::Size s = cg::measureText(text, f->font, cg::Size{0, 0}, cg::LineBreakMode::Clip);
    // Rounded up, so that a word is not given less room than it needs: 20.2 gives 21.
    int w = static_cast<int>(std::ceil(s.width));
    widths_.emplace(std::move(key), w);
    return w;
}

void WebPageContainer::drawString(cg::Context& ctx, const std::string& text, litehtml::uint_ptr hFont,
                                  const litehtml::web_color& color, int x, int y) const {
    const FontEntry* f = font(hFont);
    if (!f || text.empty()) return;
    ctx.saveGState();
    ctx.setFillColor(colorOf(color));
    cg::Size used =
        cg::drawTextAtPoint(ctx, text, f->font, cg::Point{double(x), double(y)}, 0, cg::LineBreakMode::Clip);
    // Lines are a fourteenth of the font size thick but at least 1, so a size of 28 gives 2.
    double lineWidth = std::max(1.0, f->font->pointSize() / 14.0);
    auto line = [&](double ly) { ctx.fillRect(cg::Rect(x, ly, used.width, lineWidth)); };
    // y is the top of the text. With an ascent of 15 the underline sits 16 below it and the strike
    // 10.
    if (f->decoration & litehtml::font_decoration_underline) line(y + f->ascent + 1);
    if (f->decoration & litehtml::font_decoration_linethrough) line(y + f->ascent - f->ascent / 3.0);
    if (f->decoration & litehtml::font_decoration_overline) line(y);
    ctx.restoreGState();
}

void WebPageContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                                 litehtml::web_color color, const litehtml::position& pos) {
    if (!hdc || !text) return;
    drawString(*contextOf(hdc), text, hFont, color, pos.x, pos.y);
}

// A point is 1/72 inch and a CSS pixel 1/96, so 12 points give 16 pixels.
int WebPageContainer::pt_to_px(int pt) const { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }

int WebPageContainer::get_default_font_size() const { return 16; }

const litehtml::tchar_t* WebPageContainer::get_default_font_name() const { return "sans-serif"; }

void WebPageContainer::fillRect(cg::Context& ctx, const litehtml::position& pos,
                                const litehtml::web_color& color) const {
    if (pos.width <= 0 || pos.height <= 0 || color.alpha == 0) return;
    ctx.saveGState();
    ctx.setFillColor(colorOf(color));
    ctx.fillRect(cg::Rect(pos.x, pos.y, pos.width, pos.height));
    ctx.restoreGState();
}

void WebPageContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    if (!hdc) return;
    cg::Context& ctx = *contextOf(hdc);
    if (!marker.image.empty()) {
        // A marker picture that is not in the map falls through to the shape of the marker type.
        if (auto img = image(marker.image, marker.baseurl ? marker.baseurl : "")) {
            drawImage(ctx, img, marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height);
            return;
        }
    }
    cg::Rect r(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height);
    ctx.saveGState();
    ctx.setFillColor(colorOf(marker.color));
    ctx.setStrokeColor(colorOf(marker.color));
    switch (marker.marker_type) {
        case litehtml::list_style_type_circle:
            ctx.setLineWidth(1);
            // A stroke lies half on either side of its path, so moving in by half a pixel keeps
            // the line of width 1 within the marker's box.
            ctx.strokeEllipseInRect(cg::rectInset(r, 0.5, 0.5));
            break;
        case litehtml::list_style_type_square:
            ctx.fillRect(r);
            break;
        case litehtml::list_style_type_none:
            break;
        // Every type without a case of its own gets the filled disc.
        default:
            ctx.fillEllipseInRect(r);
            break;
    }
    ctx.restoreGState();
}

void WebPageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
    if (!src || !*src) return;
    auto address = resolve(src, baseurl ? baseurl : "");
    if (!address) return;
    // The engine may ask for the same picture many times; the search keeps it from being listed
    // twice.
    if (std::find(requested_.begin(), requested_.end(), *address) == requested_.end()) requested_.push_back(*address);
}

ns::Ref<cg::Image> WebPageContainer::image(const std::string& src, const std::string& base) const {
    if (!images_ || src.empty()) return nullptr;
    auto address = resolve(src, base);
    if (!address) return nullptr;
    // A picture that has not arrived looks the same as one that never will: callers get null and
    // draw without it.
    auto it = images_->find(*address);
    return it == images_->end() ? nullptr : it->second;
}

void WebPageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                      litehtml::size& sz) {
    // An unknown picture is reported as 0 by 0, so its real size counts only in a layout made
    // after setImages() has brought it.
    auto img = image(src ? src : "", baseurl ? baseurl : "");
    sz.width = img ? static_cast<int>(img->width()) : 0;
    sz.height = img ? static_cast<int>(img->height()) : 0;
}

void WebPageContainer::drawImage(cg::Context& ctx, const ns::Ref<cg::Image>& img, double x, double y, double w,
                                 double h) const {
    if (!img || w <= 0 || h <= 0) return;
    // The context is y-down; images are drawn upright in a y-up box.
    ctx.saveGState();
    // Moves the origin to the box's bottom edge and turns the y axis over. With y = 10 and h = 20
    // the origin is at 30, and the picture's top at 20 lands on 30 - 20 = 10.
    ctx.translateCTM(x, y + h);
    ctx.scaleCTM(1, -1);
    ctx.drawImage(cg::Rect(0, 0, w, h), img);
    ctx.restoreGState();
}

void WebPageContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    if (!hdc) return;
    cg::Context& ctx = *contextOf(hdc);
    // The color lies under the picture and is painted even when the picture is missing.
    fillRect(ctx, bg.clip_box, bg.color);
    if (bg.image.empty()) return;
    auto img = image(bg.image, bg.baseurl);
    if (!img) return;
    // A size of 0 or less from the engine stands for the picture's own size.
    double w = bg.image_size.width > 0 ? bg.image_size.width : static_cast<double>(img->width());
    double h = bg.image_size.height > 0 ? bg.image_size.height : static_cast<double>(img->height());
    // w and h are divisors and loop steps below, so sizes under one pixel stop here.
    if (w < 1 || h < 1) return;
    // The engine gives the picture's place in page coordinates.
    double x0 = bg.position_x, y0 = bg.position_y;
    const auto& clip = bg.clip_box;
    ctx.saveGState();
    ctx.clipToRect(cg::Rect(clip.x, clip.y, clip.width, clip.height));
    bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    double startX = x0, startY = y0;
    // Moves by whole tiles to a start at or just before the clip's edge, which keeps the pattern
    // aligned with x0. With x0 = 10, clip.x = 0 and w = 4, ceil(2.5) = 3 tiles back give -2; an x0
    // of -10 goes 2 tiles forward and gives -2 as well.
    if (repeatX) startX = x0 - std::ceil((x0 - clip.x) / w) * w;
    if (repeatY) startY = y0 - std::ceil((y0 - clip.y) / h) * h;
    // Tiles are bounded so that a tiny picture over a huge box cannot stall drawing.
    int drawn = 0;
    for (double y = startY; y < clip.y + clip.height && drawn < 4096; y += h) {
        for (double x = startX; x < clip.x + clip.width && drawn < 4096; x += w) {
            drawImage(ctx, img, x, y, w, h);
            ++drawn;
            // A direction that does not repeat leaves its loop after one tile.
            if (!repeatX) break;
        }
        if (!repeatY) break;
    }
    ctx.restoreGState();
}

void WebPageContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& pos,
                                    bool) {
    if (!hdc) return;
    cg::Context& ctx = *contextOf(hdc);
    auto visible = [](const litehtml::border& side) {
        return side.width > 0 && side.style != litehtml::border_style_none &&
               side.style != litehtml::border_style_hidden;
    };
    // Visible sides are painted as solid bars, whatever their style. Left and right come last and
    // run the full height, so their colors cover the corners.
    if (visible(b.top)) fillRect(ctx, litehtml::position(pos.x, pos.y, pos.width, b.top.width), b.top.color);
    if (visible(b.bottom))
        fillRect(ctx, litehtml::position(pos.x, pos.bottom() - b.bottom.width, pos.width, b.bottom.width),
                 b.bottom.color);
    if (visible(b.left)) fillRect(ctx, litehtml::position(pos.x, pos.y, b.left.width, pos.height), b.left.color);
    if (visible(b.right))
        fillRect(ctx, litehtml::position(pos.right() - b.right.width, pos.y, b.right.width, pos.height), b.right.color);
}

void WebPageContainer::set_caption(const litehtml::tchar_t* caption) { caption_ = caption ? caption : ""; }

void WebPageContainer::set_base_url(const litehtml::tchar_t* base_url) {
    // An empty base, or one that cannot be parsed, leaves the old one in place. A relative one is
    // resolved against the address held so far, and later calls of resolve() use the result.
    if (!base_url || !*base_url) return;
    auto url = baseURL_ ? ns::URL::withStringRelativeTo(base_url, baseURL_) : ns::URL::withString(base_url);
    if (url) baseURL_ = url;
}

void WebPageContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {
    // Linked stylesheets are not fetched: pages carry their styles inline.
}

void WebPageContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
    // Nothing is opened here: the address is kept as given until takeClickedAnchor() collects it.
    if (url) clickedAnchor_ = url;
}

void WebPageContainer::set_cursor(const litehtml::tchar_t*) {}

void WebPageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    bool start = true;
    for (char& c : text) {
        auto u = static_cast<unsigned char>(c);
        if (tt == litehtml::text_transform_uppercase) c = static_cast<char>(std::toupper(u));
        if (tt == litehtml::text_transform_lowercase) c = static_cast<char>(std::tolower(u));
        // A letter is first at the start of the text and after white space; the others stay as
        // they are, so "hello wORLD" gives "Hello WORLD".
        if (tt == litehtml::text_transform_capitalize && start) c = static_cast<char>(std::toupper(u));
        start = std::isspace(u) != 0;
    }
}

void WebPageContainer::import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) {
    // An emptied text leaves the engine nothing to parse, so imported stylesheets have no effect.
    text.clear();
}

void WebPageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                                bool valid_y) {
    if (!drawContext_) return;
    // Each clip is one saved state and one count, which del_clip() or setDrawingContext() takes
    // back. The two must change together, or states would be restored that were not saved here.
    drawContext_->saveGState();
    ++clipDepth_;
    // An axis that is not valid is left open: starting at -1e6 with a size of 2e6, it reaches to
    // 1e6.
    double x = valid_x ? pos.x : -1e6, w = valid_x ? pos.width : 2e6;
    double y = valid_y ? pos.y : -1e6, h = valid_y ? pos.height : 2e6;
    drawContext_->clipToRect(cg::Rect(x, y, std::max(0.0, w), std::max(0.0, h)));
}

void WebPageContainer::del_clip() {
    // A call without an open clip is ignored, as it would otherwise undo the state that
    // WebPage::draw() saved.
    if (!drawContext_ || clipDepth_ == 0) return;
    drawContext_->restoreGState();
    --clipDepth_;
}

void WebPageContainer::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, viewportWidth_, viewportHeight_);
}

std::shared_ptr<litehtml::element> WebPageContainer::create_element(const litehtml::tchar_t* tag_name,
                                                                    const litehtml::string_map& attributes,
                                                                    const std::shared_ptr<litehtml::document>& doc) {
    // Null leaves the element to the engine, which builds its own for other tags and for input
    // types that are not drawn here.
    if (!tag_name || litehtml::t_strcasecmp(tag_name, "input") != 0) return nullptr;
    std::string type;
    auto it = attributes.find("type");
    if (it != attributes.end()) type = it->second;
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!WebInputElement::handles(type)) return nullptr;
    // The element keeps a reference to this container, so the container has to outlive the tree.
    return std::make_shared<WebInputElement>(doc, *this);
}

void WebPageContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = viewportWidth_;
    media.height = viewportHeight_;
    // The device is given the viewport's size, so rules on device-width and on width agree.
    media.device_width = viewportWidth_;
    media.device_height = viewportHeight_;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void WebPageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    // A fixed answer, whatever language the page declares.
    language = "zh";
    culture = "zh-CN";
}

void WebPageContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                                  const std::function<void(const litehtml::tchar_t*)>& on_space) {
    if (!text) return;
    std::string s = text, word;
    // Hands on the word gathered so far, if there is one. It runs before a space or a wide
    // character is taken, which keeps the pieces in the order of the text.
    auto flush = [&] {
        if (!word.empty()) on_word(word.c_str());
        word.clear();
    };
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t at = i;
        char32_t c = nextCodePoint(s, i);
        // The bytes of exactly one character, so a multi-byte sequence is not cut in two.
        std::string ch = s.substr(at, i - at);
        if (isSpace(c)) {
            flush();
            on_space(ch.c_str());
        } else if (breaksAnywhere(c) && !closesLine(c)) {
            // A wide character makes a word of its own, so a line can break on either side of it.
            // "ab", U+4E2D, U+3002, "c" comes out as "ab", then the two wide characters together,
            // then "c".
            flush();
            word = ch;
            // Closing punctuation joins the character before it.
            while (i < s.size()) {
                // Looks ahead with a copy of the index, so a character that does not close a line
                // is left for the outer loop.
                std::size_t next = i;
                char32_t p = nextCodePoint(s, next);
                if (!closesLine(p)) break;
                word += s.substr(i, next - i);
                i = next;
            }
            flush();
        } else {
            word += ch;
        }
    }
    // The last word has no space after it to send it off.
    flush();
}

std::string lowered(std::string_view s) {
    // Works on a copy, byte by byte, which suits the ASCII names and keywords it is used for. The
    // cast keeps bytes above 0x7F from reaching tolower() as negative values, for which it is
    // undefined.
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace ui
