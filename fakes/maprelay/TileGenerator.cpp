/*
 * Draws one 256 by 256 pixel tile of a made-up city, set in a plain national road grid, as a map,
 * satellite or traffic picture. GenerateTile() first turns away grids without data, then sets up a
 * drawing context whose coordinates are Mercator map units, so the drawing functions place roads,
 * parks and water by longitude and latitude and the tile's edge clips them. Neighbouring tiles fit
 * together because each draws the same model through its own window. The result depends on the
 * request alone, and one lock lets a single tile be drawn at a time.
 */
#include "fakes/maprelay/TileGenerator.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "fakes/kit/JpegWriter.h"

namespace fakes {

namespace {

constexpr double kRadius = 6378137.0;
constexpr double kPi = 3.14159265358979323846;

struct LonLat {
    double lon, lat;
};

struct Road {
    const char* name;
    LonLat from, to;
};

// The city around the demo merchants (longitude 120.15-120.22, latitude 30.27-30.32).
const LonLat kLakeCentre{120.140, 30.258};
const double kLakeRadiusLon = 0.016, kLakeRadiusLat = 0.014;
const LonLat kRiver[] = {{120.10, 30.215}, {120.16, 30.232}, {120.21, 30.248}, {120.26, 30.278}, {120.31, 30.300}};
// Each park is given by its south-west and north-east corners.
const LonLat kParks[][2] = {{{120.162, 30.296}, {120.170, 30.302}},
                            {{120.200, 30.281}, {120.212, 30.288}},
                            {{120.185, 30.312}, {120.193, 30.318}}};
const Road kRoads[] = {
    {"Lakeside Road", {120.10, 30.275}, {120.30, 30.275}}, {"Silk Road", {120.10, 30.290}, {120.30, 30.290}},
    {"Tea Road", {120.10, 30.305}, {120.30, 30.305}},      {"North Ring", {120.10, 30.320}, {120.30, 30.320}},
    {"West Avenue", {120.155, 30.22}, {120.155, 30.36}},   {"Market Avenue", {120.172, 30.22}, {120.172, 30.36}},
    {"Bamboo Avenue", {120.190, 30.22}, {120.190, 30.36}}, {"Harbour Avenue", {120.208, 30.22}, {120.208, 30.36}},
    {"East Avenue", {120.225, 30.22}, {120.225, 30.36}},
};
// These pairs must stay in the order south-west, north-east, because overlaps() takes the first as
// the lower bound on both axes.
const LonLat kCityMin{120.10, 30.22}, kCityMax{120.30, 30.36};
const LonLat kChinaMin{73.5, 18.0}, kChinaMax{135.0, 53.5};
// Where the merchants' pins are densest: a few grids a level, so a demo block is quick to make.
const LonLat kDemoMin{120.165, 30.285}, kDemoMax{120.185, 30.300};

// Red, green and blue from 0 to 1. The palettes below are filled by position, so a new or moved
// member must be changed in both of them too.
struct Palette {
    double land[3], water[3], park[3], block[3], street[3], road[3], casing[3];
};
const Palette kMapPalette{{0.949, 0.937, 0.914}, {0.667, 0.827, 0.875}, {0.784, 0.902, 0.690}, {0.910, 0.894, 0.863},
                          {1.0, 1.0, 1.0},       {1.0, 0.925, 0.698},   {0.850, 0.700, 0.450}};
const Palette kSatellitePalette{{0.353, 0.420, 0.282}, {0.125, 0.220, 0.282}, {0.235, 0.353, 0.188},
                                {0.420, 0.420, 0.380}, {0.560, 0.560, 0.520}, {0.640, 0.640, 0.600},
                                {0.300, 0.300, 0.280}};

void project(const LonLat& p, double& x, double& y) { TileMapUnits(p.lon, p.lat, x, y); }

void setColour(cairo_t* cr, const double* c, double alpha = 1.0) { cairo_set_source_rgba(cr, c[0], c[1], c[2], alpha); }

// Line width in map units: `units`, but never thinner than `pixels` on screen.
double widthFor(double units, double pixels, double u) { return std::max(units, pixels * u); }

void lineBetween(cairo_t* cr, const LonLat& a, const LonLat& b) {
    double x, y;
    project(a, x, y);
    cairo_move_to(cr, x, y);
    project(b, x, y);
    cairo_line_to(cr, x, y);
}

void rectBetween(cairo_t* cr, const LonLat& a, const LonLat& b) {
    double x0, y0, x1, y1;
    project(a, x0, y0);
    project(b, x1, y1);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
}

// Each level halves the units a pixel covers: 8 at level 15, 1 at level 18, 0.25 at level 20.
double unitsPerPixel(int level) { return std::ldexp(1.0, 18 - level); }

// The grid's map-unit bounds: left, bottom, right, top.
void gridBounds(int level, int x, int y, double& l, double& b, double& r, double& t) {
    // A grid is 2048 units wide at level 15 and 256 at level 18. Grid (0, 0) has its lower left
    // corner at longitude 0, latitude 0, and y grows to the north. Adding 1.0 keeps the sum in
    // double, so a very large grid number from a request cannot overflow an int.
    double side = 256 * unitsPerPixel(level);
    l = x * side, r = (x + 1.0) * side, b = y * side, t = (y + 1.0) * side;
}

bool overlaps(int level, int x, int y, const LonLat& lo, const LonLat& hi) {
    double l, b, r, t, x0, y0, x1, y1;
    gridBounds(level, x, y, l, b, r, t);
    project(lo, x0, y0);
    project(hi, x1, y1);
    // Strict comparisons: a grid that merely touches the area's edge does not overlap it.
    // Comparing the corners is enough because meridians and parallels are straight, axis-parallel
    // lines in this projection.
    return r > x0 && l < x1 && t > y0 && b < y1;
}

// A small stable hash for the traffic colours.
uint32_t mix(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// Later shapes cover earlier ones, so the order matters: land, national net, blocks and streets,
// parks, water, main roads. The context must already map map units to pixels.
void drawBase(cairo_t* cr, const TileSpec& s, const Palette& p) {
    const double u = unitsPerPixel(s.level);
    setColour(cr, p.land);
    cairo_paint(cr);
    // The coarse national road net, every half degree.
    cairo_set_line_width(cr, widthFor(0, 1.5, u));
    setColour(cr, p.casing, 0.6);
    for (double lon = 74.0; lon < kChinaMax.lon; lon += 0.5)
        lineBetween(cr, {lon, kChinaMin.lat}, {lon, kChinaMax.lat});
    for (double lat = 18.5; lat < kChinaMax.lat; lat += 0.5)
        lineBetween(cr, {kChinaMin.lon, lat}, {kChinaMax.lon, lat});
    // The whole net is one path with one stroke, so the half-transparent colour is not laid on
    // twice where lines cross.
    cairo_stroke(cr);
    if (!overlaps(s.level, s.x, s.y, kCityMin, kCityMax)) return;

    // At level 15 the street spacing of 0.0025 degrees of longitude is about 278 units, or 35
    // pixels; each level further out would halve that.
    if (s.level >= 15) {
        // Blocks between the streets, every quarter of a hundredth of a degree.
        setColour(cr, p.block);
        rectBetween(cr, kCityMin, kCityMax);
        cairo_fill(cr);
        setColour(cr, p.street);
        cairo_set_line_width(cr, widthFor(10, 1, u));
        for (double lon = kCityMin.lon; lon <= kCityMax.lon; lon += 0.0025)
            lineBetween(cr, {lon, kCityMin.lat}, {lon, kCityMax.lat});
        for (double lat = kCityMin.lat; lat <= kCityMax.lat; lat += 0.0025)
            lineBetween(cr, {kCityMin.lon, lat}, {kCityMax.lon, lat});
        cairo_stroke(cr);
    }
    setColour(cr, p.park);
    for (const auto& park : kParks) rectBetween(cr, park[0], park[1]);
    cairo_fill(cr);

    setColour(cr, p.water);
    double cx, cy, ex, ey;
    project(kLakeCentre, cx, cy);
    project({kLakeCentre.lon + kLakeRadiusLon, kLakeCentre.lat + kLakeRadiusLat}, ex, ey);
    // A unit circle is scaled into the lake's ellipse. The path keeps its shape after the restore,
    // which has to come before the river so that its width is in map units again.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, ex - cx, ey - cy);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, widthFor(320, 3, u));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    double x, y;
    project(kRiver[0], x, y);
    cairo_move_to(cr, x, y);
    for (const LonLat& q : kRiver) {
        project(q, x, y);
        cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);

    // The wide casings of all roads go down before the narrower fills, so crossings stay open
    // instead of being cut by an outline. At level 18 the widths are 44 and 30 pixels, leaving a
    // rim of 7 on each side.
    for (int pass = 0; pass < 2; ++pass) {
        setColour(cr, pass ? p.road : p.casing);
        cairo_set_line_width(cr, widthFor(pass ? 30 : 44, pass ? 2 : 3.5, u));
        for (const Road& r : kRoads) lineBetween(cr, r.from, r.to);
        cairo_stroke(cr);
    }
}

void drawTraffic(cairo_t* cr, const TileSpec& s) {
    const double u = unitsPerPixel(s.level);
    // The clear operator makes the tile fully transparent. It must be set back to OVER, or the
    // strokes below would erase instead of paint. Away from the city the tile stays a transparent
    // picture, not an empty item.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (!overlaps(s.level, s.x, s.y, kCityMin, kCityMax)) return;
    cairo_set_line_width(cr, widthFor(24, 3, u));
    static const double colours[3][3] = {{0.204, 0.659, 0.325}, {0.984, 0.737, 0.020}, {0.918, 0.263, 0.208}};
    // The number runs on across the roads: segment 4 of the third road is 24. It must count
    // segments outside this tile too, so that neighbouring tiles give a shared segment the same
    // colour.
    int index = 0;
    for (const Road& r : kRoads) {
        // Ten segments a road, each coloured by the road, the segment and the hour of the day.
        for (int k = 0; k < 10; ++k, ++index) {
            LonLat a{r.from.lon + (r.to.lon - r.from.lon) * k / 10, r.from.lat + (r.to.lat - r.from.lat) * k / 10};
            LonLat b{r.from.lon + (r.to.lon - r.from.lon) * (k + 1) / 10,
                     r.from.lat + (r.to.lat - r.from.lat) * (k + 1) / 10};
            // Day 2 with time 1830 gives 2 * 24 + 18 = 66; the division drops the last two digits,
            // so the colours change with the hour and not within it.
            uint32_t h = mix(uint32_t(index), uint32_t(s.day * 24 + s.time / 100));
            cairo_set_source_rgba(cr, colours[h % 3][0], colours[h % 3][1], colours[h % 3][2], 1.0);
            lineBetween(cr, a, b);
            cairo_stroke(cr);
        }
    }
}

void drawLabel(cairo_t* cr, const TileSpec& s) {
    // Back to plain pixels, since the map transform would draw the text upside down. The transform
    // is not put back, so the label has to be drawn last.
    cairo_identity_matrix(cr);
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d", s.level, s.x, s.y);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset centres the line on the outermost pixels, so the frame is one sharp
    // pixel wide.
    cairo_rectangle(cr, 0.5, 0.5, 255, 255);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, 8, 24);
    cairo_show_text(cr, text);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string encodeJpeg(cairo_surface_t* surface) {
    // Pending drawing must reach the memory before it is read directly. Rows are found by the
    // stride in bytes, and the shifts take red, green and blue from a whole 32-bit pixel, so the
    // host's byte order does not matter.
    cairo_surface_flush(surface);
    const unsigned char* px = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> rgb(256 * 256 * 3);
    for (int y = 0; y < 256; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(px + y * stride);
        uint8_t* row = &rgb[std::size_t(y) * 256 * 3];
        for (int x = 0; x < 256; ++x)
            row[x * 3] = uint8_t(src[x] >> 16), row[x * 3 + 1] = uint8_t(src[x] >> 8), row[x * 3 + 2] = uint8_t(src[x]);
    }
    // The full name is needed: the local function of the same name would hide the writer's.
    return fakes::encodeJpeg(rgb.data(), 256, 256, 3, 60);
}

}  // namespace

// Spherical Mercator, in metres at the equator. Longitude 120.16 gives x of about 13,376,150,
// which at level 18 (256 units a grid) is column 52250. Latitude 0 gives y 0, and y grows without
// bound towards the poles.
void TileMapUnits(double longitude, double latitude, double& x, double& y) {
    x = longitude * kPi / 180 * kRadius;
    y = std::log(std::tan(kPi / 4 + latitude * kPi / 360)) * kRadius;
}

// The match is exact, and for an unknown type TileService::answer() refuses the whole batch with a
// 404. "m128" gets the same 256 pixel picture as the other map types.
std::optional<TileKind> TileKindOf(const std::string& type) {
    if (type == "m256" || type == "m256H" || type == "m128") return TileKind::Map;
    if (type == "sate" || type == "sateH" || type == "rawsate" || type == "rawsateH") return TileKind::Satellite;
    if (type == "tra" || type == "trahis") return TileKind::Traffic;
    return std::nullopt;
}

bool TileHasData(int level, int x, int y) {
    // A request without a level arrives here as level 0 and so gets empty items.
    return level >= 3 && level <= 20 && overlaps(level, x, y, kChinaMin, kChinaMax);
}

void DemoRegion(double& lonMin, double& latMin, double& lonMax, double& latMax) {
    lonMin = kDemoMin.lon, latMin = kDemoMin.lat, lonMax = kDemoMax.lon, latMax = kDemoMax.lat;
}

// The level is not checked here; GenerateTile() asks TileHasData() first. At level 15 the region
// touches grid columns 6531 and 6532.
bool TileInDemoRegion(int level, int x, int y) { return overlaps(level, x, y, kDemoMin, kDemoMax); }

std::string GenerateTile(const TileSpec& spec) {
    if (!TileHasData(spec.level, spec.x, spec.y)) return {};
    if (spec.demoOnly && !TileInDemoRegion(spec.level, spec.x, spec.y)) return {};
    // The drawing library's shared caches are not made for several threads drawing at once; the
    // relay's threads draw one tile at a time.
    static std::mutex drawing;
    std::lock_guard<std::mutex> hold(drawing);
    const bool alpha = spec.kind == TileKind::Traffic;
    cairo_surface_t* surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, 256, 256);
    cairo_t* cr = cairo_create(surface);
    // Map units to pixels: y grows up in the model and down in the picture.
    double l, b, r, t;
    gridBounds(spec.level, spec.x, spec.y, l, b, r, t);
    const double u = unitsPerPixel(spec.level);
    // Points go through the later call first: the grid's top left corner (l, t) moves to the
    // origin, then is scaled and flipped. So (l, t) lands on pixel (0, 0) and (r, b) on (256,
    // 256).
    cairo_scale(cr, 1 / u, -1 / u);
    cairo_translate(cr, -l, -t);
    if (alpha)
        drawTraffic(cr, spec);
    else
        drawBase(cr, spec, spec.kind == TileKind::Satellite ? kSatellitePalette : kMapPalette);
    if (spec.label) drawLabel(cr, spec);
    cairo_destroy(cr);
    std::string out;
    // Satellite tiles go out as JPEG, the others as PNG, which also keeps the transparency that
    // traffic tiles need to lie over a map.
    if (spec.kind == TileKind::Satellite)
        out = encodeJpeg(surface);
    else
        cairo_surface_write_to_png_stream(surface, appendBytes, &out);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace fakes
