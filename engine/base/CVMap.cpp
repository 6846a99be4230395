/*
 * Hashes string keys as h * 33 + unit, so "ab" gives 97 * 33 + 98 = 3299.
 */
#include "engine/base/CVMap.h"

namespace zazengine {

uint32_t VStringKeyTraits::hash(const CVString& key) {
    uint32_t h = 0;
    for (int i = 0, n = key.GetLength(); i < n; ++i) h = h * 33 + key[i];
    return h;
}

}  // namespace zazengine
