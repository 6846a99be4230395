// Decodes arbitrary bytes as JPEG. The harness makes the format checks pass for most inputs (start and end
// markers, "JFIF" at bytes 6 to 9) so that the library itself sees the bytes.
#include <cstdint>
#include <cstring>

#include "engine/base/VMem.h"
#include "engine/platform/draw/VImageDecode.h"

using namespace zazengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 18)) return 0;
    bool wrap = data[0] & 1;
    size_t n = wrap ? size - 1 + 12 : size;
    auto* in = static_cast<uint8_t*>(VMalloc(n));
    if (wrap) {
        const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
        std::memcpy(in, head, sizeof head);
        std::memcpy(in + sizeof head, data + 1, size - 1);
        in[n - 2] = 0xFF, in[n - 1] = 0xD9;
    } else {
        std::memcpy(in, data, size);
    }
    int len = int(n), w = 0, h = 0, bits = 0;
    if (uint8_t* out = DecodeJpegFromMemory(in, &len, &w, &h, &bits)) {
        volatile uint8_t last = out[len - 1];
        (void)last;
        VFree(out);
    }
    VFree(in);
    return 0;
}
