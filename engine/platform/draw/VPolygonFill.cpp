// Anti-aliased area filling: rings in 24.8 fixed point are clipped against the context's clip box, cut
// into per-row edges, scan-converted into coverage cells (signed cover and area per pixel column), and the
// accumulated coverage of each row is blended into the bitmap. Coverage uses the absolute accumulated
// cover, so rings of opposite direction cancel where they overlap.
//
// Clipping and edge set-up run on 64-bit coordinates, so rings reaching far beyond the 32-bit 24.8 range
// (pixel coordinates past +-8,388,607) still draw their on-screen part; after clipping every value lies
// within the clip box. Each row's cells accumulate in one column-indexed store as wide as the clip box,
// so no row can hold more cells than there is room for.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/base/VMem.h"
#include "engine/platform/draw/VGraphics.h"

namespace zazengine {

namespace {

// One ring piece inside the clip box, stored top to bottom, with the state that tracks where it
// crosses each row boundary. `q` and `rem` are the whole and fractional x step for 256 sub-rows
// over the denominator `dy`; `err` gathers the fractions and stays within 0..dy-1. `next` is an
// index rather than a pointer, so the links survive grow() moving the array.
struct Edge {
    int32_t x;      // x at the current row's first sub-row, 24.8
    int32_t xNext;  // x at the next row boundary (or at the bottom end)
    int32_t q, rem, err, dy;
    int32_t y1, y2;   // top and bottom, 24.8
    int32_t x2;       // x at the bottom end
    int32_t lastRow;  // (y2 - 1) >> 8
    int32_t dir;      // +1 downwards, -1 upwards
    int32_t next;     // next edge in a bucket or in the active list, -1 ends
};

// Rounds towards minus infinity where C++ division truncates: -7 / 2 gives -4, not -3. With a
// positive divisor the remainder is then never negative, which lets advance() use one carry test
// for edges leaning left and right alike.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Single-precision product and quotient, rounded half away from zero.
int64_t nearest(int64_t a, int64_t b, int64_t c) {
    float v = float(a) * float(b) / float(c);
    v += v < 0 ? -0.5f : 0.5f;
    // The negated test also catches infinity and NaN, whose conversion to int64_t would be
    // undefined. Half the integer range leaves the caller room to add a coordinate without
    // overflow.
    if (!(std::fabs(v) < 9.0e18f)) return v < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
    return int64_t(v);
}

// Turns one closed ring into coverage and blends it. The order of calls matters: prepare() makes
// the buckets that addEdge() links into, addSegment() takes the sides of the ring, and render()
// runs once, because it steps and relinks the edges in place.
class Filler {
  public:
    Filler(tagVDC* dc, const _VRect& clip) : m_dc(dc), m_clip(clip) {
        L = int64_t(clip.left) * 256, R = int64_t(clip.right) * 256;
        T = int64_t(clip.top) * 256, B = int64_t(clip.bottom) * 256;
    }
    ~Filler() {
        VFree(m_edges);
        VFree(m_block);
    }

    bool prepare() {
        size_t rows = size_t(m_clip.bottom - m_clip.top);
        // An x exactly on the right side of the box falls into column index `width`, one past the
        // last pixel, so the store must be wider than the box: 10 pixels get 12 columns.
        size_t cols = size_t(m_clip.right - m_clip.left) + 2;
        // The two int64_t arrays come first and the int32_t buckets last, so each part is aligned
        // for its type.
        m_block = VMalloc(rows * sizeof(int32_t) + cols * 2 * sizeof(int64_t));
        if (!m_block) return false;
        m_cover = static_cast<int64_t*>(m_block);
        m_area = m_cover + cols;
        m_buckets = reinterpret_cast<int32_t*>(m_area + cols);
        std::memset(m_cover, 0, cols * 2 * sizeof(int64_t));
        for (size_t i = 0; i < rows; ++i) m_buckets[i] = -1;
        return true;
    }

