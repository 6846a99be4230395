// The blur behind soft shadows (cairo draws none): three box passes approximating a Gaussian over
// an 8-bit alpha mask. Internal to cg.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cg {

/// Blurs `mask` (width x height, `stride` bytes per row) in place with standard deviation sigma.
void blurAlphaMask(uint8_t* mask, std::size_t width, std::size_t height, std::size_t stride, double sigma);

}  // namespace cg
