// Compares a rendered picture with its frozen copy under tests/golden/ (or elsewhere in the tree: the
// README's picture in docs/). Every run writes the picture it drew into td::drawnPicturesDir() for a person
// to look at; TD_REGEN_GOLDEN=1 (scripts/regen-golden) rewrites the frozen copy on purpose instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/Renderer.h"
#include "tests/support/SourceDir.h"

namespace uitest {

// `path` is relative to the source tree (e.g. "docs/tour-controls.png"). The default tolerance allows
// anti-aliasing and blur rounding; a misplaced view moves far more pixels.
inline void expectMatchesPicture(const ns::Ref<cg::Image>& image, const std::string& path, int tolerance = 8,
                                 double maxBadFraction = 0.002) {
    ASSERT_TRUE(image);
    std::string local = td::drawnPicturesDir() + "/" + std::filesystem::path(path).filename().string();
    ASSERT_TRUE(ui::writePNG(image, local));
    std::string golden = td::sourceDir() + "/" + path;
    if (const char* regen = std::getenv("TD_REGEN_GOLDEN"); regen && std::string(regen) == "1") {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        ASSERT_TRUE(ui::writePNG(image, golden));
        GTEST_SKIP() << "golden picture rewritten: " << golden;
    }
    auto expected = ui::readPNG(golden);
    ASSERT_TRUE(expected) << "no golden picture " << golden << "; run scripts/regen-golden";
    int worst = 0;
    EXPECT_TRUE(ui::imagesMatch(*image, *expected, tolerance, maxBadFraction, &worst))
        << "picture differs from " << golden << " (worst channel difference " << worst << "); see " << local
        << "; scripts/regen-golden rewrites it on purpose";
}

// `name` is relative to tests/golden (e.g. "ui/scene.png").
inline void expectMatchesGolden(const ns::Ref<cg::Image>& image, const std::string& name, int tolerance = 8,
                                double maxBadFraction = 0.002) {
    expectMatchesPicture(image, "tests/golden/" + name, tolerance, maxBadFraction);
}

}  // namespace uitest
