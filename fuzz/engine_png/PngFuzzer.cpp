// Decodes arbitrary bytes as PNG, as a pixel buffer and as a bitmap record: no crash, no read past the
// input, and a buffer whose size matches its stated byte count.
#include <cstdint>
#include <cstring>

#include "engine/base/VMem.h"
#include "engine/platform/draw/VImageDecode.h"

using namespace zazengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    // A private copy so that the sanitizer sees reads beyond the exact input length.
    auto* copy = static_cast<uint8_t*>(VMalloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    int n = int(size);
    if (uint8_t* out = DecodePngToBitmap(copy, &n)) {
        volatile uint8_t last = out[n - 1];
        (void)last;
        VFree(out);
    }
    n = int(size);
    DeleteBitmap(DecodePngToBitmapRecord(copy, &n));
    VFree(copy);
    return 0;
}