    // Bits 1 and 4 mark right and left, 2 and 8 below and above, so `& 5` picks the horizontal
    // side and `& 10` the vertical one. The comparisons are strict: a point exactly on the border
    // counts as inside.
    int flags(int64_t x, int64_t y) const {
        int f = 0;
        if (x > R) f |= 1;
        if (y > B) f |= 2;
        if (x < L) f |= 4;
        if (y < T) f |= 8;
        return f;
    }

    // One ring segment, cut at the box's left and right edges; pieces beyond them lie on the edges.
    void addSegment(int64_t x1, int64_t y1, int f1, int64_t x2, int64_t y2, int f2) {
        // With both ends above or both below, no visible row is touched. A segment to the left of
        // the box cannot be dropped like this, since its cover still counts for the pixels to its
        // right.
        if ((f1 & 10) == (f2 & 10) && (f1 & 10) != 0) return;
        int h1 = f1 & 5, h2 = f2 & 5;
        // Used only where the ends have different horizontal flags, so x2 - x1 is not zero.
        auto cross = [&](int64_t X) { return y1 + nearest(X - x1, y2 - y1, x2 - x1); };
        if (h1 == 0 && h2 == 0) {
            piece(x1, y1, x2, y2);
        } else if (h1 == 0) {
            int64_t X = h2 == 1 ? R : L;
            int64_t y3 = cross(X);
            piece(x1, y1, X, y3);
            piece(X, y3, X, y2);
        } else if (h2 == 0) {
            int64_t X = h1 == 1 ? R : L;
            int64_t y3 = cross(X);
            piece(X, y1, X, y3);
            piece(X, y3, x2, y2);
        } else if (h1 == h2) {
            int64_t X = h1 == 1 ? R : L;
            piece(X, y1, X, y2);
        } else {
            // The segment spans the whole width. With L = 0 and R = 2560, a line from (-256, 0) to
            // (2816, 3072) crosses at y3 = 256 and y4 = 2816, giving an upright piece on L, the
            // slanted middle and an upright piece on R.
            int64_t X1 = h1 == 1 ? R : L, X2 = h2 == 1 ? R : L;
            int64_t y3 = cross(X1), y4 = cross(X2);
            piece(X1, y1, X1, y3);
            piece(X1, y3, X2, y4);
            piece(X2, y4, X2, y2);
        }
    }

    bool failed() const { return m_failed; }
    size_t edgeCount() const { return m_count; }

    void render(uint32_t colour, int opacity) {
        int firstRow = m_clip.top, rows = m_clip.bottom - m_clip.top;
        int32_t active = -1;
        tagVBitmap* bm = m_dc->bitmap;
        for (int i = 0; i < rows; ++i) {
            int row = firstRow + i;
            // Newly starting edges join the active list.
            for (int32_t e = m_buckets[i]; e != -1;) {
                // The same field links the bucket and the active list, so it is read before being
                // overwritten.
                int32_t next = m_edges[e].next;
                m_edges[e].next = active;
                active = e;
                e = next;
            }
            if (active == -1) continue;
            m_minCol = INT32_MAX, m_maxCol = INT32_MIN;
            int32_t rowTop = row * 256;
            // `link` addresses the index that led to the current edge, so a finished edge is
            // unlinked without remembering its predecessor.
            int32_t* link = &active;
            while (*link != -1) {
                Edge& e = m_edges[*link];
                // First and last rows may be partial: an edge from y 300 to 900 covers sub-rows
                // 44..256 of row 1 and 0..132 of row 3.
                int32_t ya = e.y1 > rowTop ? e.y1 : rowTop;
                int32_t yb = e.y2 < rowTop + 256 ? e.y2 : rowTop + 256;
                renderHline(e.x, ya - rowTop, e.xNext, yb - rowTop, e.dir);
                if (e.lastRow == row) {
                    *link = e.next;
                    continue;
                }
                e.x = e.xNext;
                // The next row starts at rowTop + 256, so the boundary that closes it lies another
                // 256 further down.
                advance(e, rowTop + 512);
                link = &e.next;
            }
            if (m_minCol <= m_maxCol) sweep(bm, row, colour, opacity);
        }
    }

