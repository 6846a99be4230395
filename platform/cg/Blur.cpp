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

// The three passes in both directions.
void blurPasses(uint8_t* mask, std::size_t width, std::size_t height, std::size_t stride, int r) {
    std::vector<uint8_t> tmp;
    std::vector<long> sums;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t y = 0; y < height; ++y) boxLine(mask + y * stride, width, 1, r, tmp);
        boxColumns(mask, width, height, stride, r, tmp, sums);
    }
}

// Lines (rows or columns) of a mask shortened for the blur: each run of identical lines longer than
// 6r + 1 is blurred as a run of exactly that many. A blurred sample depends only on the samples within
// 3r of it along each direction (and on where the mask ends), so the run's first and last 3r lines keep
// their neighbourhoods and every line between them comes out as the shortened run's middle one.
struct Lines {
    std::vector<std::size_t> kept;  // for each line blurred, the line it copies
    std::vector<std::size_t> of;    // for each line of the mask, the blurred line it takes
};

Lines shortenRuns(const std::vector<char>& sameAsPrevious, int r) {
    const std::size_t n = sameAsPrevious.size(), reach = 3 * static_cast<std::size_t>(r), span = 2 * reach + 1;
    Lines lines;
    lines.of.resize(n);
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        while (end < n && sameAsPrevious[end]) ++end;
        const std::size_t length = end - start, base = lines.kept.size();
        if (length <= span) {
            for (std::size_t t = 0; t < length; ++t) lines.kept.push_back(start + t), lines.of[start + t] = base + t;
        } else {
            lines.kept.insert(lines.kept.end(), span, start);
            for (std::size_t t = 0; t < length; ++t)
                lines.of[start + t] = base + (t < reach ? t : length - t <= reach ? span - (length - t) : reach);
        }
        start = end;
    }
    return lines;
}
}  // namespace

int blurAlphaMaskReach(double sigma) { return 3 * boxRadius(sigma); }

void blurAlphaMask(uint8_t* mask, std::size_t width, std::size_t height, std::size_t stride, double sigma) {
    const int r = boxRadius(sigma);
    if (r == 0 || width == 0 || height == 0) return;
    // A shadow's mask is mostly runs of equal rows and of equal columns (a rectangle's sides, the
    // empty margins): blurring them shortened gives the same values at a fraction of the cost.
    const std::size_t span = 6 * static_cast<std::size_t>(r) + 1;
    if (width > span || height > span) {
        std::vector<char> sameRow(height, 0), sameColumn(width, 1);
        for (std::size_t y = 1; y < height; ++y)
            sameRow[y] = std::equal(mask + y * stride, mask + y * stride + width, mask + (y - 1) * stride);
        sameColumn[0] = 0;
        for (std::size_t y = 0; y < height; ++y) {
            if (sameRow[y]) continue;
            const uint8_t* row = mask + y * stride;
            for (std::size_t x = 1; x < width; ++x) sameColumn[x] &= static_cast<char>(row[x] == row[x - 1]);
        }
        const Lines rows = shortenRuns(sameRow, r), columns = shortenRuns(sameColumn, r);
        const std::size_t w = columns.kept.size(), h = rows.kept.size();
        if (w < width || h < height) {
            std::vector<uint8_t> small(w * h);
            for (std::size_t y = 0; y < h; ++y) {
                const uint8_t* from = mask + rows.kept[y] * stride;
                for (std::size_t x = 0; x < w; ++x) small[y * w + x] = from[columns.kept[x]];
            }
            blurPasses(small.data(), w, h, w, r);
            for (std::size_t y = 0; y < height; ++y) {
                const uint8_t* from = small.data() + rows.of[y] * w;
                uint8_t* to = mask + y * stride;
                for (std::size_t x = 0; x < width; ++x) to[x] = from[columns.of[x]];
            }
            return;
        }
    }
    blurPasses(mask, width, height, stride, r);
}

}  // namespace cg
