// Drives the engine's code-page conversions with arbitrary bytes: GBK and UTF-8 to UTF-16 (counting and
// converting must agree, and neither may read past the input), UTF-16 back to both, and UTF-8 to GBK.
// The first byte picks the length given as n relative to the real size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/CVString.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "fuzz/EngineCodePages.h"

using namespace zazengine;

namespace {

void roundTrip(unsigned cp, const char* in, int n) {
    int count = VMultiByteToWideChar(cp, in, n, nullptr);
    std::vector<char16_t> wide(size_t(count) + 1, 0);
    int got = VMultiByteToWideChar(cp, in, n, wide.data());
    if (got != count) std::abort();
    int units = cp == kCodePageGbk ? got : 0;
    if (cp != kCodePageGbk) {
        while (units < count && wide[size_t(units)]) ++units;
    }
    for (unsigned out : {kCodePageGbk, kCodePageUtf8}) {
        int bytes = VWideCharToMultiByte(out, wide.data(), units, nullptr);
        std::vector<char> narrow(size_t(bytes) + 1);
        if (VWideCharToMultiByte(out, wide.data(), units, narrow.data()) != bytes) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadEngineCodePages();
    if (size < 1 || size > 1 << 16) return 0;
    int shrink = data[0] % 4;
    size -= 1;
    // An exact-size copy with no terminator, so that a read past n is caught.
    char* in = static_cast<char*>(std::malloc(size ? size : 1));
    std::memcpy(in, data + 1, size);
    int n = int(size) - shrink;
    if (n > 0) {
        roundTrip(kCodePageGbk, in, n);
        roundTrip(kCodePageUtf8, in, n);
        char* gbk = nullptr;
        int len = VUtf8ToGbk(in, n, &gbk);
        if (gbk && (len < 0 || gbk[len] != 0)) std::abort();
        // The direct conversion must equal UTF-8 to UTF-16 to GBK (which stops at a zero unit).
        if (gbk && n > 0) {
            std::vector<char16_t> wide(size_t(n) + 1, 0);
            VMultiByteToWideChar(kCodePageUtf8, in, n, wide.data());
            int expect = VWideCharToMultiByte(kCodePageGbk, wide.data(), -1, nullptr);
            std::vector<char> two(size_t(expect) + 1, 0);
            VWideCharToMultiByte(kCodePageGbk, wide.data(), -1, two.data());
            if (expect != len || std::memcmp(two.data(), gbk, size_t(len)) != 0) std::abort();
            if (VUtf8ToGbk(in, n, nullptr) != len) std::abort();
        }
        VFree(gbk);
    }
    // The same bytes as UTF-16 units.
    std::vector<char16_t> units(size / 2 + 1, 0);
    std::memcpy(units.data(), in, size / 2 * 2);
    CVString s(units.data());
    for (unsigned out : {kCodePageGbk, kCodePageUtf8}) {
        int bytes = VWideCharToMultiByte(out, s.GetData(), s.GetLength(), nullptr);
        std::vector<char> narrow(size_t(bytes) + 1);
        VWideCharToMultiByte(out, s.GetData(), s.GetLength(), narrow.data());
    }
    std::free(in);
    return 0;
}
