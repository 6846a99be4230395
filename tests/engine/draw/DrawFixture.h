// A drawing context over a fresh 32-bit bitmap of a given size and background, with pixel access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/platform/draw/VGraphics.h"

class Canvas {
  public:
    Canvas(int w, int h, uint32_t background = 0xFF000000) {
        dc = zazengine::CreateDC();
        bitmap = zazengine::CreateBitmap(w, h, 32, nullptr);
        zazengine::DeleteBitmap(zazengine::SelectBitmap(dc, bitmap));
        zazengine::DeleteBitmap(bitmap);  // the context holds it now
        Fill(background);
    }
    ~Canvas() { zazengine::DeleteDC(dc); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int W() const { return bitmap->width; }
    int H() const { return bitmap->height; }
    uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(zazengine::VBitmapPixels(bitmap) + y * bitmap->stride); }
    uint32_t& At(int x, int y) { return Row(y)[x]; }
    void Fill(uint32_t c) {
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x) At(x, y) = c;
    }
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> out;
        for (int y = 0; y < H(); ++y) out.insert(out.end(), Row(y), Row(y) + W());
        return out;
    }
    void UsePen(int style, int width, uint32_t colour) {
        zazengine::DeletePen(zazengine::SelectPen(dc, zazengine::CreatePen(width, colour, style)));
        zazengine::DeletePen(dc->pen);  // drop the creator's reference
    }
    void UseBrush(int style, uint32_t colour) {
        zazengine::DeleteBrush(zazengine::SelectBrush(dc, zazengine::CreateBrush(colour, style)));
        zazengine::DeleteBrush(dc->brush);
    }

    zazengine::tagVDC* dc;
    zazengine::tagVBitmap* bitmap;
};

/// Channel value of a white-on-black blend with the given weight out of 1024 (lines) or 255 (fills).
inline uint32_t Grey(uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; }
