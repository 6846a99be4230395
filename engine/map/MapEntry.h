// The plain entry functions the SDK calls instead of touching engine objects. Main thread.
#pragma once

#include <cstdint>

#include "engine/base/VTypes.h"

namespace zazengine {

class CUrlTranslater;

int GetMapLevel();
void GetMapCenter(_VPoint* out);
/// The grid bounds as left, bottom, right, top, each x 100 (saturating at the 32-bit limits).
void GetMapBoundRect(int32_t* left, int32_t* bottom, int32_t* right, int32_t* top);
/// The global manager's URL translater; null before the engine start.
CUrlTranslater* GetUrlTranslater();
/// UTF-8 to GBK as a new engine counted array of bytes (VDelete frees it), zero-terminated; *outLength is
/// the GBK length plus one. Null (and *outLength 0) when the allocation fails.
char* Utf8ToGbk(const char* utf8, int length, int* outLength);

}  // namespace zazengine
