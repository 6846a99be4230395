// The map engine's drawing hot path, each against a reference measured in the same run:
// (a) decoding 25 tiles of 256 x 256 (PNG and JPEG) into engine bitmaps against libpng and libjpeg
//     decoding the same bytes straight into memory (target: within 1.2 x);
// (b) filling 1,000 random 20-vertex polygons anti-aliased into a 640 x 960 buffer against cairo doing
//     the same (target: within 1.5 x);
// (c) blitting 25 tiles to cover a 640 x 960 frame (target: under 1 ms) against one memcpy of the frame.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/platform/draw/VGraphics.h"
#include "engine/platform/draw/VImageDecode.h"
#include "fakes/kit/JpegWriter.h"

using namespace zazengine;

namespace {

// Measures tile decoding, polygon filling and frame blitting in the engine beside libpng, libjpeg,
// cairo and memcpy. The input comes from fixed seeds: tileRgb paints pixels that tiles() encodes
// once as PNG and JPEG, and polygons() builds one list of shapes, so both sides of a decoding or
// filling pair work on identical data. Fills and blits draw into a Frame, a device context with
// its own 32-bit bitmap. RatioReporter keeps the CPU time of each benchmark by function name, and
// main divides them once the runs are over.
constexpr int kTile = 256;
constexpr int kTiles = 25;
constexpr int kFrameW = 640, kFrameH = 960;

// A map-like tile: blocks of land colours, roads as bands, some noise so that it does not compress away.
std::vector<uint8_t> tileRgb(int seed) {
    std::mt19937 rng{uint32_t(seed)};
    std::vector<uint8_t> rgb(size_t(kTile) * kTile * 3);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            uint8_t* p = &rgb[size_t(y * kTile + x) * 3];
            // A vertical road 6 pixels wide every 64 and a horizontal one 5 high every 80, shifted
            // by the seed: for seed 1 the first vertical band covers x = 51 to 56, where x + 13
            // runs from 64 to 69.
            bool road = (x + seed * 13) % 64 < 6 || (y + seed * 7) % 80 < 5;
            int block = ((x / 32) + (y / 32) * 3 + seed) % 4;
            int noise = int(rng() % 9);
            // Land stays inside a byte at the top of its range: block 3 with noise 8 gives red 200
            // + 30 + 8 = 238. Roads are flat colours without noise.
            p[0] = uint8_t(road ? 250 : 200 + block * 10 + noise);
            p[1] = uint8_t(road ? 240 : 215 + block * 5 + noise);
            p[2] = uint8_t(road ? 180 : 190 + block * 8 + noise);
        }
    return rgb;
}

void appendPng(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(p, &out, appendPng, nullptr);
    png_set_IHDR(p, info, kTile, kTile, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    for (int y = 0; y < kTile; ++y) png_write_row(p, const_cast<png_bytep>(&rgb[size_t(y) * kTile * 3]));
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb) {
    const std::string jpeg = fakes::encodeJpeg(rgb.data(), kTile, kTile, 3, 85);
    return std::vector<uint8_t>(jpeg.begin(), jpeg.end());
}

struct Tiles {
    std::vector<std::vector<uint8_t>> png, jpeg;
};

const Tiles& tiles() {
    static const Tiles t = [] {
        Tiles s;
        for (int i = 0; i < kTiles; ++i) {
            auto rgb = tileRgb(i);
            s.png.push_back(encodePng(rgb));
            s.jpeg.push_back(encodeJpeg(rgb));
        }
        return s;
    }();
    return t;
}

// (a) The engine decoders into engine-allocated 32-bit buffers.
void BM_EngineDecodePngTiles(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& t : tiles().png) {
            int n = int(t.size());
            uint8_t* out = DecodePngToBitmap(t.data(), &n);
            benchmark::DoNotOptimize(out);
            // The decoder hands over a buffer on each call. Kept, they would add up to 25 x
            // 262,144 bytes an iteration; allocation and release both belong to the timed work.
            VFree(out);
        }
}

void readPngMemory(png_structp png, png_bytep out, size_t n) {
    // The io pointer leads to the caller's cursor rather than to the data, so the position
    // advanced here survives until libpng's next request.
    auto* cursor = static_cast<const uint8_t**>(png_get_io_ptr(png));
    std::memcpy(out, *cursor, n);
    *cursor += n;
}