  private:
    // Cuts at the top and bottom of the box. Parts outside are dropped, not moved onto the border
    // as at the sides, because cover only carries along its own row.
    void piece(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        int v1 = y1 < T ? 8 : (y1 > B ? 2 : 0);
        int v2 = y2 < T ? 8 : (y2 > B ? 2 : 0);
        if (v1 == 0 && v2 == 0) return addEdge(x1, y1, x2, y2);
        if (v1 == v2) return;
        // Both crossings are worked out from the uncut end points, so moving one end does not
        // shift the other.
        int64_t ax = x1, ay = y1, bx = x2, by = y2;
        if (v1) {
            int64_t Y = v1 == 8 ? T : B;
            ax = x1 + nearest(Y - y1, x2 - x1, y2 - y1), ay = Y;
        }
        if (v2) {
            int64_t Y = v2 == 8 ? T : B;
            bx = x1 + nearest(Y - y1, x2 - x1, y2 - y1), by = Y;
        }
        addEdge(ax, ay, bx, by);
    }

    void addEdge(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        if (y1 == y2) return;  // a flat piece produces no cells
        int32_t dir = 1;
        if (y1 > y2) {
            std::swap(x1, x2), std::swap(y1, y2);
            dir = -1;
        }
        // Rounding at the crossings may step a hair outside the box.
        x1 = x1 < L ? L : (x1 > R ? R : x1);
        x2 = x2 < L ? L : (x2 > R ? R : x2);
        if (m_count == m_capacity && !grow()) return;
        Edge& e = m_edges[m_count];
        e.x = int32_t(x1), e.y1 = int32_t(y1), e.y2 = int32_t(y2), e.x2 = int32_t(x2);
        e.dir = dir;
        e.dy = int32_t(y2 - y1);
        int64_t dx = x2 - x1;
        // An edge from x 0 to 100 over y 0 to 768 gets q = 25600 / 768 = 33 and rem = 256. Its
        // xNext starts at 33 with err 256, advance() makes that 66 with err 512, and the last row
        // takes x2 = 100 directly.
        e.q = int32_t(floorDiv(dx * 256, e.dy));
        e.rem = int32_t(dx * 256 - int64_t(e.q) * e.dy);
        // The bottom is exclusive: an edge ending at y2 = 512 has row 1 as its last, not row 2.
        e.lastRow = int32_t((y2 - 1) >> 8);
        int32_t firstRow = int32_t(y1 >> 8);
        int64_t boundary = (int64_t(firstRow) + 1) * 256;
        // `err` stays unset in this case: the edge ends in its first row, and render() unlinks it
        // before advance() could read it.
        if (boundary >= y2) {
            e.xNext = e.x2;
        } else {
            int64_t num = (boundary - y1) * dx;
            int64_t q = floorDiv(num, e.dy);
            e.xNext = int32_t(x1 + q);
            e.err = int32_t(num - q * e.dy);
        }
        // T <= y1 < y2 <= B keeps the index within 0..rows-1. The early return for flat pieces is
        // part of this, as one lying on B would give index `rows`.
        int bucket = firstRow - m_clip.top;
        e.next = m_buckets[bucket];
        m_buckets[bucket] = int32_t(m_count);
        ++m_count;
    }

    // Steps xNext to the boundary after the row starting at nextRowTop - 256 (exact rational stepping).
    static void advance(Edge& e, int32_t nextBoundary) {
        if (nextBoundary >= e.y2) {
            e.xNext = e.x2;
            return;
        }
        e.xNext += e.q;
        e.err += e.rem;
        // Both terms were below dy, so the sum is below 2 * dy and a single carry is enough.
        if (e.err >= e.dy) {
            e.err -= e.dy;
            ++e.xNext;
        }
    }

