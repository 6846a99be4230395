// The fake relay's generated tiles: stable bytes, pictures that continue across grid edges, the three
// formats, and batches of a whole phone screen within the engine's receive buffer.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/maprelay/TileBatch.h"
#include "fakes/maprelay/TileGenerator.h"

using namespace fakes;

namespace {

// A picture that could not be opened stays 0 by 0 with no pixels, so check the width before
// reading pixels.
struct Picture {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

Picture decodePng(const std::string& bytes) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return p;
    // The alpha flag has to be read before the next line replaces the format, since BGRA has an
    // alpha channel whatever the file held.
    p.alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
    // Bytes in the order blue, green, red, alpha read as 0xAARRGGBB in a 32-bit word on a
    // little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    p.width = int(image.width), p.height = int(image.height);
    p.pixels.resize(size_t(p.width) * p.height);
    png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr);
    return p;
}

// The grid holding a longitude and latitude at a level.
void gridOf(double lon, double lat, int level, int& x, int& y) {
    double mx, my;
    TileMapUnits(lon, lat, mx, my);
    // A grid is 256 units wide at level 18 and doubles with each level below: at level 15 it is
    // 256 * 8 = 2048 units.
    double side = 256 * std::ldexp(1.0, 18 - level);
    // Rounding down, not towards zero, keeps grids apart on both sides of the origin: -0.5 belongs
    // to grid -1, whereas a plain cast would give 0.
    x = int(std::floor(mx / side)), y = int(std::floor(my / side));
}

}  // namespace

TEST(TileGenerator, SameBytesEveryTimeAndThreeFormats) {
    int x, y;
    gridOf(120.155, 30.273, 15, x, y);
    for (TileKind kind : {TileKind::Map, TileKind::Satellite, TileKind::Traffic}) {
        TileSpec spec{kind, 15, x, y, 3, 1730};
        std::string a = GenerateTile(spec), b = GenerateTile(spec);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, b);
        EXPECT_LT(a.size(), 10u * 1024);
        if (kind == TileKind::Satellite) {
            // In a JFIF file the name follows the start marker, the segment marker and the segment
            // length, two bytes each, hence offset 6. The last two bytes are the end marker, so
            // the picture was written to its end.
            EXPECT_EQ(a.substr(6, 4), "JFIF");
            EXPECT_EQ(a.substr(a.size() - 2), "\xFF\xD9");
        } else {
            Picture p = decodePng(a);
            EXPECT_EQ(p.width, 256);
            EXPECT_EQ(p.height, 256);
            // Only traffic tiles carry transparency; an opaque one would hide whatever it is drawn
            // over.
            EXPECT_EQ(p.alpha, kind == TileKind::Traffic);
        }
    }
    TileSpec evening{TileKind::Traffic, 15, x, y, 3, 1900};
    TileSpec morning{TileKind::Traffic, 15, x, y, 3, 800};
    EXPECT_NE(GenerateTile(evening), GenerateTile(morning)) << "traffic changes with the time of day";
    EXPECT_TRUE(GenerateTile({TileKind::Map, 15, 0, 0}).empty()) << "the open sea off Africa has no tile";
    gridOf(120.155, 30.273, 15, x, y);
    // The two specs name the same grid and kind, so the flag at the end has to be what changes the
    // picture.
    EXPECT_NE(GenerateTile({TileKind::Map, 15, x, y, 0, 0, true}), GenerateTile({TileKind::Map, 15, x, y}));
}

TEST(TileGenerator, NeighboursContinueAcrossTheirEdges) {
    // Across a grid edge the picture changes no more than between two columns inside a tile: a model cut
    // at the wrong place would break every road, block and shore along the edge.
    auto at = [](const Picture& p, int x, int y) { return p.pixels[size_t(y) * 256 + size_t(x)]; };
    for (int level : {12, 15, 17}) {
        int x, y;
        gridOf(120.17, 30.29, level, x, y);
        Picture tile = decodePng(GenerateTile({TileKind::Map, level, x, y}));
        Picture right = decodePng(GenerateTile({TileKind::Map, level, x + 1, y}));
        // Grid numbers grow northwards while picture rows run downwards, so the tile below has the
        // smaller y. Its row 0 meets row 255 of this one.
        Picture below = decodePng(GenerateTile({TileKind::Map, level, x, y - 1}));
        ASSERT_EQ(tile.width, 256);
        int acrossColumns = 0, insideColumns = 0, acrossRows = 0, insideRows = 0, distinct = 0;
        for (int i = 0; i < 256; ++i) {
            acrossColumns += at(tile, 255, i) != at(right, 0, i);
            // The inner measure takes the busier of the two pixel pairs beside the edge, one from
            // each tile. The limits below allow 16 more changes out of 256, as a shape may happen
            // to begin right at the edge.
            insideColumns += std::max<int>(at(tile, 254, i) != at(tile, 255, i), at(right, 0, i) != at(right, 1, i));
            acrossRows += at(tile, i, 255) != at(below, i, 0);
            insideRows += std::max<int>(at(tile, i, 254) != at(tile, i, 255), at(below, i, 0) != at(below, i, 1));
            // Counts edge pixels unlike the tile's first pixel. Without this, tiles of one flat
            // colour would pass the comparison and prove nothing.
            distinct += at(tile, 255, i) != at(tile, 0, 0);
        }
        EXPECT_LE(acrossColumns, insideColumns + 16) << level;
        EXPECT_LE(acrossRows, insideRows + 16) << level;
        EXPECT_GT(distinct, 0) << "the edge crosses something at level " << level;
    }
}

