// The shadow blur: three box passes across and down, each sample rounded to the nearest level; masks
// with long runs of equal rows or columns are blurred shortened, which must give the very same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/cg/Blur.h"

namespace {

// The blur as its passes define it, one sample at a time (samples beyond the mask count as zero).
std::vector<uint8_t> plainBlur(std::vector<uint8_t> m, int w, int h, int r) {
    auto pass = [&](bool across) {
        std::vector<uint8_t> out(m.size());
        const int d = 2 * r + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                long sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int xx = across ? x + k : x, yy = across ? y : y + k;
                    if (xx >= 0 && xx < w && yy >= 0 && yy < h) sum += m[yy * w + xx];
                }
                out[y * w + x] = static_cast<uint8_t>((sum + d / 2) / d);
            }
        m = out;
    };
    for (int i = 0; i < 3; ++i) pass(true), pass(false);
    return m;
}

TEST(Blur, ShortenedRunsGiveTheSameValuesAsThePlainPasses) {
    struct Case {
        const char* what;
        int w, h;
        double sigma;  // 2: passes of radius 2; 5: radius 5
        std::function<uint8_t(int x, int y)> sample;
    } cases[] = {
        {"rectangle with margins", 90, 70, 2,
         [](int x, int y) { return x >= 20 && x < 75 && y >= 10 && y < 60 ? 255 : 0; }},
        {"rectangle cut by the mask's edges", 90, 70, 2, [](int x, int y) { return x < 80 && y >= 5 ? 255 : 0; }},
        {"translucent band over an opaque body", 80, 120, 5,
         [](int x, int y) { return y < 12    ? (x > 30 && x < 40 ? 255 : 235)
                                   : y < 100 ? 255
                                             : 0; }},
        {"rounded corners", 100, 90, 2,
         [](int x, int y) {
             const int dx = x < 30 ? 30 - x : x > 70 ? x - 70 : 0, dy = y < 30 ? 30 - y : y > 60 ? y - 60 : 0;
             return dx * dx + dy * dy <= 400 ? 255 : 0;
         }},
        {"no runs at all", 60, 60, 2, [](int x, int y) { return static_cast<uint8_t>((x * 37 + y * 91) % 251); }},
        {"runs just longer than the reach", 40, 40, 2, [](int, int y) { return y >= 7 && y < 21 ? 200 : 9; }},
        {"one long run of empty rows", 50, 200, 5, [](int x, int y) { return y > 150 && x % 7 == 0 ? 255 : 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int r = cg::blurAlphaMaskReach(c.sigma) / 3;
        ASSERT_GT(r, 0);
        std::vector<uint8_t> plain(static_cast<std::size_t>(c.w * c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) plain[y * c.w + x] = c.sample(x, y);
        // The mask under test sits in rows wider than it is, with bytes beyond it that must stay.
        const int stride = c.w + 5;
        std::vector<uint8_t> mask(static_cast<std::size_t>(stride * c.h), 77);
        for (int y = 0; y < c.h; ++y) std::copy_n(plain.begin() + y * c.w, c.w, mask.begin() + y * stride);
        cg::blurAlphaMask(mask.data(), static_cast<std::size_t>(c.w), static_cast<std::size_t>(c.h),
                          static_cast<std::size_t>(stride), c.sigma);
        const auto want = plainBlur(plain, c.w, c.h, r);
        int differing = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) differing += mask[y * stride + x] != want[y * c.w + x];
            for (int x = c.w; x < stride; ++x) differing += mask[y * stride + x] != 77;
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(Blur, ReachIsThreeRadiiAndNothingBelowTheSmallestBlur) {
    EXPECT_EQ(cg::blurAlphaMaskReach(0), 0);
    EXPECT_EQ(cg::blurAlphaMaskReach(0.3), 0);
    EXPECT_EQ(cg::blurAlphaMaskReach(2), 6);
    EXPECT_EQ(cg::blurAlphaMaskReach(10), 30);
}

}  // namespace
