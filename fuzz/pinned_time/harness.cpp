// Any bytes as a --now value: an error line, or a finite moment no earlier than 1970 (less the
// largest zone offset) with a zone name or an offset within a day.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "demo/desktop/PinnedTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto pinned = desktop::parseNow(text, &error);
    if (!pinned) {
        if (error.empty()) std::abort();
        return 0;
    }
    bool ok = std::isfinite(pinned->secondsSince1970) && pinned->secondsSince1970 >= -86400 &&
              (pinned->offset ? std::labs(*pinned->offset) < 86400 : !pinned->zoneName.empty());
    if (!ok) std::abort();
    return 0;
}
