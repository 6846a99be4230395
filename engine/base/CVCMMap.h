// The code-page tables of the engine: GBK to UTF-16 (direction 1) and UTF-16 to GBK (direction 2), each
// a sorted list of non-overlapping code ranges read from a constant table image. Written once at engine
// start (Load), then only read, so conversions may run on any engine thread.
#pragma once

#include <cstdint>

namespace zazengine {

struct tagCMRange {
    uint16_t first;
    uint16_t count;
    uint16_t* values;  // count values; 0xFFFF = no mapping
};

struct tagCMTable {
    uint16_t header[4];  // magic, second word, range count, fourth word
    tagCMRange* ranges;
};

class CVCMMap {
  public:
    enum { kGbkToUnicode = 1, kUnicodeToGbk = 2 };

    CVCMMap();
    virtual ~CVCMMap();
    CVCMMap(const CVCMMap&) = delete;
    CVCMMap& operator=(const CVCMMap&) = delete;

    /// Loads both built-in images; the path is not used. 1 on success.
    int Load(const char16_t* path = nullptr);
    /// Reads an image (layout: 4 header words, N {first, count} pairs, then the values) of `size` bytes.
    /// 0 (and an empty direction) when the image is truncated, unsorted or overlapping.
    int LoadTable(const unsigned char* image, unsigned long size, int direction);
    void FreeTable(int direction);
    /// Index of the range holding code, or -1.
    int FindRange(uint16_t code, int direction) const;
    /// The mapped value, or 0xFFFF when the code has none.
    uint16_t Map(uint16_t code, int direction) const;

    /// Every code's value of a loaded direction, indexed by the code; null when not loaded.
    const uint16_t* Index(int direction) const {
        return direction == kGbkToUnicode || direction == kUnicodeToGbk ? m_flat[direction - 1] : nullptr;
    }

    int RangeCount(int direction) const;
    const tagCMRange* Range(int direction, int index) const;

  private:
    const tagCMTable* table(int direction) const;
    tagCMTable m_tables[2];
    // Every code's value of a loaded direction, indexed by the code (0xFFFF where no range holds it), so
    // that Map is one read: the text conversions map every character of every reply.
    uint16_t* m_flat[2] = {nullptr, nullptr};
};

}  // namespace zazengine
