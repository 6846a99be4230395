// Drawing of geometry elements. CDrawParam holds the style tables (point, line, surface and text styles,
// each addressed by its code); CDataDisp draws one element into a context by its kind and style code:
// point markers from icons (the route key points as a circle with a direction mark), lines as polylines,
// surfaces as filled polygons, labels with the engine font. CIconStore, published in the global manager,
// loads marker icons on demand from files. Main thread (the map's drawing).
//
// Until a style set is loaded every lookup fails and nothing is drawn; LoadDefaultMapStyles supplies the
// map's own set (the codes the search control's builders use) and the icon records of the files that
// scripts/make-map-icons writes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/base/GeoElement.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVDC.h"
#include "engine/platform/draw/CVGdiObject.h"

namespace zazengine {

class PointStyle {
  public:
    virtual ~PointStyle() = default;
    int32_t reserved = 0;
    int32_t icon = 0;  // icon code in the icon store
    uint16_t width = 0;
    uint16_t height = 0;
};

struct tagLineStyle {
    int32_t reserved1 = 0;
    uint32_t color = 0;  // ARGB
    int32_t width = 0;
    int32_t reserved2 = 0;
    float opacity = 0;  // 0..1
    int32_t reserved3 = 0;
    int32_t reserved4 = 0;
    int32_t penStyle = 0;
};

struct tagSurfaceStyle {
    int32_t reserved = 0;
    int32_t outline = 0;  // line style code of the outline
    uint32_t fill = 0;    // ARGB
    CVString name;
    int32_t spare[4] = {};
};

struct tagTextStyle {
    int32_t reserved[4] = {};
    int32_t fontSize = 0;  // pixels, width and height of the font
    uint32_t color = 0;
    int32_t spare = 0;
};

class CDrawParam {
  public:
    static constexpr int kPointBase = 1;
    static constexpr int kLineBase = 60;
    static constexpr int kSurfaceBase = 60;
    static constexpr int kTextBase = 30;

    virtual ~CDrawParam() = default;

    /// Null for a code below the table's base or past its end.
    PointStyle* GetPointStyle(int code);
    tagLineStyle* GetLineStyle(int code);
    tagSurfaceStyle* GetSurfaceStyle(int code);
    tagTextStyle* GetTextStyle(int code);
    void Clear();

    CVArray<PointStyle> points;
    CVArray<tagLineStyle> lines;
    CVArray<tagSurfaceStyle> surfaces;
    CVArray<tagTextStyle> texts;
};

/// Marker icons by 16-bit code, loaded from `folder` + the record's file name when first asked for.
class CIconStore {
  public:
    struct Icon {
        CVString name;
        CVBitmap bitmap;
        int32_t width = 0;
        int32_t height = 0;
        int32_t resident = 0;  // 1: the bitmap stays loaded between frames
        int32_t format = 1;    // 1 PNG, 0 BMP
    };

    CIconStore() = default;
    CIconStore(const CIconStore&) = delete;
    CIconStore& operator=(const CIconStore&) = delete;

    /// The folder of the icon files, ending in "/".
    void SetFolder(const CVString& folder) { m_folder = folder; }
    const CVString& GetFolder() const { return m_folder; }
    /// Adds or replaces the record of a code (any loaded bitmap of the old one goes).
    void AddIcon(uint16_t code, const CVString& fileName, int resident, int format);
    /// The code's bitmap, loaded first when it is not; null for an unknown code, a missing or corrupt file
    /// or a format other than 0 and 1. Width, height and format of the record go to the out values.
    CVBitmap* GetIcon(uint16_t code, int* width, int* height, int* format);
    /// Frees the bitmap of a record that is not resident.
    void ReleaseIcon(uint16_t code);
    /// 1 while the code's bitmap is loaded.
    int IsLoaded(uint16_t code) const;
    /// Files read so far (tests count reloads).
    int GetLoadCount() const { return m_nLoads; }

  private:
    std::map<uint16_t, std::unique_ptr<Icon>> m_icons;
    CVString m_folder;
    int m_nLoads = 0;
};

/// The icon store published in the global manager, or null.
CIconStore* VGetIconStore();

class CDataDisp {
  public:
    CDataDisp() = default;
    virtual ~CDataDisp() = default;
    CDataDisp(const CDataDisp&) = delete;
    CDataDisp& operator=(const CDataDisp&) = delete;

    /// Draws one element by its kind; nothing for a null context or element, an unknown kind or style.
    void DrawElement(CVDC* dc, const CGeoElement* element);
    /// Empties the style tables and releases pen and brush. 1.
    int Reset();

    CDrawParam param;
    CVPen pen;  // the key points' circle and direction mark
    CVBrush brush;

  private:
    void drawPoint(CVDC& dc, const CGeoElement& e);
    void drawKeyPoint(CVDC& dc, const CGeoElement& e, int radius);
    void drawLine(CVDC& dc, const CGeoElement& e);
    void drawSurface(CVDC& dc, const CGeoElement& e);
    void drawText(CVDC& dc, const CGeoElement& e);
};

/// Style codes with pins standing on their point (drawn above it); the others are centred.
inline bool IsPinStyle(int code) { return (code >= 1 && code <= 10) || code == 22; }

/// Icon code of the POI background items.
inline constexpr uint16_t kIconPoiBackground = 140;

/// The map's style set: point styles 1-24 (pins 1-10, second-list POI 12, stations and stops 14-16, start
/// and end 17-18, key point 20, single POI 22, result point 24), line styles 60-68, surface style 60, text
/// styles 30-31, and the display's pen and brush. Replaces what the tables held.
void LoadDefaultMapStyles(CDataDisp& display);
/// The icon records of the map's icon files (made by scripts/make-map-icons), all resident.
void AddDefaultMapIcons(CIconStore& store);

}  // namespace zazengine
