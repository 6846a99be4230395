/*
 * Parses colour texts into colours, writes colours out as text, and keeps a process-wide table of
 * named colours. colorWithString picks a parser by prefix: rgb texts are split by
 * RGBColorComponents, while short hex texts are filled up by hexColorString before
 * colorWithHexRGBA unpacks them. Loading a file sends each text entry down that same path, then
 * hands the colours to setColors, which merges them into the table. The named getters and setters
 * share that table, so a bulk load can also replace the primary, secondary and tertiary colours.
 */
#include "core/UIColorHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/ns/Coercion.h"
#include "platform/ns/JSONSerialization.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/Scanner.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

namespace {

bool startsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Steps past the inserted text so that it is not searched again. An empty from would match
        // at every position and never finish.
        pos += to.size();
    }
    return s;
}

// The text's float value with the platform's text rules (leading spaces, sign, digits, fraction,
// exponent; junk gives 0).
float floatOf(const std::string& text) { return ns::floatValue(std::string_view(text)); }

ns::Ref<ui::Color> rgba(double r, double g, double b, double a) { return ui::Color::colorWithRed(r, g, b, a); }

// Shortest decimal text that reads back as the same number.
std::string shortest(double v) {
    char buf[64];
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

bool isDeviceRGB(const ns::Ref<ui::Color>& c) {
    return c && c->CGColor()->colorSpace()->model() == cg::ColorSpaceModel::RGB;
}

}  // namespace

ns::Ref<ns::MutableDictionary> wt_colors() {
    static std::once_flag once;
    static ns::Ref<ns::MutableDictionary> table;
    // Runs once per process. Callers get the live table, so changes made through the returned
    // reference show up in colorNamed.
    std::call_once(once, [] { table = ns::MutableDictionary::dictionary(); });
    return table;
}

ns::Ref<ui::Color> colorNamed(const std::string& name) {
    return ns::asRef<ui::Color>(wt_colors()->objectForStringKey(name));
}

void setColorForName(const ns::Ref<ui::Color>& color, const std::string& name) { wt_colors()->setValue(color, name); }

ns::Ref<ui::Color> primaryColor() { return colorNamed("primaryColor"); }
ns::Ref<ui::Color> secondaryColor() { return colorNamed("secondaryColor"); }
ns::Ref<ui::Color> tertiaryColor() { return colorNamed("tertiaryColor"); }
void setPrimaryColor(const ns::Ref<ui::Color>& c) { setColorForName(c, "primaryColor"); }
void setSecondaryColor(const ns::Ref<ui::Color>& c) { setColorForName(c, "secondaryColor"); }
void setTertiaryColor(const ns::Ref<ui::Color>& c) { setColorForName(c, "tertiaryColor"); }

bool setColors(const ns::Ref<ns::Dictionary>& colors) {
    if (!colors) return false;
    bool allColors = true;
    // Checks the values before touching the table, so one bad entry cannot leave a half-applied
    // set. An empty dictionary passes and adds nothing.
    colors->enumerateKeysAndObjects([&](const ns::Id&, const ns::Id& value, bool& stop) {
        if (!ns::as<ui::Color>(value)) {
            allColors = false;
            stop = true;
        }
    });
    if (!allColors) return false;
    wt_colors()->addEntriesFromDictionary(*colors);
    return true;
}

bool setColorsWithContentsOfFile(const std::string& path) {
    std::string ext;
    std::size_t dot = path.rfind('.'), slash = path.rfind('/');
    // A dot counts only after the last slash, so "/a.b/colors" has no extension. The comparisons
    // below are case-sensitive, so ".JSON" is refused.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = path.substr(dot + 1);
    ns::Id parsed;
    if (ext == "plist") {
        parsed = ns::PropertyList::readFile(path);
    } else if (ext == "json") {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ns::Ref<ns::Error> error;
        ns::Id json = ns::JSONSerialization::JSONObjectWithData(std::string_view(bytes), 0, &error);
        if (!error) parsed = json;
    } else {
        return false;
    }
    auto dict = ns::asRef<ns::Dictionary>(parsed);
    if (!dict) return false;
    auto colors = ns::MutableDictionary::dictionary();
    dict->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
        const std::string* text = ns::asString(value);
        // Entries that are not text, or not a readable colour, are skipped; the rest still load
        // and the result is true.
        if (!text) return;
        if (auto c = colorWithString(*text)) colors->setObject(c, key);
    });
    return setColors(colors);
}

