#include "platform/cg/Blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cg {

namespace {
// One box pass of radius r along a line of n samples spaced `step` apart.
void boxLine(uint8_t* line, std::size_t n, std::size_t step, int r, std::vector<uint8_t>& tmp) {
    tmp.resize(n);
    for (std::size_t i = 0; i < n; ++i) tmp[i] = line[i * step];
    const int width = 2 * r + 1;
    long sum = 0;
    // Window over [i - r, i + r], samples outside count as zero.
    for (int k = 0; k <= r && k < static_cast<int>(n); ++k) sum += tmp[k];
    for (std::size_t i = 0; i < n; ++i) {
        line[i * step] = static_cast<uint8_t>((sum + width / 2) / width);
        long add = static_cast<long>(i) + r + 1, sub = static_cast<long>(i) - r;
        if (add < static_cast<long>(n)) sum += tmp[add];
        if (sub >= 0) sum -= tmp[sub];
    }
}
}  // namespace

void blurAlphaMask(uint8_t* mask, std::size_t width, std::size_t height, std::size_t stride, double sigma) {
    if (!(sigma > 0.3) || width == 0 || height == 0) return;
    sigma = std::min(sigma, 200.0);
    // Box widths for three passes whose variance adds up to sigma squared.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int r = std::max(1, static_cast<int>(std::lround((ideal - 1.0) / 2.0)));
    std::vector<uint8_t> tmp;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t y = 0; y < height; ++y) boxLine(mask + y * stride, width, 1, r, tmp);
        for (std::size_t x = 0; x < width; ++x) boxLine(mask + x, height, stride, r, tmp);
    }
}

}  // namespace cg
