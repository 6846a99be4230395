// JPEG files of pixels that the fakes, the tests and the benchmarks make up: one writer, so that every
// picture they serve or decode comes out of the same settings (JFIF, baseline or progressive).
// Pure function: any thread may call.
#pragma once

#include <cstdint>
#include <string>

namespace fakes {

/// rows: height rows of width * components bytes each, top first; components 3 (RGB) or 1 (grey).
/// quality: 1 to 100.
std::string encodeJpeg(const uint8_t* rows, int width, int height, int components, int quality,
                       bool progressive = false);

}  // namespace fakes
