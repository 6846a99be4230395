// Whole-data decoding of any bytes as PNG, JPEG or GIF: the header size, every frame (up to a few),
// and a PNG encoding of what came out.
#include <cstddef>
#include <cstdint>

#include "platform/cg/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto src = cg::ImageSource::createWithData(ns::Data::withBytes(data, size));
    if (!src) return 0;
    (void)src->status();
    (void)src->propertiesAtIndex(0);
    std::size_t frames = src->count();
    for (std::size_t i = 0; i < frames && i < 4; ++i) {
        auto image = src->createImageAtIndex(i);
        if (image && i == 0 && image->width() * image->height() <= 4096) (void)cg::pngRepresentation(image);
    }
    (void)src->createImageAtIndex(0);
    return 0;
}
