// Drives CVString::Format and vwvsprintf through the engine's fixed formats ("%s", "%d_%d", "%.1f") with
// fuzzed arguments; the format string itself is never fuzzed (that would be undefined behaviour).
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/CVString.h"
#include "engine/base/VString.h"

using namespace zazengine;

namespace {

void globalMan() {
    static bool ready = [] {
        auto* m = new CVMainGlobalMan();
        m->Init(nullptr);
        m->m_pCMMap->Load();
        VSetGlobalMan(m);
        return true;
    }();
    (void)ready;
}

int bounded(char16_t* out, int units, const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = vwvsprintf(out, units, fmt, args);
    va_end(args);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    globalMan();
    if (size < 9 || size > 1 << 16) return 0;
    int a, b;
    double d;
    std::memcpy(&a, data, 4);
    std::memcpy(&b, data + 4, 4);
    std::memcpy(&d, data + 1, 8);
    std::string text(reinterpret_cast<const char*>(data + 9), size - 9);  // stops at an embedded zero
    int units = data[0] % 64;

    CVString s;
    s.Format(CVString("%s"), text.c_str());
    s.Format(CVString("%d_%d"), a, b);
    s.Format(CVString("%.1f"), d);
    if (s.IsEmpty()) std::abort();

    char16_t* out = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * size_t(units ? units : 1)));
    int n = bounded(out, units, u"%s", text.c_str());
    if (units && (n >= units || out[n] != 0)) std::abort();
    bounded(out, units, u"%d_%d", a, b);
    bounded(out, units, u"%.1f", d);
    std::free(out);
    return 0;
}