    // On failure the flag is set and the edge is left out; FillPolygonAA64 tests failed() after
    // each segment and gives up before a pixel is touched.
    bool grow() {
        size_t cap = m_capacity ? m_capacity * 2 : 256;
        if (cap > (size_t(1) << 26)) {  // far beyond any ring the engine draws
            m_failed = true;
            return false;
        }
        auto* p = static_cast<Edge*>(VMalloc(cap * sizeof(Edge)));
        if (!p) {
            m_failed = true;
            return false;
        }
        if (m_count) std::memcpy(p, m_edges, m_count * sizeof(Edge));
        VFree(m_edges);
        m_edges = p;
        m_capacity = cap;
        return true;
    }

    // `cover` is the signed number of sub-rows crossed in the column, and `area` is that number
    // times the sum of the entry and exit x offsets, so up to 512 per sub-row. The column range
    // tells sweep() what to read and clear.
    void cell(int32_t col, int64_t cover, int64_t area) {
        int32_t i = col - m_clip.left;
        m_cover[i] += cover;
        m_area[i] += area;
        if (i < m_minCol) m_minCol = i;
        if (i > m_maxCol) m_maxCol = i;
    }

    // Cells of one edge inside one row; y in sub-rows of the row (0..256), x in 24.8.
    void renderHline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dir) {
        int32_t dy = y2 - y1;
        if (dy == 0) return;
        int32_t ex1 = x1 >> 8, ex2 = x2 >> 8;
        int32_t fx1 = x1 & 255, fx2 = x2 & 255;
        if (ex1 == ex2) {
            cell(ex1, int64_t(dy) * dir, int64_t(dy) * (fx1 + fx2) * dir);
            return;
        }
        int64_t dx = int64_t(x2) - x1;
        int64_t p, first;
        int32_t incr;
        // `first` is the column border the edge leaves through. For x from 128 to 640 over a full
        // row, dx is 512: column 0 takes 128 * 256 / 512 = 64 sub-rows, column 1 takes 128 and
        // column 2 the remaining 64.
        if (dx > 0) {
            first = 256, p = int64_t(256 - fx1) * dy, incr = 1;
        } else {
            first = 0, p = int64_t(fx1) * dy, incr = -1, dx = -dx;
        }
        int64_t delta = p / dx, mod = p % dx;
        int64_t given = delta;
        cell(ex1, delta * dir, delta * (fx1 + first) * dir);
        ex1 += incr;
        if (ex1 != ex2) {
            int64_t pp = int64_t(256) * dy;
            int64_t lift = pp / dx, rem = pp % dx;
            // Shifted to run from -dx to -1, so that reaching zero signals that the lost fractions
            // add up to one more sub-row.
            mod -= dx;
            while (ex1 != ex2) {
                delta = lift;
                mod += rem;
                if (mod >= 0) {
                    mod -= dx;
                    ++delta;
                }
                cell(ex1, delta * dir, delta * 256 * dir);
                given += delta;
                ex1 += incr;
            }
        }
        // The last column takes what is left instead of its own quotient, so the covers add up to
        // exactly dy. A shortfall would carry on into the pixels to the right.
        delta = dy - given;
        cell(ex2, delta * dir, delta * (fx2 + 256 - first) * dir);
    }

