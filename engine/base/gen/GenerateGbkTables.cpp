// Build-time generator of the engine's two code-page table images (GBK to UTF-16 and UTF-16 to GBK),
// taken from ICU's GBK converter. Writes one C++ source holding both images as little-endian bytes.
#include <unicode/uclean.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Range {
    uint16_t first;
    uint16_t count;
};

bool isPrivateUse(uint32_t u) { return u >= 0xE000 && u <= 0xF8FF; }

// GBK code -> UTF-16 unit, or -1 when ICU has no single-unit round-trip mapping for it.
int toUnicode(UConverter* cnv, uint16_t code) {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    UChar out[4];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    int32_t n = ucnv_toUChars(cnv, out, 4, in, 2, &err);
    if (U_FAILURE(err) || n != 1 || out[0] == 0xFFFD || out[0] == 0x1A) return -1;
    return out[0];
}

// UTF-16 unit -> two-byte GBK code (lead << 8 | trail), or -1.
int fromUnicode(UConverter* cnv, UChar u) {
    char out[8];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    int32_t n = ucnv_fromUChars(cnv, out, 8, &u, 1, &err);
    if (U_FAILURE(err) || n != 2) return -1;
    return (static_cast<uint8_t>(out[0]) << 8) | static_cast<uint8_t>(out[1]);
}

void put16(std::vector<uint8_t>& img, uint16_t v) {
    img.push_back(v & 0xFF);
    img.push_back(v >> 8);
}

std::vector<uint8_t> image(const char magic[2], const std::vector<Range>& ranges, const std::vector<uint16_t>& values) {
    std::vector<uint8_t> img;
    img.push_back(magic[0]);
    img.push_back(magic[1]);
    put16(img, 512);
    put16(img, static_cast<uint16_t>(ranges.size()));
    put16(img, 0);
    for (const Range& r : ranges) put16(img, r.first), put16(img, r.count);
    for (uint16_t v : values) put16(img, v);
    return img;
}

void emit(FILE* f, const char* name, const std::vector<uint8_t>& img) {
    std::fprintf(f, "extern const unsigned char %s[] = {", name);
    for (size_t i = 0; i < img.size(); ++i) std::fprintf(f, "%s0x%02x,", i % 16 ? "" : "\n    ", img[i]);
    std::fprintf(f, "\n};\nextern const unsigned long %sSize = %zu;\n\n", name, img.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("GBK", &err);
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "ICU has no GBK converter: %s\n", u_errorName(err));
        return 1;
    }
    ucnv_setFallback(cnv, false);

    // GBK to UTF-16: the range layout of the code page's areas; a code gets a value only when it
    // round-trips, so that both tables agree.
    std::vector<Range> ranges;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        bool symbols = lead >= 0xA1 && lead <= 0xA7;
        bool lowHalfOnly = (lead >= 0xAA && lead <= 0xAF) || lead >= 0xF8;
        if (lead == 0xA7) ranges.push_back({0xA767, 10});
        if (symbols)
            ranges.push_back({static_cast<uint16_t>(lead << 8 | 0xA1), 94});
        else if (lowHalfOnly)
            ranges.push_back({static_cast<uint16_t>(lead << 8 | 0x40), 97});
        else
            ranges.push_back({static_cast<uint16_t>(lead << 8 | 0x40), 191});
    }
    std::vector<uint16_t> toValues;
    std::map<uint16_t, uint16_t> fromMap;  // unit -> code
    for (const Range& r : ranges) {
        for (int i = 0; i < r.count; ++i) {
            uint16_t code = r.first + i;
            int u = toUnicode(cnv, code);
            if (u < 0x80 || isPrivateUse(u) || u == 0x20AC || fromUnicode(cnv, u) != code) {
                toValues.push_back(0xFFFF);
                continue;
            }
            toValues.push_back(static_cast<uint16_t>(u));
            fromMap[static_cast<uint16_t>(u)] = code;
        }
    }

    // UTF-16 to GBK: every unit that round-trips, grouped into ranges; gaps of at most kGap units inside
    // a range are filled with 0xFFFF so that the list stays short (the lookup is a binary search).
    constexpr int kGap = 28;
    std::vector<Range> back;
    std::vector<uint16_t> backValues;
    int prev = -1;
    for (auto [u, code] : fromMap) {
        if (prev < 0 || u - prev > kGap) {
            back.push_back({u, 0});
        } else {
            for (int g = prev + 1; g < u; ++g) backValues.push_back(0xFFFF), ++back.back().count;
        }
        // Lead byte in the low 8 bits, trail byte in the high 8 bits.
        backValues.push_back(static_cast<uint16_t>((code >> 8) | ((code & 0xFF) << 8)));
        ++back.back().count;
        prev = u;
    }
    ucnv_close(cnv);
    u_cleanup();

    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated at build time from ICU's GBK converter; do not edit.\n");
    std::fprintf(f, "// %zu ranges / %zu values (GBK to UTF-16), %zu ranges / %zu values (UTF-16 to GBK).\n\n",
                 ranges.size(), toValues.size(), back.size(), backValues.size());
    std::fprintf(f, "namespace zazengine {\n\n");
    emit(f, "kGbkToUnicodeImage", image("MM", ranges, toValues));
    emit(f, "kUnicodeToGbkImage", image("WM", back, backValues));
    std::fprintf(f, "}  // namespace zazengine\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
