// Text conversions the engine's HTTP code shares: engine strings to bytes (GBK for URLs and request
// headers, UTF-8 for reply headers) and back from UTF-8. No state; any thread.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/CVString.h"
#include "engine/base/VCodePage.h"

namespace zazengine {

/// The string's bytes in the code page; a trailing zero the conversion leaves is dropped.
inline std::string HttpNarrow(const CVString& s, unsigned codePage = kCodePageGbk) {
    if (s.IsEmpty()) return {};
    int n = VWideCharToMultiByte(codePage, s.GetData(), s.GetLength(), nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    n = VWideCharToMultiByte(codePage, s.GetData(), s.GetLength(), out.data());
    out.resize(size_t(std::max(0, n)));
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

/// UTF-8 bytes as an engine string; it ends at the first zero, as engine strings do.
inline CVString HttpWiden(const std::string& s) {
    if (s.empty()) return {};
    std::vector<char16_t> units(s.size() + 1, 0);
    VMultiByteToWideChar(kCodePageUtf8, s.data(), int(s.size()), units.data());
    return CVString(units.data());
}

}  // namespace zazengine