// The reference: libpng rows straight into an RGB buffer.
void BM_LibpngDecodeTiles(benchmark::State& state) {
    // One buffer serves every tile, 3 bytes a pixel, so the reference pays for no output
    // allocation inside the loop.
    std::vector<uint8_t> out(size_t(kTile) * kTile * 3);
    for (auto _ : state)
        for (const auto& t : tiles().png) {
            const uint8_t* cursor = t.data();
            png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(p);
            png_set_read_fn(p, &cursor, readPngMemory);
            png_read_info(p, info);
            // No transforms are set, so libpng delivers rows as stored, 256 x 3 = 768 bytes, which
            // is the stride used here. Reading stops after the last row; png_read_end is not
            // called.
            for (int y = 0; y < kTile; ++y) png_read_row(p, &out[size_t(y) * kTile * 3], nullptr);
            png_destroy_read_struct(&p, &info, nullptr);
            benchmark::DoNotOptimize(out.data());
        }
}

void BM_EngineDecodeJpegTiles(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& t : tiles().jpeg) {
            int n = int(t.size());
            uint8_t* out = DecodeJpegFromMemory(t.data(), &n, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(out);
            VFree(out);
        }
}

void BM_LibjpegDecodeTiles(benchmark::State& state) {
    std::vector<uint8_t> out(size_t(kTile) * kTile * 3);
    for (auto _ : state)
        for (const auto& t : tiles().jpeg) {
            jpeg_decompress_struct c;
            jpeg_error_mgr err;
            c.err = jpeg_std_error(&err);
            jpeg_create_decompress(&c);
            jpeg_mem_src(&c, t.data(), t.size());
            jpeg_read_header(&c, TRUE);
            // Has to come after jpeg_read_header, which fills in the defaults, and before
            // jpeg_start_decompress, which acts on them. Three components a pixel is what the
            // buffer's row stride assumes.
            c.out_color_space = JCS_RGB;
            jpeg_start_decompress(&c);
            while (c.output_scanline < c.output_height) {
                JSAMPROW row = &out[size_t(c.output_scanline) * kTile * 3];
                jpeg_read_scanlines(&c, &row, 1);
            }
            jpeg_finish_decompress(&c);
            jpeg_destroy_decompress(&c);
            benchmark::DoNotOptimize(out.data());
        }
}

// (b) 1,000 random star-shaped polygons of 20 vertices (radii 10 to 90 pixels) across the frame.
struct Poly {
    std::vector<_VPoint> pts;
    uint32_t colour;
};

const std::vector<Poly>& polygons() {
    static const std::vector<Poly> polys = [] {
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<Poly> out;
        for (int i = 0; i < 1000; ++i) {
            Poly p;
            double cx = u(rng) * kFrameW, cy = u(rng) * kFrameH;
            std::vector<double> angles;
            for (int k = 0; k < 20; ++k) angles.push_back(u(rng) * 2 * M_PI);
            // Going round the centre in order of angle keeps the outline from criss-crossing;
            // unsorted angles would give a tangle of chords.
            std::sort(angles.begin(), angles.end());
            for (double a : angles) {
                double r = 10 + u(rng) * 80;
                // Cut to whole pixels, so both renderers get exactly the same vertices. A centre
                // near the edge with a radius up to 90 puts some outside the frame, so clipping is
                // part of the work.
                p.pts.push_back({int(cx + r * std::cos(a)), int(cy + r * std::sin(a))});
            }
            p.colour = 0xFF000000u | (rng() & 0xFFFFFF);
            out.push_back(std::move(p));
        }
        return out;
    }();
    return polys;
}

struct Frame {
    tagVDC* dc;
    tagVBitmap* bitmap;
    Frame() {
        dc = CreateDC();
        bitmap = CreateBitmap(kFrameW, kFrameH, 32, nullptr);
        // As in GDI, SelectBitmap returns the bitmap selected before, which is deleted here. The
        // benchmarks go on reading the new one after its own DeleteBitmap, relying on the context
        // to keep it alive, so the pointer must not be used past DeleteDC.
        DeleteBitmap(SelectBitmap(dc, bitmap));
        DeleteBitmap(bitmap);
    }
    ~Frame() { DeleteDC(dc); }
};

