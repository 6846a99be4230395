// What the shared URL cache keeps on disk: a test looks for a secret that must never reach it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ns/URLCache.h"

namespace td {

/// The files of the shared URL cache (addresses are in the header files, answers in the bodies)
/// that contain `secret`.
inline std::vector<std::string> urlCacheFilesHolding(const std::string& secret) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(ns::URLCache::sharedURLCache()->path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(secret) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}

}  // namespace td
