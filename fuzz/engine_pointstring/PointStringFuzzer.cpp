// Parses arbitrary text as compressed geometry of each type, copies it, reads every point back and
// simplifies it at a level picked by the first byte.
#include <cstdint>
#include <string>

#include "engine/base/CComplexPt.h"

using namespace zazengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    int level = data[0] % 20;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (int type = 0; type <= 3; ++type) {
        CComplexPt g;
        g.ParseString(text.c_str(), type);
        CComplexPt copy(g);
        for (int p = 0; p < copy.GetPartCount(); ++p)
            for (int i = 0; i < copy.GetPartPointCount(p); ++i) (void)copy.GetPoint(p, i);
        CComplexPt simple;
        SimplifyComplexPt(&copy, level, &simple);
        DecodePointString(text.c_str(), &g);
    }
    return 0;
}
