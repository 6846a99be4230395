#include "platform/ns/AppHome.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/ns/String.h"

namespace ns {

namespace {

std::mutex& homeMutex() {
    static std::mutex m;
    return m;
}

std::string& homeValue() {
    static std::string home;
    return home;
}

std::string defaultHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/tradedir";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tradedir";
}

}  // namespace

bool setHomeDirectory(const std::string& path) {
    std::string home = path;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    bool ok = true;
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(home) / sub, ec);
        if (ec) ok = false;
    }
    std::lock_guard<std::mutex> lock(homeMutex());
    homeValue() = home;
    return ok;
}

std::string homeDirectory() {
    std::lock_guard<std::mutex> lock(homeMutex());
    if (homeValue().empty()) homeValue() = defaultHome();
    return homeValue();
}

std::string documentsDirectory() { return homeDirectory() + "/Documents"; }
std::string cachesDirectory() { return homeDirectory() + "/Library/Caches"; }
std::string preferencesDirectory() { return homeDirectory() + "/Library/Preferences"; }
std::string temporaryDirectory() { return homeDirectory() + "/tmp/"; }

Ref<Array> searchPathForDirectoriesInDomains(SearchPathDirectory directory, SearchPathDomainMask domains,
                                             bool expandTilde) {
    if ((static_cast<unsigned>(domains) & static_cast<unsigned>(SearchPathDomainMask::User)) == 0) {
        return Array::array();
    }
    std::string sub;
    switch (directory) {
        case SearchPathDirectory::Document:
            sub = "/Documents";
            break;
        case SearchPathDirectory::Library:
            sub = "/Library";
            break;
        case SearchPathDirectory::Caches:
            sub = "/Library/Caches";
            break;
        case SearchPathDirectory::ApplicationSupport:
            sub = "/Library/Application Support";
            break;
    }
    return Array::withObjects({str((expandTilde ? homeDirectory() : std::string("~")) + sub)});
}

}  // namespace ns
