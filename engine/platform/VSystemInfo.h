// The engine's folders, disk figures, screen metrics and identifiers. The folder buffers are filled once
// by the engine start-up (VInitEnginePaths) before any engine thread reads them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"

namespace zazengine {

struct tagVersionInfo;

inline constexpr int kVPathUnits = 512;

/// Fills the module path (Documents + "/") and the cache path (Caches + "/") from the platform hooks;
/// the resource path stays empty. Paths that do not fit in 511 units are left empty.
void VInitEnginePaths();

/// Copy the folder into buffer (512 units, zero-terminated) and return its length; the size is not used.
int VGetModulePath(char16_t* buffer, int size = kVPathUnits);
int VGetCachePath(char16_t* buffer, int size = kVPathUnits);
int VGetResPath(char16_t* buffer, int size = kVPathUnits);
/// The engine's temporary folder with a trailing "/" (empty before VInitEnginePaths).
int VGetTempPath(char16_t* buffer, int size = kVPathUnits);

struct tagDiskSpaceInfo {
    double total;  // bytes
    double free;   // bytes
};

/// Returns 0 (as the engine has it); total and free in bytes.
int VGetDiskSpace(int64_t* total, double* free);
int VGetDiskSpaceInfo(tagDiskSpaceInfo* info);
/// The screen metrics the engine start measures once (pixels and dots per inch; the third dpi is kept
/// but read by nobody).
struct tagScreenMetrics {
    int32_t width;
    int32_t height;
    int32_t dpiX;
    int32_t dpiY;
    int32_t dpiReserved;
};

/// Stores the metrics; from then on VGetScreenInfo reads them. Main thread, before the engine threads.
void VSetScreenMetrics(const tagScreenMetrics& metrics);
/// Back to "not measured" (engine teardown, tests).
void VClearScreenMetrics();
/// 1 and the metrics once stored; 0 before.
int VGetScreenMetrics(tagScreenMetrics* out);

/// Screen size in pixels and dpi into the record: the stored metrics once the engine start measured
/// them, else the platform hook's screen (163 dpi, or 326 at scale 2). Returns 1.
int VGetScreenInfo(tagVersionInfo* info);
void VGetBundleId(CVString& out);
/// UTF-8 text as an engine string; texts over 1024 bytes give an empty string.
CVString VStringFromUtf8(const std::string& text);
void VGetDeviceId(CVString& out);
void VGetImei(CVString& out);
void ZeroPoint(int32_t* pair);

/// An offline package file in the module folder.
struct tagZipPackage {
    int32_t length;
    CVString path;
};

/// The ".zip" files of the module folder as engine-allocated records (VNew, one element each; the caller
/// releases each with VDelete). Returns the number found. Full paths are built; the working directory is
/// not changed.
int VGetZipPackageList(unsigned char unused, CVArray<void*, void*>& list);

}  // namespace zazengine
