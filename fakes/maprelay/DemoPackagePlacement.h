// Places a built offline package of the demo city in a Documents folder, standing in for the user who
// copies one there. Until the package builder is part of the fakes this places nothing and says so.
#pragma once

#include <string>

namespace fakes::offline {

/// A line saying what was placed in `documentsFolder`, or why nothing was.
inline std::string PlaceDemoCityPackage(const std::string& documentsFolder) {
    (void)documentsFolder;
    return "离线包生成器不可用，未放置离线包";
}

}  // namespace fakes::offline
