/*
 * Splits, joins and trims path text. Most helpers first normalise slashes, so the last "/" found
 * by rfind then sits directly before the last component, and "/" is the one result that can end in
 * a slash. Component splitting scans the raw text instead, because a trailing slash matters there.
 * Tilde expansion looks up a home folder, then normalises the joined result.
 */
#include "platform/ns/PathUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ns {

namespace {

// Repeated slashes become one and a trailing slash goes, except for "/" itself.
std::string standardSlashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    // The size test keeps the root: "a//b/" becomes "a/b", while "//" has already shrunk to "/"
    // and stays.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Returns the home folder of a user, where an empty name means the current one. HOME is consulted
// only for the current user, and an empty HOME counts as unset.
std::optional<std::string> homeOf(std::string_view user) {
    if (user.empty()) {
        if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit, hence the fallback size. The strings in
    // entry point into this buffer, so pw_dir is copied out before it goes.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    int rc = user.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)
                          : getpwnam_r(std::string(user).c_str(), &entry, buffer.data(), buffer.size(), &result);
    // An unknown user is not an error code: rc is 0 and result stays null, so both need testing.
    if (rc != 0 || !result || !result->pw_dir || !*result->pw_dir) return std::nullopt;
    return std::string(result->pw_dir);
}

}  // namespace

std::string stringByAppendingPathComponent(std::string_view path, std::string_view component) {
    // Joining with "" would put a slash in front and turn the relative "b" into "/b".
    if (path.empty()) return standardSlashes(component);
    std::string joined(path);
    joined += '/';
    joined.append(component);
    return standardSlashes(joined);
}

std::optional<std::string> stringByAppendingPathExtension(std::string_view path, std::string_view ext) {
    if (ext.find('/') != std::string_view::npos) return std::nullopt;
    std::string t = standardSlashes(path);
    if (t.empty() || t == "/") return std::nullopt;
    if (ext.empty()) return t;
    return t + "." + std::string(ext);
}

std::string lastPathComponent(std::string_view path) {
    std::string t = standardSlashes(path);
    if (t == "/") return t;
    std::size_t slash = t.rfind('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
    std::string t = standardSlashes(path);
    if (t == "/") return t;
    std::size_t slash = t.rfind('/');
    if (slash == std::string::npos) return {};
    // The only slash is the root itself; substr(0, 0) would lose it and make "/a" look relative.
    if (slash == 0) return "/";
    return t.substr(0, slash);
}

std::string pathExtension(std::string_view path) {
    std::string last = lastPathComponent(path);
    std::size_t dot = last.rfind('.');
    // A dot at 0 marks a hidden file, not an extension. "a.tar.gz" gives "gz", and "a." gives an
    // empty extension.
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

std::string stringByDeletingPathExtension(std::string_view path) {
    std::string t = standardSlashes(path);
    std::size_t slash = t.rfind('/');
    std::size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = t.rfind('.');
    // Rejects a dot in an earlier folder as well as a leading one. "/a.b/c" has its dot at 2 and
    // lastStart 5, and "/a/.profile" has both at 3, so both stay whole; "/a/b.txt" has its dot at
    // 4 against 3 and is cut to "/a/b".
    if (dot == std::string::npos || dot <= lastStart) return t;
    return t.substr(0, dot);
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    if (path.front() == '/') out.emplace_back("/");
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        // Empty pieces come from repeated slashes and are skipped: "/a//b/" yields "a" and "b"
        // here, between the "/" added before the loop and the one added after it.
        if (slash > start) out.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // Text made only of slashes has already given its single "/", so "//" must not add a second.
    if (path.size() > 1 && path.back() == '/' && path.find_first_not_of('/') != std::string_view::npos)
        out.emplace_back("/");
    return out;
}

std::string stringByExpandingTildeInPath(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    std::size_t slash = path.find('/');
    // For "~bob/x" the slash is at 4, so three characters from 1 give "bob"; "~" and "~/x" give an
    // empty name, the current user.
    std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    std::optional<std::string> home = homeOf(user);
    if (!home) return std::string(path);
    // The rest keeps its leading slash; a home folder that ends in one makes a double slash, which
    // standardSlashes then folds.
    if (slash != std::string_view::npos) home->append(path.substr(slash));
    return standardSlashes(*home);
}

bool isAbsolutePath(std::string_view path) { return !path.empty() && (path.front() == '/' || path.front() == '~'); }

}  // namespace ns
