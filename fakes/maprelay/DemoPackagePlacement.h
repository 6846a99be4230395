// Places a built offline package of the demo city in a Documents folder, standing in for the user who
// copies one there.
#pragma once

#include <cstdio>
#include <string>

#include "fakes/maprelay/PackageBuilder.h"

namespace fakes::offline {

/// The name the demo city's package gets in the Documents folder.
inline const char* kDemoPackageName = "hangzhou.zmap.zip";

/// A line saying what was placed in `documentsFolder`, or why nothing was.
inline std::string PlaceDemoCityPackage(const std::string& documentsFolder) {
    const std::string bytes = BuildOfflinePackage(DemoPackageCity());
    std::string path = documentsFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kDemoPackageName;
    // Written beside its place and renamed: a scan never meets half a package.
    const std::string partial = path + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return "无法写入 " + partial;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return "无法写入 " + path;
    }
    return "已放置 " + std::string(kDemoPackageName);
}

}  // namespace fakes::offline
