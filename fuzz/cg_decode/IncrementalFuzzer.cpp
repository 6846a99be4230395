// Incremental decoding: the bytes arrive in pieces (cut where the first two bytes say), each piece
// giving a partial image, then the whole marked final.
#include <cstddef>
#include <cstdint>

#include "platform/cg/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::size_t step = 1 + ((std::size_t(data[0]) << 8 | data[1]) % 512);
    data += 2, size -= 2;
    auto src = cg::ImageSource::createIncremental();
    for (std::size_t n = step; n < size; n += step) {
        src->updateData(ns::Data::withBytes(data, n), false);
        (void)src->propertiesAtIndex(0);
        (void)src->createImageAtIndex(0);
    }
    src->updateData(ns::Data::withBytes(data, size), true);
    (void)src->createImageAtIndex(0);
    return 0;
}
