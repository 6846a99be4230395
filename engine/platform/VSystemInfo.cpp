/*
 * Keeps the folders and screen metrics given at start-up in one locked record and hands out
 * copies, while disk figures, identifiers and the package list are worked out afresh on each call.
 * VInitEnginePaths must run before the path getters return anything but empty text. Stored folders
 * end in "/", so a file name can be appended directly, as the package listing does. Text from the
 * platform arrives as UTF-8 and is converted to UTF-16 units here.
 */
#include "engine/platform/VSystemInfo.h"

#include <dirent.h>

#include <cstring>
#include <mutex>
#include <string>

#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/base/VString.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/platform/PlatformHooks.h"

namespace zazengine {

namespace {

// What the engine is told of its surroundings at its start: its folders and the screen's metrics (set:
// VSetScreenMetrics was called since the last clear). One record under one lock; any thread reads it.
struct StartFacts {
    char16_t modulePath[kVPathUnits] = {};
    char16_t cachePath[kVPathUnits] = {};
    char16_t resPath[kVPathUnits] = {};
    char16_t tempPath[kVPathUnits] = {};
    bool metricsSet = false;
    tagScreenMetrics metrics{};
};
std::mutex g_factsMutex;
StartFacts g_facts;

// UTF-8 folder + "/" into a 512-unit buffer; empty when it does not fit.
void fill(char16_t* buf, const std::string& folder) {
    // Clearing first supplies the terminator and leaves an empty path, not a stale one, on each
    // early return below.
    std::memset(buf, 0, sizeof(char16_t) * kVPathUnits);
    if (folder.empty()) return;
    std::string p = folder.back() == '/' ? folder : folder + "/";
    if (p.size() > size_t(INT32_MAX)) return;
    int n = VMultiByteToWideChar(kCodePageUtf8, p.data(), int(p.size()), nullptr);
    // The first call only measures. 511 units fit with their terminator; 512 would leave no room
    // for it.
    if (n >= kVPathUnits) return;
    VMultiByteToWideChar(kCodePageUtf8, p.data(), int(p.size()), buf);
}

int copyPath(char16_t* out, const char16_t* path) {
    if (!out) return 0;
    // The getters pass only the address of a shared array; its contents are read here, under the
    // lock. The output must have room for the stored path, up to 512 units.
    std::lock_guard<std::mutex> lock(g_factsMutex);
    vwcscpy(out, path);
    return vwcslen(path);
}

std::u16string utf16(const std::string& s) {
    if (s.empty() || s.size() > size_t(INT32_MAX)) return {};
    // One unit per byte is always enough: UTF-8 uses one to three bytes for a single unit and four
    // for a pair. The surplus is cut at the first zero, so a two-byte "é" starts with two units
    // and ends with one.
    std::u16string out(s.size(), u'\0');
    VMultiByteToWideChar(kCodePageUtf8, s.data(), int(s.size()), out.data());
    out.resize(size_t(vwcslen(out.c_str())));
    return out;
}

}  // namespace

void VInitEnginePaths() {
    // The folders are fetched before the lock is taken, so a hook that calls a path getter does
    // not deadlock.
    std::string documents = VDocumentsFolder(), caches = VCachesFolder(), temp = VTempFolder();
    std::lock_guard<std::mutex> lock(g_factsMutex);
    fill(g_facts.modulePath, documents);
    fill(g_facts.cachePath, caches);
    fill(g_facts.tempPath, temp);
    std::memset(g_facts.resPath, 0, sizeof g_facts.resPath);
}

int VGetModulePath(char16_t* buffer, int) { return copyPath(buffer, g_facts.modulePath); }
int VGetCachePath(char16_t* buffer, int) { return copyPath(buffer, g_facts.cachePath); }
int VGetResPath(char16_t* buffer, int) { return copyPath(buffer, g_facts.resPath); }
int VGetTempPath(char16_t* buffer, int) { return copyPath(buffer, g_facts.tempPath); }

int VGetDiskSpace(int64_t* total, double* free) {
    if (total) *total = int64_t(totalDiskSpace());
    if (free) *free = double(myAvailableDiskSpace());
    return 0;
}

int VGetDiskSpaceInfo(tagDiskSpaceInfo* info) {
    if (info) {
        info->total = totalDiskSpace();
        info->free = double(myAvailableDiskSpace());
    }
    return 1;
}

void VSetScreenMetrics(const tagScreenMetrics& metrics) {
    std::lock_guard<std::mutex> lock(g_factsMutex);
    g_facts.metrics = metrics;
    g_facts.metricsSet = true;
}

void VClearScreenMetrics() {
    std::lock_guard<std::mutex> lock(g_factsMutex);
    g_facts.metrics = {};
    g_facts.metricsSet = false;
}

int VGetScreenMetrics(tagScreenMetrics* out) {
    std::lock_guard<std::mutex> lock(g_factsMutex);
    // The output is left untouched when nothing is stored. A null output turns the call into a
    // plain query.
    if (!g_facts.metricsSet) return 0;
    if (out) *out = g_facts.metrics;
    return 1;
}

int VGetScreenInfo(tagVersionInfo* info) {
    if (!info) return 1;
    tagScreenMetrics m;
    if (VGetScreenMetrics(&m)) {
        info->m_screenSize = CVSize(m.width, m.height);
        info->m_screenDpi = CVSize(m.dpiX, m.dpiY);
        return 1;
    }
    int w = 0, h = 0;
    double scale = 1;
    VScreenInfo(w, h, scale);
    // Scale 1 gives 163; 2 and anything above it, such as 3, give 326.
    int dpi = scale >= 2 ? 326 : 163;
    info->m_screenSize = CVSize(w, h);
    info->m_screenDpi = CVSize(dpi, dpi);
    return 1;
}

CVString VStringFromUtf8(const std::string& text) {
    CVString out;
    if (text.empty() || text.size() > 1024) return out;
    // Sized for the worst case of 1024 one-byte characters plus the terminator that the zero fill
    // provides.
    char16_t units[1025] = {};
    VMultiByteToWideChar(kCodePageUtf8, text.data(), int(text.size()), units);
    out = units;
    return out;
}

void VGetBundleId(CVString& out) { out = utf16(VBundleIdentifier()).c_str(); }

void VGetDeviceId(CVString& out) { out = utf16(uniqueGlobalDeviceIdentifier().value_or("")).c_str(); }

void VGetImei(CVString& out) { out = "123456789012345"; }

void ZeroPoint(int32_t* pair) {
    if (pair) pair[0] = pair[1] = 0;
}

int VGetZipPackageList(unsigned char, CVArray<void*, void*>& list) {
    char16_t module[kVPathUnits];
    VGetModulePath(module);
    CVString folder(module);
    char dir[CVFile::kOpenPathLimit + 2];
    // With no module folder set yet, the list is left as it was and 0 is returned.
    if (folder.IsEmpty() || !VPathToBytes(folder, dir, CVFile::kOpenPathLimit, true)) return 0;
    DIR* d = ::opendir(dir);
    if (!d) return 0;
    int found = 0;
    while (dirent* e = ::readdir(d)) {
        // Skipping leading dots also removes "." and "..". The match is case-sensitive and looks
        // anywhere in the name.
        if (e->d_name[0] == '.' || !std::strstr(e->d_name, ".zip")) continue;
        tagZipPackage* rec = VNew<tagZipPackage>(1);
        if (!rec) break;
        rec->path = folder + VPathFromBytes(e->d_name);
        CVFile f;
        if (f.Open(rec->path, CVFile::modeRead)) {
            long len = f.GetLength();
            // The field has 32 bits, so a 3 GB file is recorded as 2147483647.
            rec->length = len > INT32_MAX ? INT32_MAX : int32_t(len);
        }
        // The list takes over the record only when this succeeds; otherwise it is released here,
        // and the records already added stay with the caller.
        if (!list.SetAtGrow(list.GetSize(), rec)) {
            VDelete(rec);
            break;
        }
        ++found;
    }
    ::closedir(d);
    return found;
}

}  // namespace zazengine