    void sweep(tagVBitmap* bm, int row, uint32_t colour, int opacity) {
        auto* px = reinterpret_cast<uint32_t*>(VBitmapPixels(bm) + size_t(row) * bm->stride) + m_clip.left;
        int width = m_clip.right - m_clip.left;
        int64_t acc = 0;
        // Cover on the right border sits in column `width`, which has no pixel but must still be
        // cleared for the next row.
        int end = m_maxCol < width ? m_maxCol : width - 1;
        for (int i = m_minCol; i <= m_maxCol; ++i) {
            acc += m_cover[i];
            // Takes off the part of the pixel left of the edge. An upright edge at offset 64 over
            // a full row has cover 256 and area 256 * 128 = 32768; 32768 >> 9 is 64, leaving 192,
            // or three quarters.
            int64_t c = acc - (m_area[i] >> 9);
            m_cover[i] = 0, m_area[i] = 0;
            if (i > end) continue;
            if (c < 0) c = -c;
            // A fully covered pixel counts 256, and rings overlapping in the same direction add up
            // to more; both end at 255.
            if (c > 255) c = 255;
            int cov = int(c * opacity / 255);
            if (cov == 0) continue;
            // Full coverage skips the blend, whose shift by 8 would turn 255 * 255 into 254.
            if (cov == 255) {
                px[i] = colour;
                continue;
            }
            uint32_t t = px[i], inv = 255 - uint32_t(cov), k = uint32_t(cov);
            uint32_t b = ((t & 0xFF) * inv + (colour & 0xFF) * k) >> 8;
            uint32_t g = (((t >> 8) & 0xFF) * inv + ((colour >> 8) & 0xFF) * k) >> 8;
            uint32_t r = (((t >> 16) & 0xFF) * inv + ((colour >> 16) & 0xFF) * k) >> 8;
            px[i] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }

    tagVDC* m_dc;
    _VRect m_clip;
    int64_t L, R, T, B;
    void* m_block = nullptr;
    int64_t* m_cover = nullptr;
    int64_t* m_area = nullptr;
    int32_t* m_buckets = nullptr;
    Edge* m_edges = nullptr;
    size_t m_count = 0, m_capacity = 0;
    int32_t m_minCol = 0, m_maxCol = 0;
    bool m_failed = false;
};

// sweep() writes 32-bit pixels without checking bounds, so other depths are refused and the clip
// is cut to the bitmap. An empty box is refused too, as prepare() derives its sizes from it.
bool clipBox(const tagVDC* dc, _VRect* box) {
    if (!dc || !dc->bitmap || dc->bitmap->bits != 32) return false;
    _VRect bounds{0, 0, dc->bitmap->width, dc->bitmap->height};
    if (!IntersectRect(box, dc->clip, bounds)) return false;
    return box->right > box->left && box->bottom > box->top;
}

// The outline ring of a polyline in 24.8: one side with two offset points per inner vertex, a five-point
// cap, the other side back, and the start cap. `halfWidth` is in 1/256 pixel.
int64_t isqrt64(int64_t v) {
    if (v <= 0) return 0;
    // The double root can be off by one for large values; the two loops settle it on the exact
    // floor.
    int64_t r = int64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// Works from the slope, at most 256, so the squares stay small however long the segment is. For
// (768, 1024) and halfWidth 512 the slope is 192 and len is 320, which gives along = 307, across =
// 409 and the offset (-409, 307).
VFixPoint perpendicular(const VFixPoint& a, const VFixPoint& b, int64_t halfWidth) {
    int64_t dx = b.x - a.x, dy = b.y - a.y;
    int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    bool xMajor = adx >= ady;
    int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    if (major == 0) major = 1;
    int64_t slope = (minor << 8) / major;
    int64_t len = isqrt64(slope * slope + 65536);
    if (len < 1) len = 1;
    int64_t along = (halfWidth * slope) / len, across = (halfWidth * 256) / len;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : (dy > 0 ? 1 : 0);
    // The perpendicular of (dx, dy) is (-dy, dx).
    if (xMajor) return {-sy * along, sx * across};
    return {-sy * across, (dx == 0 ? 0 : sx) * along};
}

int strokeRing(tagVDC* dc, const VFixPoint* pts, size_t n, int64_t halfWidth, uint32_t colour, int opacity) {
    if (n < 2) return 0;
    size_t segs = n - 1;
    // Four points per segment and five per cap. The caps repeat the side points they meet; those
    // zero-length sides have no height and make no edges.
    size_t total = segs * 4 + 10;
    auto* ring = static_cast<VFixPoint*>(VMalloc(total * sizeof(VFixPoint)));
    auto* offs = static_cast<VFixPoint*>(VMalloc(segs * sizeof(VFixPoint)));
    if (!ring || !offs) {
        VFree(ring);
        VFree(offs);
        return 0;
    }
    for (size_t i = 0; i < segs; ++i) offs[i] = perpendicular(pts[i], pts[i + 1], halfWidth);
    size_t k = 0;
    auto add = [&](const VFixPoint& p, int64_t ox, int64_t oy) { ring[k++] = {p.x + ox, p.y + oy}; };
    // Half an octagon from p + o through p + f to p - o; 181 / 256 approximates the cosine of 45
    // degrees and keeps the diagonal points at the same distance.
    auto cap = [&](const VFixPoint& p, const VFixPoint& o, const VFixPoint& f) {
        add(p, o.x, o.y);
        add(p, (o.x + f.x) * 181 / 256, (o.y + f.y) * 181 / 256);
        add(p, f.x, f.y);
        add(p, (f.x - o.x) * 181 / 256, (f.y - o.y) * 181 / 256);
        add(p, -o.x, -o.y);
    };
    for (size_t i = 0; i < segs; ++i) {
        add(pts[i], offs[i].x, offs[i].y);
        add(pts[i + 1], offs[i].x, offs[i].y);
    }
    const VFixPoint& oe = offs[segs - 1];
    // An offset is (-dy, dx) scaled, so (y, -x) of it points forwards along the segment. The start
    // cap uses the negated pair and points backwards.
    cap(pts[n - 1], oe, {oe.y, -oe.x});
    for (size_t i = segs; i-- > 0;) {
        add(pts[i + 1], -offs[i].x, -offs[i].y);
        add(pts[i], -offs[i].x, -offs[i].y);
    }
    const VFixPoint& os = offs[0];
    cap(pts[0], {-os.x, -os.y}, {-os.y, os.x});
    int r = FillPolygonAA64(dc, ring, k, colour, opacity);
    VFree(ring);
    VFree(offs);
    return r;
}

}  // namespace

int FillPolygonAA64(tagVDC* dc, const VFixPoint* points, size_t count, uint32_t colour, int opacity) {
    _VRect clip;
    if (!points || count < 2 || !clipBox(dc, &clip)) return 0;
    int64_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (size_t i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x), maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y), maxY = std::max(maxY, points[i].y);
    }
    if (maxX < int64_t(clip.left) * 256 || minX > int64_t(clip.right) * 256 || maxY < int64_t(clip.top) * 256 ||
        minY > int64_t(clip.bottom) * 256)
        return 0;
    if (opacity < 0) opacity = 0;
    if (opacity > 255) opacity = 255;
    Filler f(dc, clip);
    if (!f.prepare()) return 0;
    int f0 = f.flags(points[0].x, points[0].y);
    int fc = f0;
    // The last round joins the final point back to the first. Flags are carried over from one side
    // to the next, so each vertex is classified once.
    for (size_t i = 1; i <= count; ++i) {
        const VFixPoint& a = points[i - 1];
        const VFixPoint& b = points[i == count ? 0 : i];
        int fn = i == count ? f0 : f.flags(b.x, b.y);
        f.addSegment(a.x, a.y, fc, b.x, b.y, fn);
        if (f.failed()) return 0;
        fc = fn;
    }
    f.render(colour, opacity);
    return 1;
}