void BM_EngineFillPolygons(benchmark::State& state) {
    Frame f;
    std::vector<_VPoint> fixed;
    for (auto _ : state)
        for (const Poly& p : polygons()) {
            fixed.resize(p.pts.size());
            // FillPolygonAA is given coordinates in 1/256 pixel: x = 100 becomes 25600. The
            // conversion is timed with the fill, but fixed keeps its capacity, so later polygons
            // allocate nothing here.
            for (size_t i = 0; i < p.pts.size(); ++i) fixed[i] = {p.pts[i].x * 256, p.pts[i].y * 256};
            FillPolygonAA(f.dc, fixed.data(), int(fixed.size()), p.colour, 255);
        }
    benchmark::DoNotOptimize(VBitmapPixels(f.bitmap));
}

void BM_CairoFillPolygons(benchmark::State& state) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFrameW, kFrameH);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (auto _ : state)
        for (const Poly& p : polygons()) {
            // cairo_fill clears the path, so each polygon starts from an empty one. Cairo's
            // default units are pixels here, hence no scaling of the vertices.
            cairo_move_to(cr, p.pts[0].x, p.pts[0].y);
            for (size_t i = 1; i < p.pts.size(); ++i) cairo_line_to(cr, p.pts[i].x, p.pts[i].y);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, ((p.colour >> 16) & 0xFF) / 255.0, ((p.colour >> 8) & 0xFF) / 255.0,
                                 (p.colour & 0xFF) / 255.0);
            cairo_fill(cr);
        }
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// (c) 25 tiles laid 5 x 5 from a panned origin so that the frame is covered with tiles cut at its edges.
void BM_EngineBlitFrame(benchmark::State& state) {
    Frame f;
    std::vector<tagVBitmap*> bitmaps;
    for (const auto& t : tiles().png) {
        int n = int(t.size());
        bitmaps.push_back(DecodePngToBitmapRecord(t.data(), &n));
    }
    for (auto _ : state) {
        // Columns start at x = -100, 156, 412, 668 and 924, rows at y = -90, 166, 422, 678 and
        // 934. Three columns and all five rows reach the frame; the 10 tiles from x = 668 on lie
        // beyond its right edge.
        for (int i = 0; i < kTiles; ++i)
            BitBlt(f.dc, -100 + (i % 5) * kTile, -90 + (i / 5) * kTile, kTile, kTile, bitmaps[size_t(i)], 0, 0,
                   SRCCOPY);
        benchmark::DoNotOptimize(VBitmapPixels(f.bitmap));
    }
    for (tagVBitmap* b : bitmaps) DeleteBitmap(b);
}

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(kFrameW) * kFrameH * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
}

// Keeps each benchmark's CPU time per iteration for the ratios printed at the end (CPU time: other work
// on a shared machine inflates wall-clock times unevenly).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the mean stands for the benchmark.
        for (const Run& r : runs) {
            const std::string& name = r.run_name.function_name;
            // The first plain run fills the entry and a later mean replaces it: repetitions of 10,
            // 12 and 14 ms store 10, then 12. Other aggregates such as the median are passed over.
            if ((r.run_type == Run::RT_Iteration && !times.count(name)) ||
                (r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean"))
                times[name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

// Adjusted times are in the unit set here, so both sides of a ratio must use the same one.
BENCHMARK(BM_EngineDecodePngTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDecodeTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDecodeJpegTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecodeTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFillPolygons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFillPolygons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBlitFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& t = reporter.times;
    // t is indexed only after count() has found both names, since indexing would insert zeros; a
    // pair with a side that did not run prints nothing.
    auto ratio = [&](const char* ours, const char* ref, const char* what, const char* target) {
        if (t.count(ours) && t.count(ref) && t[ref] > 0)
            std::printf("%-44s %6.2f x  (target %s)\n", what, t[ours] / t[ref], target);
    };
    ratio("BM_EngineDecodePngTiles", "BM_LibpngDecodeTiles", "(a) PNG tiles vs libpng straight to memory", "1.2 x");
    ratio("BM_EngineDecodeJpegTiles", "BM_LibjpegDecodeTiles", "(a) JPEG tiles vs libjpeg straight to memory", "1.2 x");
    ratio("BM_EngineFillPolygons", "BM_CairoFillPolygons", "(b) 1,000 AA polygons vs cairo", "1.5 x");
    // This benchmark reports in microseconds, so 850 prints as 0.850 ms.
    if (t.count("BM_EngineBlitFrame"))
        std::printf("%-44s %6.3f ms per frame (target under 1 ms)\n", "(c) 25-tile frame blit",
                    t["BM_EngineBlitFrame"] / 1000.0);
    ratio("BM_EngineBlitFrame", "BM_MemcpyFrame", "(c) frame blit vs one memcpy of the frame", "-");
    return 0;
}
