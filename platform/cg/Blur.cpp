#include "platform/cg/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cg {

namespace {
// (n + d / 2) / d for the sums of a window of d samples, by a multiply and a shift: exact here, since
// n * d stays far below 2^40 (n is at most 256 d and d at most a few hundred), and a division per
// sample is most of a small blur's time.
class Average {
  public:
    explicit Average(int d) : d_(d), m_(((uint64_t{1} << 40) + uint64_t(d) - 1) / uint64_t(d)) {}
    uint8_t operator()(long sum) const { return static_cast<uint8_t>((uint64_t(sum + d_ / 2) * m_) >> 40); }

  private:
    long d_;
    uint64_t m_;
};

// One box pass of radius r along a line of n samples spaced `step` apart.
void boxLine(uint8_t* line, std::size_t n, std::size_t step, int r, std::vector<uint8_t>& tmp) {
    tmp.resize(n);
    for (std::size_t i = 0; i < n; ++i) tmp[i] = line[i * step];
    const Average average(2 * r + 1);
    long sum = 0;
    // Window over [i - r, i + r], samples outside count as zero.
    for (int k = 0; k <= r && k < static_cast<int>(n); ++k) sum += tmp[k];
    for (std::size_t i = 0; i < n; ++i) {
        line[i * step] = average(sum);
        long add = static_cast<long>(i) + r + 1, sub = static_cast<long>(i) - r;
        if (add < static_cast<long>(n)) sum += tmp[add];
        if (sub >= 0) sum -= tmp[sub];
    }
}

// The same pass down every column at once, row by row, so that memory is read in order.
void boxColumns(uint8_t* mask, std::size_t width, std::size_t height, std::size_t stride, int r,
                std::vector<uint8_t>& tmp, std::vector<long>& sums) {
    tmp.resize(width * height);
    for (std::size_t y = 0; y < height; ++y) std::copy_n(mask + y * stride, width, tmp.data() + y * width);
    sums.assign(width, 0);
    const Average average(2 * r + 1);
    for (int k = 0; k <= r && k < static_cast<int>(height); ++k)
        for (std::size_t x = 0; x < width; ++x) sums[x] += tmp[k * width + x];
    for (std::size_t y = 0; y < height; ++y) {
        uint8_t* out = mask + y * stride;
        for (std::size_t x = 0; x < width; ++x) out[x] = average(sums[x]);
        const long add = static_cast<long>(y) + r + 1, sub = static_cast<long>(y) - r;
        if (add < static_cast<long>(height))
            for (std::size_t x = 0; x < width; ++x) sums[x] += tmp[add * width + x];
        if (sub >= 0)
            for (std::size_t x = 0; x < width; ++x) sums[x] -= tmp[sub * width + x];
    }
}

// The radius of each of the three box passes, whose variances add up to sigma squared; 0 for no blur.
int boxRadius(double sigma) {
    if (!(sigma > 0.3)) return 0;
    sigma = std::min(sigma, 200.0);
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    return std::max(1, static_cast<int>(std::lround((ideal - 1.0) / 2.0)));
}
}  // namespace

int blurAlphaMaskReach(double sigma) { return 3 * boxRadius(sigma); }

void blurAlphaMask(uint8_t* mask, std::size_t width, std::size_t height, std::size_t stride, double sigma) {
    const int r = boxRadius(sigma);
    if (r == 0 || width == 0 || height == 0) return;
    std::vector<uint8_t> tmp;
    std::vector<long> sums;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t y = 0; y < height; ++y) boxLine(mask + y * stride, width, 1, r, tmp);
        boxColumns(mask, width, height, stride, r, tmp, sums);
    }
}

}  // namespace cg