// The points are already in 24.8 and are only widened here, whereas DrawThickPolyline takes whole
// pixels and scales them.
int FillPolygonAA(tagVDC* dc, const _VPoint* points, int count, uint32_t colour, int opacity) {
    if (!points || count < 2) return 0;
    auto* wide = static_cast<VFixPoint*>(VMalloc(sizeof(VFixPoint) * size_t(count)));
    if (!wide) return 0;
    for (int i = 0; i < count; ++i) wide[i] = {points[i].x, points[i].y};
    int r = FillPolygonAA64(dc, wide, size_t(count), colour, opacity);
    VFree(wide);
    return r;
}

int DrawThickPolyline(tagVDC* dc, const _VPoint* points, int count, int penWidth, uint32_t colour, int opacity) {
    if (!points || count < 2) return 0;
    auto* pts = static_cast<VFixPoint*>(VMalloc(sizeof(VFixPoint) * size_t(count)));
    if (!pts) return 0;
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && points[i].x == points[i - 1].x && points[i].y == points[i - 1].y) continue;
        pts[n++] = {int64_t(points[i].x) * 256, int64_t(points[i].y) * 256};
    }
    // The half width is rounded up to whole pixels: a pen of 3 gives 512, where StrokeFixedRing
    // would use 384.
    int64_t half = int64_t((penWidth + 1) >> 1) * 256;
    int r = n < 2 ? 0 : strokeRing(dc, pts, n, half, colour, opacity);
    VFree(pts);
    return r;
}

