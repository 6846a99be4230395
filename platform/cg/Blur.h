// The blur behind soft shadows (cairo draws none): three box passes approximating a Gaussian over
// an 8-bit alpha mask. Internal to cg.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cg {

/// Blurs `mask` (width x height, `stride` bytes per row) in place with standard deviation sigma.
void blurAlphaMask(uint8_t* mask, std::size_t width, std::size_t height, std::size_t stride, double sigma);

/// How many pixels away, along each axis, the blur of `sigma` reads from: a blurred pixel depends only
/// on the samples (and on where the mask ends) within this distance; 0 when the mask is left as it is.
int blurAlphaMaskReach(double sigma);

}  // namespace cg
