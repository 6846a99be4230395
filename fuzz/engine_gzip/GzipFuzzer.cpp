// The gzip reader on arbitrary bytes: the first byte picks the output limit, the rest is the body.
#include <cstddef>
#include <cstdint>

#include "engine/base/GzMem.h"
#include "engine/base/VMem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int limit = 1024 << (data[0] % 11);  // 1 KB to 1 MB
    unsigned char* out = nullptr;
    int length = 0;
    if (zazengine::GunzipBuffer(data + 1, int(size - 1), &out, &length, limit)) {
        if (length > limit || out[length] != 0) __builtin_trap();
    }
    zazengine::VFree(out);
    return 0;
}