int StrokeFixedRing(tagVDC* dc, const VFixPoint* points, int count, int penWidth, uint32_t colour, int opacity) {
    if (!points || count < 2) return 0;
    auto* pts = static_cast<VFixPoint*>(VMalloc(sizeof(VFixPoint) * size_t(count)));
    if (!pts) return 0;
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        // Repeated points would make segments without a direction. If fewer than two distinct
        // points remain, nothing is drawn.
        if (n > 0 && points[i].x == pts[n - 1].x && points[i].y == pts[n - 1].y) continue;
        pts[n++] = points[i];
    }
    int64_t half = int64_t(double(penWidth) * 0.5 * 256);
    int r = n < 2 ? 0 : strokeRing(dc, pts, n, half, colour, opacity);
    VFree(pts);
    return r;
}

int Ellipse(tagVDC* dc, const _VRect& rect, int opacity) {
    if (!dc || !dc->bitmap) return 0;
    int64_t rx = std::llabs(int64_t(rect.right) - rect.left) / 2;
    int64_t ry = std::llabs(int64_t(rect.bottom) - rect.top) / 2;
    if (rx == 0 || ry == 0) return 0;
    int64_t n = rx + ry;
    if (n < 4) n = 4;
    if (n > 500) n = 500;
    // Multiplying the sum by 128 halves it and scales it to 24.8; the mask then drops the half
    // pixel. Sides 10 and 21 give 3968, masked to 3840, which is pixel 15.
    int64_t cx = ((int64_t(rect.left) + rect.right) * 128) & ~int64_t(255);
    int64_t cy = ((int64_t(rect.top) + rect.bottom) * 128) & ~int64_t(255);
    VFixPoint ring[501];
    const float pi = 3.14159265f;
    ring[0] = {cx + rx * 256, cy};
    for (int64_t i = n - 1; i >= 1; --i) {
        float a = 2.0f * pi * float(i) / float(n);
        ring[i] = {int64_t(float(cx) + std::cos(a) * float(rx) * 256.0f),
                   int64_t(float(cy) + std::sin(a) * float(ry) * 256.0f)};
    }
    int r = 0;
    if (dc->brush && dc->brush->style != VBS_NULL)
        r |= FillPolygonAA64(dc, ring, size_t(n), dc->brush->colour, opacity);
    if (dc->pen && dc->pen->style != VPS_NULL) {
        // The stroke treats its points as an open line, so the start is repeated to close it. With
        // n at most 500, index n still fits the array.
        ring[n] = ring[0];
        r |= StrokeFixedRing(dc, ring, int(n + 1), dc->pen->width, dc->pen->colour, opacity);
    }
    return r;
}

}  // namespace zazengine
