// The downloader's progressive path: picture bytes arrive in pieces (cut where the first two bytes
// say; the third says whether the announced length is true, short or long), each piece making a
// partial picture, then the whole turned into the final image and fully decoded.
#include <cstddef>
#include <cstdint>

#include "images/ForceDecode.h"
#include "images/ZWWebImageDownloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::size_t step = 1 + ((std::size_t(data[0]) << 8 | data[1]) % 2048);
    int lie = data[2] % 3;
    data += 3, size -= 3;
    int64_t expected = int64_t(size) + (lie == 1 ? -int64_t(size / 2) : lie == 2 ? int64_t(size) : 0);
    std::size_t width = 0, height = 0;
    for (std::size_t n = step; n < size; n += step) {
        auto partial = ZWWebImageDownloader::partialImage(ns::Data::withBytes(data, n), expected, width, height,
                                                          "http://h/p@2x.png");
        if (partial) (void)decodedImageWithImage(partial);
    }
    auto image = scaledImageForKey("http://h/p.jpg", ns::Data::withBytes(data, size));
    (void)decodedImageWithImage(image);
    return 0;
}