ns::Ref<ui::Color> colorWithString(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    // Prefixes are case-sensitive and must stand at the very start: "RGB(1,2,3)" gives nil.
    if (startsWith(*text, "rgb(") || startsWith(*text, "rgba(")) return colorWithRGBAString(text);
    if (startsWith(*text, "#") || startsWith(*text, "0x")) return colorWithHexString(text);
    return nullptr;
}

std::optional<std::string> hexColorString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string s = *text;
    if (startsWith(s, "#")) s = replaceAll(s, "#", "0x");
    if (!startsWith(s, "0x")) return std::nullopt;
    std::u16string u = ns::toUTF16(s);
    // Ten units are "0x" plus eight digits, so such a text keeps its own alpha.
    if (u.size() >= 10) return s;
    std::u16string digits = ns::toUTF16(replaceAll(s, "0x", ""));
    // Without digits, as in "#", the loop below would never reach ten units.
    if (digits.empty()) return std::nullopt;
    while (u.size() < 10) u += digits;
    // The digits were repeated as a block to at least ten units; now the last two of ten become
    // opaque alpha. "#FF8000" gives "0xFF8000FF" and "#F80" gives "0xF80F80FF".
    u.resize(10);
    u.replace(8, 2, u"FF");
    return ns::fromUTF16(u);
}

ns::Ref<ui::Color> colorWithHexString(const std::optional<std::string>& text) {
    auto hex = hexColorString(text);
    if (!hex) return nullptr;
    unsigned value = 0;
    ns::Scanner scanner(*hex);
    // A failed scan yields 0, which is transparent black rather than nil.
    if (!scanner.scanHexInt(&value)) value = 0;
    return colorWithHexRGBA(static_cast<uint32_t>(value));
}

// 0xFF8000 becomes 0xFF8000FF; anything in the top byte of value is shifted out.
ns::Ref<ui::Color> colorWithHexRGB(uint32_t value) { return colorWithHexRGBA((value << 8) | 0xFF); }

ns::Ref<ui::Color> colorWithHexRGBA(uint32_t v) {
    return rgba(((v >> 24) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0);
}

std::optional<std::vector<std::string>> RGBColorComponents(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::size_t open = text->find('('), close = text->find(')');
    // Refusing reversed brackets also keeps the unsigned close - open - 1 from wrapping around.
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    std::string inner = text->substr(open + 1, close - open - 1);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = inner.find(',', start);
        // Empty pieces are kept: "rgb(255,,0)" has three parts, and the empty middle one is later
        // read as 0.
        parts.push_back(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() == 3) parts.push_back("1.0");
    if (parts.size() != 4) return std::nullopt;
    return parts;
}

ns::Ref<ui::Color> colorWithRGBAString(const std::optional<std::string>& text) {
    auto parts = RGBColorComponents(text);
    if (!parts) return nullptr;
    const auto& p = *parts;
    // Alpha is already in 0..1 and is not divided: "rgba(255,0,0,0.5)" is half-transparent red.
    return rgba(floatOf(p[0]) / 255.0, floatOf(p[1]) / 255.0, floatOf(p[2]) / 255.0, floatOf(p[3]));
}

ns::Ref<ui::Color> colorWith8BitRGBAColorComponents(const float c[4]) {
    return c ? colorWith8BitRed(c[0], c[1], c[2], c[3]) : nullptr;
}

ns::Ref<ui::Color> colorWith8BitRed(float red, float green, float blue, float alpha) {
    return rgba(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

std::optional<std::string> hexStringValue(const ns::Ref<ui::Color>& color) {
    if (!isDeviceRGB(color)) return std::nullopt;
    std::string s = "0x";
    // Room for a whole 32-bit value: a component below 0 is written as its eight digits, not cut short.
    char buf[16];
    for (double c : color->CGColor()->components()) {
        // The cast cuts the fraction off: 0.5 * 255 is 127.5, written as "7F". The zero padding
        // keeps small components at two digits, so 0 is "00".
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(static_cast<int>(c * 255)));
        s += buf;
    }
    return s;
}

std::optional<std::string> RGBAStringValue(const ns::Ref<ui::Color>& color) {
    if (!isDeviceRGB(color)) return std::nullopt;
    std::string inner;
    for (double c : color->CGColor()->components()) {
        if (!inner.empty()) inner += ",";
        inner += shortest(c * 255);
    }
    return "rgba(" + inner + ")";
}

// Empties the table instead of replacing it, because wt_colors creates it only once.
void resetColorsForTesting() { wt_colors()->removeAllObjects(); }

TD_RESET_HOOK("app colours", &resetColorsForTesting);
