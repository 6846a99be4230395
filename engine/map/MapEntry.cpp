/*
 * Gives callers outside the engine copies of the current map status, access to the URL translater,
 * and a text conversion whose result they own.
 */
#include "engine/map/MapEntry.h"

#include <cstring>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/map/MapStatus.h"

namespace zazengine {

int GetMapLevel() { return GetMapStatus().level; }

void GetMapCenter(_VPoint* out) {
    if (out) *out = GetMapStatus().centre;
}

void GetMapBoundRect(int32_t* left, int32_t* bottom, int32_t* right, int32_t* top) {
    const _VRect& g = GetMapStatus().gridBound;
    // Multiplying as double avoids a 32-bit overflow before the clamp: an edge of 29360128 gives
    // 2936012800, stored as 2147483647.
    if (left) *left = VSaturate32(double(g.left) * 100.0);
    if (bottom) *bottom = VSaturate32(double(g.bottom) * 100.0);
    if (right) *right = VSaturate32(double(g.right) * 100.0);
    if (top) *top = VSaturate32(double(g.top) * 100.0);
}

CUrlTranslater* GetUrlTranslater() {
    // The cast yields null both for a null manager and for one of another type.
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return g ? g->m_pUrlTranslater : nullptr;
}

char* Utf8ToGbk(const char* utf8, int length, int* outLength) {
    if (outLength) *outLength = 0;
    char* gbk = nullptr;
    int n = VUtf8ToGbk(utf8, length, &gbk);
    if (n < 0 || !gbk) return nullptr;
    char* out = VNew<char>(size_t(n) + 1);
    if (out) {
        std::memcpy(out, gbk, size_t(n) + 1);
        if (outLength) *outLength = n + 1;
    }
    // The converter's buffer is released even when the allocation failed; the caller owns only the
    // copy.
    VFree(gbk);
    return out;
}

}  // namespace zazengine
