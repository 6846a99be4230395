// libplist nodes owned the C++ way, for the peer apps that read and write the shared files.
#pragma once

#include <plist/plist.h>

#include <memory>
#include <string>

namespace fakes {

struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using Plist = std::unique_ptr<void, PlistFree>;

/// XML or binary property-list bytes as a node; nullptr for anything else.
inline Plist parsePlist(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > 0xffffffffu) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return Plist(root);
}

}  // namespace fakes