TEST(TileGenerator, PhoneScreenBatchesFitTheReceiveBuffer) {
    // 640 x 1136 pixels: 4 x 6 grids around the first merchant, at every level and kind.
    for (int level = 3; level <= 18; ++level) {
        for (TileKind kind : {TileKind::Map, TileKind::Satellite, TileKind::Traffic}) {
            int cx, cy;
            gridOf(120.155, 30.273, level, cx, cy);
            // A width of 640 pixels can touch 4 grids of 256 and a height of 1136 can touch 6, so
            // a batch holds 24 tiles.
            std::vector<std::string> items;
            for (int i = -1; i < 3; ++i)
                for (int j = -2; j < 4; ++j) items.push_back(GenerateTile({kind, level, cx + i, cy + j, 2, 1200}));
            std::string body = BuildTileBatch(items, {});
            // The limit includes the batch header of 8 + 24 * 8 = 200 bytes, which leaves about
            // 10,650 bytes for each tile on average.
            EXPECT_LT(body.size(), 256000u) << "level " << level << " kind " << int(kind);
        }
    }
}

TEST(TileBatch, LayoutAndFaults) {
    std::string body = BuildTileBatch({"abc", "", "defg"}, {false, false, true});
    // The size is 8 bytes of head, three entries of 8 bytes and the 3 bytes of "abc". The third
    // item is flagged as missing, so its text is not in the body.
    ASSERT_EQ(body.size(), 8 + 24 + 3u);
    // The body is captured by reference, so the same helper reads the later answers once they are
    // assigned to it.
    auto word = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, body.data() + at, 4);
        return v;
    };
    EXPECT_EQ(word(0), 32);
    EXPECT_EQ(word(4), 3);
    // Each entry is an offset, counted from the start of the data, and a length. An empty item
    // keeps a valid offset with length 0, while a missing one has offset -1.
    EXPECT_EQ(word(8), 0);
    EXPECT_EQ(word(12), 3);
    EXPECT_EQ(word(16), 3);
    EXPECT_EQ(word(20), 0);
    EXPECT_EQ(word(24), -1);
    EXPECT_EQ(body.substr(32), "abc");

    TileService service;
    RelayRequest r;
    r.params = {{"type", "m256"}, {"l", "15"}, {"c", "27330_6603,bad,27331_6603"}};
    RelayAnswer a = service.answer(r);
    EXPECT_EQ(a.status, 200);
    body = a.body;
    // The malformed cell still takes a place among the three items, so the tiles after it keep
    // their positions in the batch.
    EXPECT_EQ(word(4), 3);
    TileFaults f;
    f.tooManyItems = true;
    service.setFaults(f);
    body = service.answer(r).body;
    EXPECT_EQ(word(4), 41);
    r.params["type"] = "gif";
    EXPECT_EQ(service.answer(r).status, 404);
    // The three picture requests count as answered; the one refused with 404 does not.
    EXPECT_EQ(service.answered(), 3);
}

TEST(TileBatch, EachBlockOfABatchGetsTheSameBodyUntilTheSettingsChange) {
    // The engine asks for one batch block by block; the service draws it once and must not answer an
    // earlier drawing once the faults, labels or the batch itself changed.
    TileService service;
    int x, y;
    gridOf(120.155, 30.273, 15, x, y);
    auto cell = [](int cx, int cy) { return std::to_string(cx) + "_" + std::to_string(cy); };
    RelayRequest r;
    r.params = {{"type", "m256"}, {"l", "15"}, {"c", cell(x, y) + "," + cell(x + 1, y)}};
    const std::string first = service.answer(r).body;
    EXPECT_EQ(service.answer(r).body, first);
    TileFaults f;
    f.missingItem = 1;
    service.setFaults(f);
    const std::string missing = service.answer(r).body;
    int32_t offset;
    // Item numbers start at 0, so item 1 has its entry at 8 + 8 * 1 = 16.
    std::memcpy(&offset, missing.data() + 16, 4);
    EXPECT_EQ(offset, -1) << "the fault set after the first answer shows";
    service.setFaults({});
    EXPECT_EQ(service.answer(r).body, first);
    service.setLabels(true);
    EXPECT_NE(service.answer(r).body, first);
    // The labels go back off before the batch changes, so the last comparison differs from the
    // first answer only in its cells.
    service.setLabels(false);
    r.params["c"] = cell(x, y) + "," + cell(x + 1, y + 1);
    EXPECT_NE(service.answer(r).body, first);
}
