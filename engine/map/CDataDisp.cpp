/*
 * Draws geometry elements: DrawElement picks a draw method by the element's kind, and that method
 * looks up its style code in the CDrawParam tables, selects the pen, brush or font it needs and
 * passes the geometry's parts to the context. Markers get their bitmaps from the icon store in the
 * global manager, which loads a file on first demand and keeps it if the record is resident. A
 * missing style, icon or drawing object makes the element vanish without an error.
 * LoadDefaultMapStyles and AddDefaultMapIcons therefore have to run first, with the store's folder
 * set before the first icon is drawn.
 */
#include "engine/map/CDataDisp.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CVGlobalMan.h"

namespace zazengine {

namespace {

// Turns a style code into a table index: with base 60 and 9 lines, code 68 gives index 8 and code
// 69 gives null. The pointer goes into the table, so it must not be kept across a Clear or a
// reload of the styles.
template <class T, class A>
T* lookup(CVArray<T, A>& table, int code, int base) {
    if (code < base || code - base >= table.GetSize()) return nullptr;
    return &table[code - base];
}

// Selects a pen and/or brush for the scope and restores what was selected before.
class Selection {
  public:
    // Must be declared after the pen, brush or font it selects: locals are destroyed in reverse
    // order, so the old object is back in the context before the new one goes away.
    explicit Selection(CVDC& dc) : m_dc(dc) {}
    ~Selection() {
        // The flags, not the old pointers, tell whether to restore, since the object selected
        // before may have been null.
        if (m_pen) m_dc.SelectPen(m_oldPen);
        if (m_brush) m_dc.SelectBrush(m_oldBrush);
        if (m_font) m_dc.SelectFont(m_oldFont);
    }
    void pen(tagVPen* p) {
        // A null pen leaves the context as it is, and a second call is ignored so that m_oldPen
        // keeps what was selected before the scope. The comma puts both assignments under the if;
        // brush and font work the same way.
        if (p && !m_pen) m_oldPen = m_dc.SelectPen(p), m_pen = true;
    }
    void brush(tagVBrush* b) {
        if (b && !m_brush) m_oldBrush = m_dc.SelectBrush(b), m_brush = true;
    }
    void font(tagVFont* f) {
        if (f && !m_font) m_oldFont = m_dc.SelectFont(f), m_font = true;
    }

