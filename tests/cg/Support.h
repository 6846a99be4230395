// Helpers shared by the drawing tests: fixture bytes and pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/cg/Image.h"
#include "platform/ns/Data.h"
#include "tests/support/SourceDir.h"

namespace cgtest {

inline std::string fixturePath(const std::string& name) { return td::sourceDir() + "/tests/fixtures/images/" + name; }

// A file that cannot be opened marks the test as failed but does not stop it; the caller then gets
// empty data.
inline ns::Ref<ns::Data> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ns::Data::make(std::move(bytes));
}

inline ns::Ref<ns::Data> fixture(const std::string& name) { return readBytes(fixturePath(name)); }

// Compares all four channels, alpha included, and the tolerance itself still passes: with 2, 100
// matches 102 but not 103.
inline bool near(const cg::RGBA8& a, const cg::RGBA8& b, int tolerance) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    }
    return true;
}

inline std::string str(const cg::RGBA8& p) {
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]) + ")";
}

}  // namespace cgtest

// The do/while makes the macro a single statement, so it works in an unbraced if. On failure the
// coordinates and the expected colour are evaluated again for the message, so arguments should
// have no side effects.
#define EXPECT_PIXEL_NEAR(image, x, y, expected, tol)                                          \
    do {                                                                                       \
        cg::RGBA8 got_ = (image)->pixel((x), (y));                                             \
        EXPECT_TRUE(cgtest::near(got_, (expected), (tol)))                                     \
            << "pixel (" << (x) << "," << (y) << ") is " << cgtest::str(got_) << ", expected " \
            << cgtest::str(expected);                                                          \
    } while (0)
