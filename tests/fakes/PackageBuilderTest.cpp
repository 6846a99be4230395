// The offline package builder: its block files hold, tile for tile, what the relay's tile host serves with
// the demo-region switch on, laid out as the store keeps them; packages come out the same every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fakes/maprelay/PackageBuilder.h"
#include "fakes/maprelay/TileBatch.h"
#include "fakes/maprelay/TileGenerator.h"

namespace {

uint32_t word(const std::string& b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The stored bytes of tile (x, y) at a level of a multi-level base-11 block file.
std::string storedTile(const std::string& file, int level, int x, int y) {
    const uint32_t start = word(file, 36);
    const uint32_t blockAt = word(file, 44 + 8 * (std::size_t(level) - start));
    const int s = 1 << (level - 11);
    const std::size_t entry = blockAt + 4 + 8 * (std::size_t(x % s) * std::size_t(s) + std::size_t(y % s));
    return file.substr(word(file, entry), word(file, entry + 4));
}

// The item the tile host answers for one tile.
std::string servedTile(fakes::TileService& service, int level, int x, int y) {
    fakes::RelayRequest r;
    r.params = {{"type", "m256"}, {"l", std::to_string(level)}, {"c", std::to_string(x) + "_" + std::to_string(y)}};
    const std::string body = service.answer(r).body;
    const uint32_t h = word(body, 0);
    return body.substr(h + word(body, 8), word(body, 12));
}

}  // namespace

TEST(PackageBuilder, BlockTilesAreTheRelaysWithTheDemoSwitch) {
    const auto city = fakes::offline::DemoPackageCity();
    ASSERT_FALSE(city.blocks.empty());
    const auto [bx, by] = city.blocks[0];
    const std::string file = fakes::offline::BuildBlockFile(bx, by, 11, 17);
    EXPECT_EQ(word(file, 0), 0xFFFFFFFFu);
    EXPECT_EQ(word(file, 20), 5461u);  // every tile written
    fakes::TileService service;
    service.setDemoOnly(true);
    int pictures = 0, empty = 0;
    for (int level = 11; level <= 17; ++level) {
        const int s = 1 << (level - 11);
        for (int i = 0; i < s * s; i += std::max(1, s * s / 64)) {
            const int x = bx * s + i / s, y = by * s + i % s;
            const std::string stored = storedTile(file, level, x, y);
            EXPECT_EQ(stored, servedTile(service, level, x, y)) << level << "/" << x << "_" << y;
            (stored.empty() ? empty : pictures) += 1;
            EXPECT_EQ(stored.empty(), !fakes::TileInDemoRegion(level, x, y));
        }
    }
    EXPECT_GT(pictures, 7);
    EXPECT_GT(empty, 100);
    // Without the switch the relay draws the land around the region too.
    fakes::TileService full;
    EXPECT_FALSE(servedTile(full, 17, bx * 64, by * 64).empty());
}

TEST(PackageBuilder, SamePackageEveryTime) {
    const auto city = fakes::offline::DemoPackageCity();
    EXPECT_EQ(fakes::offline::BuildOfflinePackage(city), fakes::offline::BuildOfflinePackage(city));
}