  private:
    CVDC& m_dc;
    bool m_pen = false, m_brush = false, m_font = false;
    tagVPen* m_oldPen = nullptr;
    tagVBrush* m_oldBrush = nullptr;
    tagVFont* m_oldFont = nullptr;
};

// Runs f(points, count) for every part with at least `least` points.
template <class F>
void eachPart(const CComplexPt& g, int least, F f) {
    // A null or too short part is skipped and the later parts are still drawn. Callers pass 1 for
    // markers and labels, 2 for polylines and 3 for polygons.
    for (int i = 0; i < g.GetPartCount(); ++i) {
        const CVPointArray* part = g.GetPart(i);
        if (part && part->GetSize() >= least) f(part->GetData(), part->GetSize());
    }
}

// Callers add in 64 bits and clamp the sum, so a point near the end of the range cannot wrap to
// the opposite side: -2147483645 - 11 becomes -2147483648.
int clampInt(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

PointStyle* CDrawParam::GetPointStyle(int code) { return lookup(points, code, kPointBase); }
tagLineStyle* CDrawParam::GetLineStyle(int code) { return lookup(lines, code, kLineBase); }
tagSurfaceStyle* CDrawParam::GetSurfaceStyle(int code) { return lookup(surfaces, code, kSurfaceBase); }
tagTextStyle* CDrawParam::GetTextStyle(int code) { return lookup(texts, code, kTextBase); }

void CDrawParam::Clear() {
    points.SetSize(0);
    lines.SetSize(0);
    surfaces.SetSize(0);
    texts.SetSize(0);
}

// Replacing a code destroys its old record, so a bitmap pointer got earlier from GetIcon for that
// code is dead. The file is not touched until GetIcon asks for it.
void CIconStore::AddIcon(uint16_t code, const CVString& fileName, int resident, int format) {
    auto icon = std::make_unique<Icon>();
    icon->name = fileName;
    icon->resident = resident;
    icon->format = format;
    m_icons[code] = std::move(icon);
}

CVBitmap* CIconStore::GetIcon(uint16_t code, int* width, int* height, int* format) {
    auto it = m_icons.find(code);
    if (it == m_icons.end()) return nullptr;
    Icon& icon = *it->second;
    if (!icon.bitmap.GetHandle()) {
        if (icon.format != 0 && icon.format != 1) return nullptr;
        // Folder and name are joined without a separator, which is why the folder has to end in
        // "/".
        CVString path = m_folder + icon.name;
        // Counted before the attempt, so failed loads count too. A failed record stays without a
        // bitmap and is tried again on the next call.
        ++m_nLoads;
        const int ok = icon.format == 1 ? icon.bitmap.LoadImage(path) : icon.bitmap.LoadBitmap(path);
        if (!ok || !icon.bitmap.GetHandle()) {
            icon.bitmap.DeleteObject();
            return nullptr;
        }
        // The size comes from the loaded bitmap and is kept in the record; drawPoint ignores it
        // and uses the style's width and height.
        const CVSize size = icon.bitmap.GetBitmapSize();
        icon.width = size.cx;
        icon.height = size.cy;
    }
    if (width) *width = icon.width;
    if (height) *height = icon.height;
    if (format) *format = icon.format;
    return &icon.bitmap;
}

void CIconStore::ReleaseIcon(uint16_t code) {
    auto it = m_icons.find(code);
    if (it != m_icons.end() && !it->second->resident) it->second->bitmap.DeleteObject();
}

int CIconStore::IsLoaded(uint16_t code) const {
    auto it = m_icons.find(code);
    return it != m_icons.end() && it->second->bitmap.GetHandle() ? 1 : 0;
}

CIconStore* VGetIconStore() {
    // The cast yields null both when there is no global manager and when it is of another type.
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return g ? g->m_pIconStore : nullptr;
}

// After this, key points stay undrawn along with everything that needs a style, until
// LoadDefaultMapStyles fills the tables and creates pen and brush again.
int CDataDisp::Reset() {
    param.Clear();
    pen.DeleteObject();
    brush.DeleteObject();
    return 1;
}

void CDataDisp::DrawElement(CVDC* dc, const CGeoElement* element) {
    if (!dc || !dc->IsValid() || !element) return;
    switch (element->attr.kind) {
        case kElemPoint:
            drawPoint(*dc, *element);
            break;
        case kElemLine:
            drawLine(*dc, *element);
            break;
        case kElemSurface:
            drawSurface(*dc, *element);
            break;
        case kElemText:
            drawText(*dc, *element);
            break;
        default:
            break;
    }
}

void CDataDisp::drawPoint(CVDC& dc, const CGeoElement& e) {
    PointStyle* style = param.GetPointStyle(e.attr.style);
    if (!style) return;
    // Handled before the icon store is asked for, because the key point has no icon and must
    // appear without a store. Its style width is passed on as the circle's radius.
    if (e.attr.style == 20) return drawKeyPoint(dc, e, style->width);
    CIconStore* store = VGetIconStore();
    if (!store) return;
    const uint16_t code = uint16_t(style->icon);
    CVBitmap* icon = store->GetIcon(code, nullptr, nullptr, nullptr);
    if (!icon) return;
    const int w = style->width, h = style->height;
    const bool pin = IsPinStyle(e.attr.style);
    eachPart(e.geometry, 1, [&](const _VPoint* p, int n) {
        for (int i = 0; i < n; ++i) {
            const int left = clampInt(int64_t(p[i].x) - w / 2);
            // A pin's bottom edge sits on the point, other markers are centred. A 22 x 32 pin at
            // (100, 100) starts at (89, 68) and ends at y 100; a 20 x 20 marker there starts at
            // (90, 90).
            const int top = clampInt(int64_t(p[i].y) - (pin ? h : h / 2));
            dc.BitBlt(left, top, w, h, icon->GetHandle(), 0, 0, SRCCOPY);
        }
    });
    // Released after the last point, so a non-resident icon is loaded once per element rather than
    // once per point. The icon pointer must not be used after this.
    store->ReleaseIcon(code);
}

void CDataDisp::drawKeyPoint(CVDC& dc, const CGeoElement& e, int r) {
    if (!pen.GetHandle() || !brush.GetHandle()) return;
    Selection sel(dc);
    sel.pen(pen.GetHandle());
    sel.brush(brush.GetHandle());
    const double a = double(e.attr.angle);
    // The direction mark's corners lie at 0.6 of the radius, inside the circle: radius 9 gives 5.
    const int d = int(0.6 * r);
    auto vertex = [&](const _VPoint& c, double degrees) {
        const double t = degrees * M_PI / 180.0;
        // Degrees run clockwise from up; the cosine is subtracted because y grows downwards.
        return _VPoint{clampInt(int64_t(c.x + d * std::sin(t))), clampInt(int64_t(c.y - d * std::cos(t)))};
    };
    eachPart(e.geometry, 1, [&](const _VPoint* p, int n) {
        for (int i = 0; i < n; ++i) {
            const _VPoint c = p[i];
            dc.Ellipse(clampInt(int64_t(c.x) - r), clampInt(int64_t(c.y) - r), clampInt(int64_t(c.x) + r),
                       clampInt(int64_t(c.y) + r), 255);
            // An open arrowhead with its tip, the middle point, towards the angle. For centre
            // (100, 100), radius 9 and angle 0 the points are (95, 102), (100, 95) and (104, 102).
            const _VPoint mark[3] = {vertex(c, a + 240), vertex(c, a), vertex(c, a + 120)};
            dc.Polyline(mark, 3, 255);
        }
    });
}

void CDataDisp::drawLine(CVDC& dc, const CGeoElement& e) {
    tagLineStyle* style = param.GetLineStyle(e.attr.style);
    if (!style) return;
    CVPen linePen;
    if (!linePen.CreatePen(0, style->width, style->color)) return;
    // NaN and infinity count as opaque; a NaN would pass through clamp, and converting it to int
    // is undefined. A style opacity of 0.85 becomes 216 of 255.
    const float o = std::isfinite(style->opacity) ? std::clamp(style->opacity, 0.0f, 1.0f) : 1.0f;
    const int opacity = int(o * 255);
    Selection sel(dc);
    sel.pen(linePen.GetHandle());
    eachPart(e.geometry, 2, [&](const _VPoint* p, int n) { dc.Polyline(p, n, opacity); });
}

void CDataDisp::drawSurface(CVDC& dc, const CGeoElement& e) {
    tagSurfaceStyle* style = param.GetSurfaceStyle(e.attr.style);
    if (!style) return;
    // The outline is a code in the line table, not an index. If that line style is missing, the
    // fill is not drawn either.
    tagLineStyle* outline = param.GetLineStyle(style->outline);
    if (!outline) return;
    CVPen outlinePen;
    CVBrush fill;
    if (!outlinePen.CreatePen(outline->penStyle, outline->width, outline->color) || !fill.CreateSolidBrush(style->fill))
        return;
    Selection sel(dc);
    sel.pen(outlinePen.GetHandle());
    sel.brush(fill.GetHandle());
    eachPart(e.geometry, 3, [&](const _VPoint* p, int n) { dc.Polygon(p, n, 255); });
}

void CDataDisp::drawText(CVDC& dc, const CGeoElement& e) {
    tagTextStyle* style = param.GetTextStyle(e.attr.style);
    if (!style) return;
    CVFont font;
    if (!font.CreateFont(style->fontSize, style->fontSize, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "MSYH.TTF")) return;
    Selection sel(dc);
    sel.font(font.GetHandle());
    // Selection does not cover the text colour, so it is saved here and put back by hand after the
    // loop.
    const uint32_t oldColour = dc.SetTextColor(style->color);
    eachPart(e.geometry, 1, [&](const _VPoint* p, int n) {
        for (int i = 0; i < n; ++i) {
            // Measured with the new font already selected, as the extent depends on it. The point
            // is the label's top left corner.
            const CVSize size = dc.GetTextExtent(e.attr.label);
            dc.DrawText(e.attr.label, CVRect(p[i].x, p[i].y, clampInt(int64_t(p[i].x) + size.cx),
                                             clampInt(int64_t(p[i].y) + size.cy)));
        }
    });
    dc.SetTextColor(oldColour);
}

namespace {

// One default icon record. Its code has to match the icon code of a point style for drawPoint to
// find it.
struct IconFile {
    uint16_t code;
    const char* file;
    int format;
};

// One BMP among the PNGs: the icon store reads both formats.
constexpr IconFile kIconFiles[] = {
    {1, "pin1.png", 1},
    {2, "pin2.png", 1},
    {3, "pin3.png", 1},
    {4, "pin4.png", 1},
    {5, "pin5.png", 1},
    {6, "pin6.png", 1},
    {7, "pin7.png", 1},
    {8, "pin8.png", 1},
    {9, "pin9.png", 1},
    {10, "pin10.png", 1},
    {12, "second.png", 1},
    {14, "station.png", 1},
    {15, "busstop.png", 1},
    {16, "subway.png", 1},
    {17, "start.png", 1},
    {18, "end.png", 1},
    {22, "single.bmp", 0},
    {24, "result.png", 1},
    {kIconPoiBackground, "background.png", 1},
};

}  // namespace

void AddDefaultMapIcons(CIconStore& store) {
    for (const IconFile& f : kIconFiles) store.AddIcon(f.code, CVString(f.file), 1, f.format);
}

void LoadDefaultMapStyles(CDataDisp& display) {
    CDrawParam& p = display.param;
    p.Clear();
    // Point styles: code c at c - 1; the icon code is the style code. Pins 22 x 32, markers 20 x 20.
    p.points.SetSize(24);
    // The tables must be sized before these helpers run, as they write to existing elements. Codes
    // not set here, such as 11, keep icon 0, for which the default icons have no record, so they
    // draw nothing.
    auto setPoint = [&](int code, int icon, int w, int h) {
        PointStyle& s = p.points[code - CDrawParam::kPointBase];
        s.icon = icon;
        s.width = uint16_t(w);
        s.height = uint16_t(h);
    };
    for (int c = 1; c <= 10; ++c) setPoint(c, c, 22, 32);
    setPoint(12, 12, 16, 16);
    setPoint(14, 14, 16, 16);
    setPoint(15, 15, 20, 20);
    setPoint(16, 16, 20, 20);
    setPoint(17, 17, 22, 32);
    setPoint(18, 18, 22, 32);
    setPoint(20, 0, 9, 9);  // the key point's circle: the width is its radius
    setPoint(22, 22, 22, 32);
    setPoint(24, 24, 20, 20);
    // Line styles 60..68.
    p.lines.SetSize(9);
    auto setLine = [&](int code, uint32_t colour, int width, float opacity) {
        tagLineStyle& s = p.lines[code - CDrawParam::kLineBase];
        s.color = colour;
        s.width = width;
        s.opacity = opacity;
        s.penStyle = 0;
    };
    setLine(60, 0xFF808080, 2, 1.0f);
    setLine(61, 0xFF2F6FD6, 6, 0.85f);  // ride, bus line
    setLine(62, 0xFF3AA655, 4, 0.85f);  // walk
    setLine(63, 0xFF2F6FD6, 6, 0.85f);  // driving or walking link
    setLine(64, 0xFF808080, 2, 1.0f);
    setLine(65, 0xFF808080, 2, 1.0f);
    setLine(66, 0xFFF08A00, 8, 1.0f);  // the link of the step shown
    setLine(67, 0xFFF08A00, 8, 1.0f);  // the ride of the step shown
    setLine(68, 0xFF1E9E3E, 6, 1.0f);  // the walk of the step shown
    p.surfaces.SetSize(1);
    // Line style 60, not this surface style: both tables start at 60, and the element's kind
    // decides which one a code refers to.
    p.surfaces[0].outline = 60;
    p.surfaces[0].fill = 0x402F6FD6;
    p.texts.SetSize(2);
    // Index 0 is text style 30, index 1 is style 31.
    p.texts[0].fontSize = 24;
    p.texts[0].color = 0xFF202020;
    p.texts[1].fontSize = 20;
    p.texts[1].color = 0xFFFFFFFF;
    display.pen.DeleteObject();
    display.brush.DeleteObject();
    display.pen.CreatePen(0, 2, 0xFF2F6FD6);
    display.brush.CreateSolidBrush(0xFFFFFFFF);
}

}  // namespace zazengine
