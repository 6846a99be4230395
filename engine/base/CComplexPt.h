// The engine's geometry value: a point, polyline or polygon of one or more parts (arrays of integer map
// points) with a bounding rectangle; parsed from the services' compressed point strings and simplified per
// zoom level for drawing. Result records embed one each; one thread at a time, no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/CVArray.h"
#include "engine/base/VTypes.h"

namespace zazengine {

using CVPointArray = CVArray<_VPoint, const _VPoint&>;

class CComplexPt {
  public:
    enum { kEmpty = 0, kPoint = 1, kPolyline = 2, kPolygon = 3 };

    CComplexPt();
    /// A point: type 1, both bounding corners at it, one part holding it.
    CComplexPt(int32_t x, int32_t y);
    CComplexPt(const CComplexPt& other);
    CComplexPt& operator=(const CComplexPt& other);
    virtual ~CComplexPt();

    /// Appends a copy as the last part; 0 for null (or when the copy cannot be allocated).
    int AddPart(const CVPointArray* points);
    CVPointArray* GetPart(int index) const;
    /// (0, 0) when either index is out of range.
    _VPoint GetPoint(int part, int index) const;
    int GetPartCount() const { return m_parts.GetSize(); }
    int GetPartPointCount(int part) const;
    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    tagMBR GetMBR() const { return m_mbr; }
    void Clear();

    /// Rebuilds from a compressed geometry text: a single point ("." "=" 12 digits), or bounding corner
    /// "|" bounding corner "|" geometry string. 1 on success; 0 (or -1 from the point-string decoder) on
    /// failure, keeping what was decoded before it. A null text leaves the geometry untouched.
    int ParseString(const char* text, int type);

  private:
    int m_type = kEmpty;
    tagMBR m_mbr = {0, 0, 0, 0};
    CVArray<CVPointArray*, CVPointArray*> m_parts;
};

/// 6-bit value of a digit of the standard Base64 alphabet; -1 for any other character.
int Base64CharValue(char c);
/// Adds the offset of 8 digits (4 for x, 4 for y) to `running`. 0, or -1 when fewer than 8 characters,
/// -10 - i / -20 - i for an invalid x / y digit i; `running` unchanged on failure.
int DecodeDeltaPoint(const char* s, _VPoint* running);
/// "=" (not examined) then 6 digits of x and 6 of y. 0, or -1 / -10 - i / -20 - i as above.
int DecodeAbsPoint(const char* s, _VPoint* point);
/// The points of one geometry string (type character, then tokens) into parts of `geometry`.
/// 1 on success; 0 for a type mismatch or a bad token; -1 for a string of fewer than 2 characters.
int DecodePointString(const char* s, CComplexPt* geometry);

/// Appends Douglas-Peucker simplified copies of the source's parts for a zoom level 1..18 to `target`;
/// the target's part count, or 0 for null arguments or a level out of range.
int SimplifyComplexPt(const CComplexPt* source, int level, CComplexPt* target);
double SimplifyTolerance(int n, int kind);
/// Keeps the points the simplification marks; two kept points become three (the last repeated). The
/// target's point count, or -1 (target untouched) for fewer than 2 points.
int SimplifyPointArray(const CVPointArray& source, CVPointArray& target, double tolerance);
/// Squared distance of p to the segment ab; `nearest` (optional) gets the nearest point of the segment.
double PointSegmentDistance(const _VPoint& p, const _VPoint& a, const _VPoint& b, _VPoint* nearest = nullptr);

}  // namespace zazengine
