// Geometry elements: what the engine draws over its tiles from data it did not download as pictures
// (search results, route lines and their key points, POI background items). An element is a record of
// attributes beside a CComplexPt whose parts hold points in hundredths of map units. The search control's
// builders make them, the vector layer keeps, simplifies and converts them, CDataDisp draws them by kind and
// style code. Plain values, one thread at a time. Header only: the search services build them too.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/base/CComplexPt.h"
#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"

namespace zazengine {

/// Geometry kinds of an element.
enum : int32_t { kElemPoint = 1, kElemLine = 2, kElemSurface = 3, kElemText = 4 };

class Attribute {
  public:
    Attribute() = default;
    Attribute(const Attribute& other) { *this = other; }
    Attribute& operator=(const Attribute& other) {
        if (this == &other) return *this;
        std::memcpy(uid, other.uid, sizeof(uid));
        index = other.index;
        angle = other.angle;
        group = other.group;
        kind = other.kind;
        style = other.style;
        label = other.label;
        x = other.x;
        y = other.y;
        return *this;
    }
    virtual ~Attribute() = default;

    /// Copies a zero-ended text into the uid, cut to 31 bytes (always zero-ended); null empties it.
    void SetUid(const char* text) {
        std::memset(uid, 0, sizeof(uid));
        if (text) std::memcpy(uid, text, strnlen(text, sizeof(uid) - 1));
    }

    char uid[32] = {};
    int32_t index = 0;
    int32_t angle = -1;  // degrees; -1 when not set
    int32_t group = 0;   // 1 start, 2 end, 3 listed POI, 4 background item, 5 second list, 8 key point, ...
    int32_t kind = 0;    // kElemPoint, kElemLine, ...
    int32_t style = 0;   // drawing style code
    CVString label;
    int32_t x = 0;  // the point a hit test found, map units
    int32_t y = 0;
};

class CGeoElement {
  public:
    CGeoElement() = default;
    CGeoElement(const CGeoElement& other) : attr(other.attr), geometry(other.geometry) {}
    CGeoElement& operator=(const CGeoElement& other) {
        if (this == &other) return *this;
        attr = other.attr;
        geometry = other.geometry;
        return *this;
    }
    virtual ~CGeoElement() = default;

    Attribute attr;
    CComplexPt geometry;
};

using CGeoElementArray = CVArray<CGeoElement, const CGeoElement&>;

/// The overlay record of a vector layer: the box the builder fills, then the elements.
struct tagVectorData {
    int32_t box[4] = {};  // left, top, right, bottom (hundredths of map units)
    CGeoElementArray elements;

    tagVectorData() = default;
    tagVectorData(const tagVectorData& other) { *this = other; }
    tagVectorData& operator=(const tagVectorData& other) {
        if (this == &other) return *this;
        std::memcpy(box, other.box, sizeof(box));
        elements.Copy(other.elements);
        return *this;
    }
    void Clear() {
        std::memset(box, 0, sizeof(box));
        elements.SetSize(0);
    }
    void Append(const CGeoElement& e) { elements.SetAtGrow(elements.GetSize(), e); }
};

}  // namespace zazengine
