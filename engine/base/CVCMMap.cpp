/*
 * Turns two built-in binary images into lookup tables and answers code lookups from them. Each
 * loaded direction holds its sorted ranges and, when memory allows, a flat array of 65536 values;
 * Map reads the flat array first and otherwise does a binary search of the ranges. LoadTable drops
 * the old table before it checks the new image, so a failed load leaves that direction empty.
 * Ranges and values belong to this object, and pointers handed out by Range or Index die with the
 * next load or free of their direction.
 */
#include "engine/base/CVCMMap.h"

#include <cstring>

#include "engine/base/VMem.h"

namespace zazengine {

extern const unsigned char kGbkToUnicodeImage[];
extern const unsigned long kGbkToUnicodeImageSize;
extern const unsigned char kUnicodeToGbkImage[];
extern const unsigned long kUnicodeToGbkImageSize;

namespace {
// Images are little-endian whatever the host order: bytes 0x34 0x12 give 0x1234.
uint16_t read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

CVCMMap::CVCMMap() { std::memset(m_tables, 0, sizeof m_tables); }

CVCMMap::~CVCMMap() {
    FreeTable(kGbkToUnicode);
    FreeTable(kUnicodeToGbk);
}

int CVCMMap::Load(const char16_t*) {
    // Both loads run even if the first fails, so one direction can be usable while Load returns 0.
    int a = LoadTable(kGbkToUnicodeImage, kGbkToUnicodeImageSize, kGbkToUnicode);
    int b = LoadTable(kUnicodeToGbkImage, kUnicodeToGbkImageSize, kUnicodeToGbk);
    return a && b;
}

const tagCMTable* CVCMMap::table(int direction) const {
    if (direction != kGbkToUnicode && direction != kUnicodeToGbk) return nullptr;
    const tagCMTable* t = &m_tables[direction - 1];
    return t->ranges && t->header[2] ? t : nullptr;
}

void CVCMMap::FreeTable(int direction) {
    if (direction != kGbkToUnicode && direction != kUnicodeToGbk) return;
    tagCMTable& t = m_tables[direction - 1];
    if (t.ranges) {
        // Empty ranges, and ranges a failed load never reached, hold null values here.
        for (int i = 0; i < t.header[2]; ++i) VFree(t.ranges[i].values);
        VFree(t.ranges);
    }
    std::memset(&t, 0, sizeof t);
    VFree(m_flat[direction - 1]);
    m_flat[direction - 1] = nullptr;
}

int CVCMMap::LoadTable(const unsigned char* image, unsigned long size, int direction) {
    if (direction != kGbkToUnicode && direction != kUnicodeToGbk) return 0;
    FreeTable(direction);
    if (!image || size < 8) return 0;
    tagCMTable& t = m_tables[direction - 1];
    uint16_t header[4];
    for (int i = 0; i < 4; ++i) header[i] = read16(image + 2 * i);
    size_t n = header[2];
    // The values follow the pairs: with 3 ranges they start at byte 8 + 4 * 3 = 20.
    if (size < 8 + 4 * n) return 0;
    auto* ranges = static_cast<tagCMRange*>(VMalloc(n * sizeof(tagCMRange)));
    if (!ranges && n) return 0;
    if (ranges) std::memset(ranges, 0, n * sizeof(tagCMRange));
    size_t at = 8 + 4 * n;
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) {
        ranges[i].first = read16(image + 8 + 4 * i);
        ranges[i].count = read16(image + 10 + 4 * i);
        // The sum is taken in 32 bits: first 0xFFFF with count 1 gives 0x10000, which passes,
        // where 16 bits would wrap to 0.
        uint32_t end = uint32_t(ranges[i].first) + ranges[i].count;
        // The lookup needs sorted ranges that neither overlap nor run past 0xFFFF.
        if (end > 0x10000 || (i && ranges[i].first < uint32_t(ranges[i - 1].first) + ranges[i - 1].count)) ok = false;
    }
    for (size_t i = 0; i < n && ok; ++i) {
        size_t bytes = size_t(ranges[i].count) * 2;
        if (!bytes) continue;
        if (at + bytes > size || !(ranges[i].values = static_cast<uint16_t*>(VMalloc(bytes)))) {
            ok = false;
            break;
        }
        for (size_t k = 0; k < ranges[i].count; ++k) ranges[i].values[k] = read16(image + at + 2 * k);
        at += bytes;
    }
    // The table is stored before ok is tested so that FreeTable can release the values already
    // allocated; the zeroing above makes the unfilled ones null.
    std::memcpy(t.header, header, sizeof header);
    t.ranges = ranges;
    if (!ok) {
        FreeTable(direction);
        return 0;
    }
    // Without room for the index Map keeps searching the ranges.
    if (auto* flat = static_cast<uint16_t*>(VMalloc(0x10000 * sizeof(uint16_t)))) {
        std::memset(flat, 0xFF, 0x10000 * sizeof(uint16_t));
        for (size_t i = 0; i < n; ++i)
            if (ranges[i].values)
                std::memcpy(flat + ranges[i].first, ranges[i].values, size_t(ranges[i].count) * sizeof(uint16_t));
        m_flat[direction - 1] = flat;
    }
    return 1;
}

int CVCMMap::FindRange(uint16_t code, int direction) const {
    const tagCMTable* t = table(direction);
    if (!t) return -1;
    int n = t->header[2];
    const tagCMRange* r = t->ranges;
    if (code < r[0].first || uint32_t(code) > uint32_t(r[n - 1].first) + r[n - 1].count) return -1;
    if (code < uint32_t(r[0].first) + r[0].count) return 0;
    // The last range has to be tested here: the loop rounds mid down and runs while lo < hi, so it
    // never probes index n - 1. With 4 ranges it can reach only 0, 1 and 2.
    if (code >= r[n - 1].first && code < uint32_t(r[n - 1].first) + r[n - 1].count) return n - 1;
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (r[mid].first > code)
            hi = mid;
        else if (code < uint32_t(r[mid].first) + r[mid].count)
            return mid;
        else
            lo = mid + 1;
    }
    return -1;
}

uint16_t CVCMMap::Map(uint16_t code, int direction) const {
    // A 16-bit code cannot index past the 65536 entries, so the code needs no bounds check.
    if ((direction == kGbkToUnicode || direction == kUnicodeToGbk) && m_flat[direction - 1])
        return m_flat[direction - 1][code];
    int i = FindRange(code, direction);
    if (i < 0) return 0xFFFF;
    const tagCMRange& r = table(direction)->ranges[i];
    return r.values ? r.values[code - r.first] : 0xFFFF;
}

int CVCMMap::RangeCount(int direction) const {
    const tagCMTable* t = table(direction);
    return t ? t->header[2] : 0;
}

const tagCMRange* CVCMMap::Range(int direction, int index) const {
    const tagCMTable* t = table(direction);
    return t && index >= 0 && index < t->header[2] ? &t->ranges[index] : nullptr;
}

}  // namespace zazengine
