/*
 * Unpacks zip entries into a folder through minizip, refusing those whose declared size exceeds
 * the free space or the caller's limits. The three extracting calls each open a Package, walk its
 * cursor through the archive and pass the chosen entries to extractCurrent. The first failure ends
 * the walk with 0, and files written before it stay on disk. Listing names uses a handle of its
 * own and writes nothing.
 */
#include "engine/platform/VUnzip.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unzip.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"

namespace zazengine {

namespace {

constexpr size_t kWorkBuffer = 204800;
constexpr double kReserve = 5.0 * 1024 * 1024;
constexpr unsigned kMaxName = 256;

std::atomic<VFreeSpaceProbe> g_probe{nullptr};

// Negative when the figure cannot be read.
double freeSpace(const char* folder) {
    // Loaded once, so the pointer tested is the pointer called even if the probe is changed
    // meanwhile.
    if (VFreeSpaceProbe p = g_probe.load()) return p(folder);
    struct statvfs st;
    if (statvfs(folder, &st) != 0) return -1;
    // Available blocks are counted in f_frsize units: 1000 blocks of 4096 bytes give 4096000.
    return double(st.f_bavail) * double(st.f_frsize);
}

// Paths reach the file system as UTF-8, its own encoding on this platform.
std::string toBytes(const CVString& s) {
    const char16_t* units = s.GetData();
    if (!units) return {};
    int n = VWideCharToMultiByte(kCodePageUtf8, units, -1, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) VWideCharToMultiByte(kCodePageUtf8, units, -1, out.data());
    // Cuts at the first zero so that no terminator is left inside the path, where appending a name
    // would follow it.
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool makeFolders(const std::string& path) {
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            // For "a/b" this makes "a", then "a/b". The result is ignored because a folder that
            // already exists also fails; the stat below decides the outcome.
            if (!part.empty()) mkdir(part.c_str(), 0755);
        }
        if (i < path.size()) part += path[i];
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A relative name whose "." and ".." steps never climb above the folder.
bool staysInside(const char* name) {
    if (!*name || name[0] == '/' || std::strchr(name, '\\')) return false;
    int depth = 0;
    const char* p = name;
    while (*p) {
        const char* end = std::strchr(p, '/');
        size_t len = end ? size_t(end - p) : std::strlen(p);
        // Depth is followed step by step: "a/../b" goes 1, 0, 1 and passes, while "a/../../b"
        // reaches -1 and is refused. Empty and "." steps leave it unchanged.
        if (len == 2 && p[0] == '.' && p[1] == '.') {
            if (--depth < 0) return false;
        } else if (len > 0 && !(len == 1 && p[0] == '.')) {
            ++depth;
        }
        if (!end) break;
        p = end + 1;
    }
    return true;
}

// The state of one extraction; its destructor closes the archive and frees the buffer on every
// return path. budget and limit are running totals that shrink with each entry, not sizes per
// entry.
struct Package {
    unzFile zip = nullptr;
    std::string folder;  // with a trailing "/" unless empty
    uint8_t* buffer = nullptr;
    size_t bufferSize = 0;
    double budget = 0;     // bytes that may still be written
    double limit = 1e300;  // bytes the caller allows in all
    std::vector<std::string>* written = nullptr;
    uint64_t entries = 0;
    ~Package() {
        if (zip) unzClose(zip);
        VFree(buffer);
    }
};

bool open(Package& pkg, const CVString& zipPath, const CVString& folder) {
    std::string path = toBytes(zipPath);
    pkg.folder = toBytes(folder);
    if (path.empty()) return false;
    pkg.zip = unzOpen64(path.c_str());
    if (!pkg.zip) return false;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(pkg.zip, &global) != UNZ_OK) return false;
    pkg.entries = global.number_entry;
    // The folder is made before its free space is asked for, since statvfs needs an existing path.
    makeFolders(pkg.folder);
    if (!pkg.folder.empty() && pkg.folder.back() != '/') pkg.folder += '/';
    // Goes negative when less than 5 MB is free or the figure cannot be read. Even a zero-byte
    // file then exceeds it, so no file is written.
    pkg.budget = freeSpace(pkg.folder.empty() ? "." : pkg.folder.c_str()) - kReserve;
    // Tries 204800 bytes, then 102400 and so on until an allocation succeeds; bufferSize follows
    // each try and so matches the buffer obtained.
    for (size_t size = kWorkBuffer; size > 0 && !pkg.buffer; size /= 2) {
        pkg.buffer = static_cast<uint8_t*>(VMalloc(size));
        pkg.bufferSize = size;
    }
    return pkg.buffer != nullptr;
}

bool currentName(Package& pkg, char* name, unz_file_info64* info) {
    if (unzGetCurrentFileInfo64(pkg.zip, info, name, kMaxName + 1, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // A longer name was cut to fit the buffer and would point to a different file, so it counts as
    // a failure.
    return info->size_filename <= kMaxName;
}

// Extracts the entry under the cursor; `clearTmp` removes "tmp.dat" from the folder first. An entry
// declaring more than `cap` bytes (when not negative) fails before it is opened.
bool extractCurrent(Package& pkg, bool clearTmp, double cap = -1) {
    char name[kMaxName + 1] = {};
    unz_file_info64 info;
    if (!currentName(pkg, name, &info) || !staysInside(name)) return false;
    if (unzOpenCurrentFile(pkg.zip) != UNZ_OK) return false;
    std::string folder = pkg.folder;
    const char* slash = name;
    // For "a/b/c.txt" this makes "a" and "a/b" and leaves slash at "c.txt". A name ending in "/"
    // leaves it at the terminator, which marks a folder entry.
    for (const char* p = name; *p; ++p) {
        if (*p != '/') continue;
        std::string dir = pkg.folder + std::string(name, size_t(p - name));
        makeFolders(dir);
        slash = p + 1;
    }
    if (*slash == '\0') {  // a folder entry
        unzCloseCurrentFile(pkg.zip);
        return true;
    }
    double declared = double(info.uncompressed_size);
    if (declared > pkg.limit || (cap >= 0 && declared > cap)) {
        unzCloseCurrentFile(pkg.zip);
        return false;
    }
    // Charged before anything is read. With a limit of 1000, an entry of 600 leaves 400, so a
    // following one of 500 fails.
    pkg.limit -= declared;
    if (declared > pkg.budget) {
        unzCloseCurrentFile(pkg.zip);
        return false;
    }
    pkg.budget -= declared;
    std::string full = pkg.folder + name;
    if (clearTmp) std::remove((pkg.folder + "tmp.dat").c_str());
    FILE* f = std::fopen(full.c_str(), "w+b");
    if (!f) {
        unzCloseCurrentFile(pkg.zip);
        return false;
    }
    // Recorded as soon as the file exists, so the caller's list also names a file that fails
    // partway.
    if (pkg.written) pkg.written->push_back(name);
    bool ok = true;
    uint64_t written = 0;
    for (;;) {
        int n = unzReadCurrentFile(pkg.zip, pkg.buffer, unsigned(pkg.bufferSize));
        if (n == 0) break;
        // Checked before writing, so an entry that unpacks to more than it declared cannot outgrow
        // what was charged for it.
        if (n < 0 || written + uint64_t(n) > info.uncompressed_size ||
            std::fwrite(pkg.buffer, 1, size_t(n), f) != size_t(n)) {
            ok = false;
            break;
        }
        written += uint64_t(n);
    }
    // Buffered bytes may reach the disk only now, so a full disk can first show up here.
    if (std::fclose(f) != 0) ok = false;
    // A check-sum mismatch means the data written are not the entry's.
    if (unzCloseCurrentFile(pkg.zip) != UNZ_OK) ok = false;
    return ok;
}

}  // namespace

void VSetUnzipFreeSpaceProbe(VFreeSpaceProbe probe) { g_probe.store(probe); }

int VGetUnzipFreeSpace(const CVString& folder, double* bytes) {
    std::string path = toBytes(folder);
    double free = freeSpace(path.empty() ? "." : path.c_str());
    // An unreadable figure gives 0 bytes and a return of 0, which tells it apart from a disk that
    // is really full.
    if (bytes) *bytes = free < 0 ? 0 : free;
    return free < 0 ? 0 : 1;
}

int UnzipPackage(const CVString& zipPath, const CVString& folder) {
    Package pkg;
    if (!open(pkg, zipPath, folder)) return 0;
    // An empty archive is a success; without this test, reading its missing first entry would
    // fail.
    if (pkg.entries == 0) return 1;
    for (;;) {
        // Opening leaves the cursor on the first entry, so the loop extracts before it moves on.
        if (!extractCurrent(pkg, true)) return 0;
        int r = unzGoToNextFile(pkg.zip);
        if (r == UNZ_END_OF_LIST_OF_FILE) return 1;
        if (r != UNZ_OK) return 0;
    }
}

int UnzipPackageConfig(const CVString& zipPath, const CVString& folder, CVString* entryName) {
    Package pkg;
    if (!open(pkg, zipPath, folder)) return 0;
    for (;;) {
        char name[kMaxName + 1] = {};
        unz_file_info64 info;
        if (!currentName(pkg, name, &info)) return 0;
        // The first name containing ".cfg" is extracted and ends the search. entryName is set only
        // after that succeeds; an archive without such a name returns 0.
        if (std::strstr(name, ".cfg")) {
            if (!extractCurrent(pkg, false)) return 0;
            if (entryName) *entryName = CVString(name);
            return 1;
        }
        if (unzGoToNextFile(pkg.zip) != UNZ_OK) return 0;
    }
}

int UnzipPackageEntries(const CVString& zipPath, const CVString& folder,
                        const std::function<bool(const std::string& name)>& keep, double limit,
                        std::vector<std::string>* written, const std::function<double(const std::string& name)>& cap) {
    Package pkg;
    if (!open(pkg, zipPath, folder)) return 0;
    // A negative limit leaves the default 1e300, in effect no limit.
    if (limit >= 0) pkg.limit = limit;
    pkg.written = written;
    if (pkg.entries == 0) return 1;
    for (;;) {
        char name[kMaxName + 1] = {};
        unz_file_info64 info;
        if (!currentName(pkg, name, &info)) return 0;
        // keep must hold a function, as it is called for each entry without a test; cap may be
        // empty, and -1 then means no cap. Skipped entries use up none of the limit.
        if (keep(name) && !extractCurrent(pkg, false, cap ? cap(name) : -1.0)) return 0;
        int r = unzGoToNextFile(pkg.zip);
        if (r == UNZ_END_OF_LIST_OF_FILE) return 1;
        if (r != UNZ_OK) return 0;
    }
}

int VListZipEntries(const CVString& zipPath, std::vector<std::string>& names) {
    names.clear();
    std::string path = toBytes(zipPath);
    if (path.empty()) return 0;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return 0;
    int ok = 1;
    // Running off the end leaves ok at 1. On a failure, names still holds the entries read before
    // it, so the return value must be checked.
    for (int r = unzGoToFirstFile(zip); ok; r = unzGoToNextFile(zip)) {
        if (r == UNZ_END_OF_LIST_OF_FILE) break;
        char name[kMaxName + 1] = {};
        unz_file_info64 info;
        if (r != UNZ_OK || unzGetCurrentFileInfo64(zip, &info, name, kMaxName + 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename > kMaxName)
            ok = 0;
        else
            names.emplace_back(name, size_t(info.size_filename));
    }
    unzClose(zip);
    return ok;
}

}  // namespace zazengine
