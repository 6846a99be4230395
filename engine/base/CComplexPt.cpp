/*
 * Decodes compressed geometry text into parts of integer points and thins those points out for
 * drawing. ParseString splits the text at its bars, reads the corners as absolute points and
 * passes the last of three segments to DecodePointString, which walks the tokens, keeps a running
 * point and adds a part at each semicolon. Each geometry owns heap copies of its parts and frees
 * them in Clear, so copying is deep. SimplifyComplexPt appends reduced parts to a second geometry
 * and leaves its source unchanged.
 */
#include "engine/base/CComplexPt.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/VMem.h"

namespace zazengine {

namespace {

int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Digits least significant first, accumulated modulo 2^32; *bad gets the first invalid digit's index.
bool digits(const char* s, int count, uint32_t* value, int* bad) {
    for (int i = 0; i < count; ++i) {
        if (Base64CharValue(s[i]) < 0) {
            *bad = i;
            return false;
        }
    }
    uint32_t v = 0;
    // Starts at the last digit because it weighs most: "BAAA" gives 1 and "ABAA" gives 64.
    for (int i = count - 1; i >= 0; --i) v = v * 64 + uint32_t(Base64CharValue(s[i]));
    *value = v;
    return true;
}

}  // namespace

int Base64CharValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int DecodeDeltaPoint(const char* s, _VPoint* running) {
    if (!s || !running || strnlen(s, 8) < 8) return -1;
    uint32_t vx, vy;
    int bad = 0;
    if (!digits(s, 4, &vx, &bad)) return -10 - bad;
    if (!digits(s + 4, 4, &vy, &bad)) return -20 - bad;
    // Four digits hold 0 to 0xFFFFFF, and values above 0x800000 stand for negative offsets:
    // 0x800001 gives -1 and 0xFFFFFF gives -8388607.
    auto offset = [](uint32_t v) { return v <= 0x800000 ? int32_t(v) : int32_t(0x800000) - int32_t(v); };
    running->x = wrapAdd(running->x, offset(vx));
    running->y = wrapAdd(running->y, offset(vy));
    return 0;
}

int DecodeAbsPoint(const char* s, _VPoint* point) {
    if (!s || !point || strnlen(s, 13) < 13) return -1;
    uint32_t vx, vy;
    int bad = 0;
    if (!digits(s + 1, 6, &vx, &bad)) return -10 - bad;
    if (!digits(s + 7, 6, &vy, &bad)) return -20 - bad;
    point->x = int32_t(vx);
    point->y = int32_t(vy);
    return 0;
}

int DecodePointString(const char* s, CComplexPt* geometry) {
    if (!s || !geometry || strnlen(s, 2) < 2) return -1;
    static const char kTypeChars[] = {0, '.', '-', '*'};
    int type = geometry->GetType();
    if (type < 1 || type > 3 || s[0] != kTypeChars[type]) return 0;
    size_t len = std::strlen(s);
    CVPointArray current;
    // The running point starts at the origin and is not reset between parts, so a delta token that
    // opens a later part counts from the last point read before it.
    _VPoint running{0, 0};
    size_t i = 1;
    while (i < len) {
        char c = s[i];
        if (c == ';') {
            // A part is stored only when its semicolon is read, so the text of each part has to
            // end with one.
            if (!geometry->AddPart(&current)) return 0;
            current.SetSize(0);
            ++i;
        } else if (c == '=') {
            if (len - i < 13 || DecodeAbsPoint(s + i, &running) != 0) return 0;
            if (!current.SetAtGrow(current.GetSize(), running)) return 0;
            i += 13;
        } else {
            if (len - i < 8 || DecodeDeltaPoint(s + i, &running) != 0) return 0;
            if (!current.SetAtGrow(current.GetSize(), running)) return 0;
            i += 8;
        }
    }
    return 1;
}

CComplexPt::CComplexPt() = default;

CComplexPt::CComplexPt(int32_t x, int32_t y) : m_type(kPoint), m_mbr{x, y, x, y} {
    CVPointArray one;
    if (one.SetAtGrow(0, _VPoint{x, y})) AddPart(&one);
}

CComplexPt::CComplexPt(const CComplexPt& other) { *this = other; }

CComplexPt& CComplexPt::operator=(const CComplexPt& other) {
    if (this == &other) return *this;
    Clear();
    m_type = other.m_type;
    m_mbr = other.m_mbr;
    for (int i = 0; i < other.m_parts.GetSize(); ++i) AddPart(other.m_parts[i]);
    return *this;
}

CComplexPt::~CComplexPt() { Clear(); }

int CComplexPt::AddPart(const CVPointArray* points) {
    if (!points) return 0;
    CVPointArray* part = VNew<CVPointArray>(1);
    if (!part) return 0;
    // Until m_parts has taken the pointer the copy belongs to this call, which has to free it on
    // failure; afterwards Clear does.
    if (!part->Copy(*points) || !m_parts.SetAtGrow(m_parts.GetSize(), part)) {
        VDelete(part);
        return 0;
    }
    return 1;
}

CVPointArray* CComplexPt::GetPart(int index) const {
    if (index < 0 || index >= m_parts.GetSize()) return nullptr;
    return m_parts[index];
}

_VPoint CComplexPt::GetPoint(int part, int index) const {
    const CVPointArray* p = GetPart(part);
    if (!p || index < 0 || index >= p->GetSize()) return {0, 0};
    return (*p)[index];
}

int CComplexPt::GetPartPointCount(int part) const {
    const CVPointArray* p = GetPart(part);
    return p ? p->GetSize() : 0;
}

void CComplexPt::Clear() {
    // m_parts holds bare pointers, so shrinking it alone would leak the arrays.
    for (int i = 0; i < m_parts.GetSize(); ++i) VDelete(m_parts[i]);
    m_parts.SetSize(0);
    m_type = kEmpty;
    m_mbr = {0, 0, 0, 0};
}

int CComplexPt::ParseString(const char* text, int type) {
    if (!text) return 0;
    Clear();
    // Has to be set before the points are read: DecodePointString compares the first character of
    // its segment with this type.
    m_type = type;
    // Only the one- and three-segment forms are read; more segments are counted, not kept.
    const char* starts[3] = {text, nullptr, nullptr};
    size_t lengths[3] = {0, 0, 0};
    size_t segments = 0;
    for (const char *p = text, *start = text;; ++p) {
        if (*p == '|' || *p == '\0') {
            if (segments < 3) starts[segments] = start, lengths[segments] = size_t(p - start);
            ++segments;
            if (*p == '\0') break;
            start = p + 1;
        }
    }
    // Exactly 13 characters from the segment's second one; shorter segments fail to decode.
    auto corner = [&](size_t i, _VPoint* pt) {
        // For a point of ".=" and 12 digits this receives the "=" and the digits; the 14th byte
        // stays zero and ends the string.
        char buf[14] = {};
        if (lengths[i] > 1) std::memcpy(buf, starts[i] + 1, lengths[i] - 1 < 13 ? lengths[i] - 1 : 13);
        return DecodeAbsPoint(buf, pt) == 0;
    };
    if (segments == 1) {
        if (type != kPoint) return 0;
        _VPoint pt;
        if (!corner(0, &pt)) return 0;
        // The part is built in place rather than copied from a temporary: points are most of every reply.
        CVPointArray* part = VNew<CVPointArray>(1);
        if (!part) return 0;
        if (!part->SetAtGrow(0, pt) || !m_parts.SetAtGrow(m_parts.GetSize(), part)) {
            VDelete(part);
            return 0;
        }
        return 1;
    }
    if (segments != 3) return 0;
    if (lengths[0] != 15 && lengths[1] != 15) return 0;
    _VPoint a, b;
    if (!corner(0, &a)) return 0;
    m_mbr.minx = a.x, m_mbr.miny = a.y;
    if (!corner(1, &b)) return 0;
    m_mbr.maxx = b.x, m_mbr.maxy = b.y;
    return DecodePointString(starts[2], this);
}

// log(pow(2.6, n)) is n times ln 2.6, so from 100 at n = 0 kind 1 grows linearly and kind 0 with
// the square of n, while kind 2 starts at 4 and doubles with each step.
double SimplifyTolerance(int n, int kind) {
    switch (kind) {
        case 2:
            return 4.0 * std::pow(2.0, n);
        case 1:
            return 65.0 * std::log(std::pow(2.6, n)) + 100.0;
        case 0: {
            double l = std::log(std::pow(2.6, n));
            return 2.6 * l * l + 100.0;
        }
        default:
            return 100.0;
    }
}

double PointSegmentDistance(const _VPoint& p, const _VPoint& a, const _VPoint& b, _VPoint* nearest) {
    double px = p.x, py = p.y, ax = a.x, ay = a.y, bx = b.x, by = b.y;
    double dx = bx - ax, dy = by - ay;
    double ab2 = dx * dx + dy * dy;
    double pa2 = (px - ax) * (px - ax) + (py - ay) * (py - ay);
    // ab2 is zero when both ends coincide; returning here keeps it out of the divisions below.
    if (ab2 > -1e-5 && ab2 < 1e-5) {
        if (nearest) *nearest = a;
        return pa2;
    }
    // t places the projection of p along the segment, 0 at a and 1 at b; outside that range the
    // nearer end counts. For p (3, 4) and a segment from (0, 0) to (10, 0), t is 0.3, cross is 40
    // and the result is 1600 / 100 = 16, the square of the distance 4.
    double t = ((px - ax) * dx + (py - ay) * dy) / ab2;
    if (t < 0 || t > 1) {
        double pb2 = (px - bx) * (px - bx) + (py - by) * (py - by);
        if (pa2 < pb2) {
            if (nearest) *nearest = a;
            return pa2;
        }
        if (nearest) *nearest = b;
        return pb2;
    }
    double cross = dx * (py - ay) - dy * (px - ax);
    if (nearest) *nearest = {int32_t(ax + t * dx), int32_t(ay + t * dy)};
    return cross * cross / ab2;
}

int SimplifyPointArray(const CVPointArray& source, CVPointArray& target, double tolerance) {
    int n = source.GetSize();
    if (n < 2) return -1;
    std::vector<uint8_t> keep(size_t(n), 1);
    // Distances come back squared, so the limit is squared as well: a tolerance of 4 gives 160000,
    // which keeps a span's farthest point when it is 400 units or more away.
    double limit = (100.0 * tolerance) * (100.0 * tolerance);
    // An explicit stack of spans in place of recursion: long parts cannot exhaust the call stack.
    std::vector<std::pair<int, int>> spans{{0, n - 1}};
    while (!spans.empty()) {
        auto [first, last] = spans.back();
        spans.pop_back();
        if (first + 1 >= last) continue;
        // Lower than a squared distance can be, so an inner point is taken even when it lies on
        // the line. That puts farthest strictly inside the span, each split is shorter, and the
        // loop ends.
        double best = -1;
        int farthest = first;
        for (int i = first + 1; i < last; ++i) {
            double d = PointSegmentDistance(source[i], source[first], source[last]);
            if (d > best) best = d, farthest = i;
        }
        if (best >= limit) {
            spans.push_back({farthest, last});
            spans.push_back({first, farthest});
        } else {
            std::memset(keep.data() + first + 1, 0, size_t(last - first - 1));
        }
    }
    int kept = 0;
    for (uint8_t k : keep) kept += k;
    if (!target.SetSize(kept == 2 ? 3 : kept)) return -1;
    int j = 0;
    for (int i = 0; i < n; ++i)
        if (keep[size_t(i)]) target[j++] = source[i];
    if (kept == 2) target[2] = target[1];
    return target.GetSize();
}

int SimplifyComplexPt(const CComplexPt* source, int level, CComplexPt* target) {
    if (!source || !target || level < 1 || level > 18) return 0;
    // Level 18 gives a tolerance of 4, and each level below doubles it: level 10 gives 1024.
    double tolerance = SimplifyTolerance(18 - level, 2);
    for (int i = 0; i < source->GetPartCount(); ++i) {
        CVPointArray simplified;
        const CVPointArray* part = source->GetPart(i);
        // Parts of fewer than two points return -1 and are left out. The target gets points only;
        // its type and rectangle stay as they were.
        if (SimplifyPointArray(*part, simplified, tolerance) >= 1) target->AddPart(&simplified);
    }
    return target->GetPartCount();
}

}  // namespace zazengine
