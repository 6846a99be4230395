/*
 * Holds the app's home path behind a mutex and derives the sandbox folders from it.
 * setHomeDirectory() creates the folders and then stores the path; the path functions append to
 * what homeDirectory() returns, which falls back to a default from the environment when no home
 * has been stored.
 */
#include "platform/ns/AppHome.h"

#include <sys/stat.h>

#include <cerrno>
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
    // A variable that is set but empty counts as unset, here and for HOME below.
    if (xdg && *xdg) return std::string(xdg) + "/tradedir";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tradedir";
}

}  // namespace

void makeCreatedFilesPrivate() { ::umask(077); }

bool makePrivateFolder(const std::string& path, std::error_code* error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Catches a path that exists as something other than a folder; a failed query also ends up as
    // not_a_directory.
    if (!ec && !std::filesystem::is_directory(path, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec && ::chmod(path.c_str(), 0700) != 0) ec = std::error_code(errno, std::generic_category());
    if (error) *error = ec;
    return !ec;
}

bool setHomeDirectory(const std::string& path) {
    // Trailing slashes go, so "/a/b//" becomes "/a/b", while a lone "/" stays.
    std::string home = path;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    bool ok = makePrivateFolder(home);
    // Parents come before children because makePrivateFolder sets the mode of the last folder of
    // its path only. The call stands before "&& ok" so that one failure does not skip the
    // remaining folders.
    for (const char* sub : {"Documents", "Library", "Library/Caches", "Library/Preferences", "tmp"})
        ok = makePrivateFolder(home + "/" + sub) && ok;
    // The path is stored even when a folder could not be made; the result alone reports that.
    std::lock_guard<std::mutex> lock(homeMutex());
    homeValue() = home;
    return ok;
}

std::string homeDirectory() {
    std::lock_guard<std::mutex> lock(homeMutex());
    // The default is fixed at the first read, so later changes to the environment have no effect.
    // No folder is created here.
    if (homeValue().empty()) homeValue() = defaultHome();
    return homeValue();
}

std::string documentsDirectory() { return homeDirectory() + "/Documents"; }
std::string cachesDirectory() { return homeDirectory() + "/Library/Caches"; }
std::string preferencesDirectory() { return homeDirectory() + "/Library/Preferences"; }
std::string temporaryDirectory() { return homeDirectory() + "/tmp/"; }

Ref<Array> searchPathForDirectoriesInDomains(SearchPathDirectory directory, SearchPathDomainMask domains,
                                             bool expandTilde) {
    // A mask test, so All (0xffff) includes the user domain; a mask without that bit gives an
    // empty array.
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
