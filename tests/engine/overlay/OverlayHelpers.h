// Small builders of result records and geometry for the overlay tests, and a map status at a chosen
// centre and level.
#pragma once

#include <initializer_list>
#include <utility>

#include "engine/base/CComplexPt.h"
#include "engine/map/MapStatus.h"
#include "engine/services/CityPoiRecords.h"
#include "engine/services/RouteRecords.h"

namespace overlay {

using zazengine::_VPoint;

inline zazengine::CComplexPt Line(std::initializer_list<_VPoint> points) {
    zazengine::CComplexPt g;
    g.SetType(zazengine::CComplexPt::kPolyline);
    zazengine::CVPointArray part;
    for (const _VPoint& p : points) part.SetAtGrow(part.GetSize(), p);
    if (part.GetSize()) g.AddPart(&part);
    return g;
}

inline zazengine::tag_PoiInfo Poi(const char* name, int type, int x, int y, const char* uid = "") {
    zazengine::tag_PoiInfo p;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.uid, sizeof p.uid, "%s", uid);
    p.poiType = type;
    p.point = zazengine::CComplexPt(x, y);
    return p;
}

/// The map status of a w x h window at (left, top), centred on a point (map units) at a level.
inline zazengine::MapStatus& StatusAt(_VPoint centre, int level, int w = 320, int h = 480, int left = 0, int top = 0) {
    zazengine::MapStatus& s = zazengine::GetMapStatus();
    s = zazengine::MapStatus{};
    s.centre = centre;
    s.level = level;
    s.screenWidth = w;
    s.screenHeight = h;
    s.windowRect = {left, top, left + w, top + h};
    s.unitsPerPixel = zazengine::GetUnitsPerPixel(level);
    zazengine::UpdateMapStatus(s, w / 256 + 2, h / 256 + 2);
    s.UpdatePixelOffset();
    return s;
}

}  // namespace overlay
