// Owning wrapper of a drawing context: selection of pens, brushes, fonts and bitmaps, lines, polygons,
// ellipses, blits and fills into the selected 32-bit bitmap. Text entry points draw nothing and measure
// zero (fonts carry no glyphs). Used on the engine's drawing thread.
#pragma once

#include <utility>

#include "engine/base/CVString.h"
#include "engine/platform/draw/VGraphics.h"

namespace zazengine {

class CVDC {
  public:
    CVDC() = default;
    virtual ~CVDC();
    CVDC(const CVDC&) = delete;
    CVDC& operator=(const CVDC&) = delete;

    /// A memory context with the default pen, brush, font and a 1 x 1 bitmap; only while none is held.
    int CreateDC();
    int DeleteDC();
    int IsValid() const { return m_hDC != nullptr; }
    tagVDC* GetHandle() const { return m_hDC; }
    void Swap(CVDC& other) {
        std::swap(m_hDC, other.m_hDC);
        std::swap(m_owns, other.m_owns);
    }

    /// Each returns the previously selected record, which the caller releases with its delete function.
    tagVPen* SelectPen(tagVPen* pen);
    tagVBrush* SelectBrush(tagVBrush* brush);
    tagVFont* SelectFont(tagVFont* font);
    tagVBitmap* SelectBitmap(tagVBitmap* bitmap);

    uint32_t SetTextColor(uint32_t colour);
    uint32_t GetTextColor() const;
    CVPoint MoveTo(int x, int y);
    int LineTo(int x, int y);
    int Polyline(const _VPoint* points, int count, int opacity = 255);
    int Polygon(const _VPoint* points, int count, int opacity = 255);
    int Ellipse(int left, int top, int right, int bottom, int opacity = 255);
    int BitBlt(int x, int y, int w, int h, const CVDC* src, int sx, int sy, uint32_t rop = SRCCOPY);
    int BitBlt(int x, int y, int w, int h, const tagVBitmap* src, int sx, int sy, uint32_t rop = SRCCOPY);
    int StretchBlt(int x, int y, int w, int h, const CVDC* src, int sx, int sy, int sw, int sh, uint32_t rop = SRCCOPY);
    int StretchBlt(int x, int y, int w, int h, const tagVBitmap* src, int sx, int sy, int sw, int sh,
                   uint32_t rop = SRCCOPY);
    int DrawDIBits(int x, int y, int w, int h, int sx, int sy, const void* bits, const tagVBitmapInfoHeader* info);
    /// Fills with the colour through the background colour, which is restored afterwards.
    int FillSolidRect(const CVRect& rect, uint32_t colour);
    int DrawText(const CVString& text, const CVRect& rect);
    CVSize GetTextExtent(const CVString& text) const;

  private:
    tagVDC* m_hDC = nullptr;
    bool m_owns = true;
};

}  // namespace zazengine
