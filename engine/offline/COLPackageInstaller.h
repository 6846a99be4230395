// The local package scan: zipped city packages the user placed in the module folder are checked against the
// installed data, the acceptable ones unpacked into the SDK folder's "VazadMap/Mapdata/", their block files
// verified against the package's check list (length, MD5 of the first and last 1,024 bytes) and moved into
// the offline store ("data/"), and their cities handed to the data manager. Progress goes out as UI message
// 65289: (2, j) unpacking the j-th package, (6, n) cities installed, (5, 0/1) scan finished well / otherwise,
// (3, n) packages not installed.
//
// From StartScan to the scan thread's end the process's work count (ns::Activity) has "offline packages
// installing", so that a scripted run lets the scan's real time pass.
//
// Threads: StartScan runs on the engine's main thread (command 14 of the package task) and starts the scan
// thread; the scanning and installing flags are shared with the main thread (the download reads
// installing) and are atomics. The data manager is reached through its own mutex. A block file reaches the
// store by a copy under a temporary name in its folder and a rename over the target, so a kill leaves the
// old file or the new one, never a partial one.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/offline/COLRecordFiles.h"
#include "engine/platform/CVThread.h"
#include "engine/platform/CVWork.h"

namespace zazengine {

class COLDataManager;

/// One entry of a package's check list.
struct tag_CheckInfo {
    CVString name;
    int32_t size = 0;
    char smd5[50] = {};
    char emd5[50] = {};
};

/// One acceptable package of a scan.
struct tagOffLineFileInfo {
    int32_t cityId = 0;
    int32_t fileLength = 0;
    int32_t packageSize = 0;  // "lu"
    CVString name;
    CVString path;
    CVString version;  // city, data and map version joined by "."
};

class COLPackageInstaller {
  public:
    enum : uint32_t { kMsgOfflineState = 65289 };
    enum { kResultNoConfig = 0, kResultUnreadable = 1, kResultOlder = 2, kResultAcceptable = 3 };
    /// Free space a package may not eat into.
    static constexpr double kSpaceMargin = 5242880.0;

    COLPackageInstaller() = default;
    /// Asks a running scan to stop after its current step and waits for it.
    virtual ~COLPackageInstaller();
    COLPackageInstaller(const COLPackageInstaller&) = delete;
    COLPackageInstaller& operator=(const COLPackageInstaller&) = delete;

    /// The data manager the scan asks and registers cities with (not owned; it must outlive the scan).
    void SetDataManager(COLDataManager* manager) { m_pDataManager.store(manager); }
    /// The SDK folder (with its trailing "/"): unpacking goes under "VazadMap/Mapdata/", the store is "data/".
    void SetSdkFolder(const CVString& folder);

    /// Command 14: a parameter below 1 does nothing (1). Refused (0, nothing posted) while a scan runs or
    /// without a data manager or SDK folder; 0 and (5, 1) when the thread cannot start; else 1.
    int StartScan(int parameter);
    /// Waits for a running scan to end.
    void WaitForScan();
    int IsScanning() const { return m_bScanning.load(); }
    /// 1 from command 14 until the scan has installed what it unpacked: the download does not advance then.
    int IsInstalling() const { return m_bInstalling.load(); }
    /// Clears the package counters (not while a scan runs).
    void Reset();

    /// The acceptable packages of the module folder into the list; their number.
    int ScanPackages();
    /// 0 configuration not extractable, 1 unreadable, 2 older than the installed data, 3 acceptable (info
    /// filled when given).
    int CheckPackage(const CVString& path, tagOffLineFileInfo* info);
    /// Checks again and unpacks the package under "VazadMap/Mapdata/": its configuration, its check list
    /// and the block files the list names, at most its declared size ("lu") and a margin, each block at most
    /// the size the list gives it; other entries are not read. A package with an entry outside that folder or a name
    /// given twice (or a second configuration or check list) is refused before anything is written. On success the
    /// package is deleted; on failure it stays and what it wrote is deleted. 1 or 0.
    int UnpackPackage(const CVString& path);
    /// Verifies and moves each unpacked city into the store and registers it; the number installed. An
    /// unpacked block that fails verification is deleted.
    int InstallUnpackedData(const CVString& sdkFolder);
    /// At start, on the caller's thread: finishes the install a kill cut short. A city whose configuration
    /// still lies in the unpack folder is verified, moved and registered now, not at the user's next scan
    /// (its package is gone once it unpacked). (6, n) is posted only when n cities were installed. The
    /// number installed; 0 while a scan runs or without a data manager or SDK folder.
    int ResumeInstall();

    /// A configuration file: a JSON array of one object holding both halves of a record. 1 or 0.
    static int ReadConfigFile(const CVString& path, COLUpdateRecord& record);
    /// A check file: one entry per complete object, in order. 1 when it read and parsed, even empty.
    static int ReadCheckFile(const CVString& path, CVArray<tag_CheckInfo>& list);
    /// Whether a package's versions may replace the installed city's (none installed: yes).
    int IsPackageCurrent(const COLUpdateElement& local);
    /// The package's file name with ".zmap.zip", ".zmap.zmap", ".zmap", ".zip" each turned into ".txt".
    static CVString PackageTextName(const CVString& path);
    /// The store folder "X_Y/" of a block file name "bx_by.map" or "bx_by_18.map" (X, Y the numbers / 10,
    /// written without sign or leading zero); 0 for any other name.
    static int BlockFolderOf(const CVString& name, CVString& folder);

    const CVArray<tagOffLineFileInfo*>& Packages() const { return m_packages; }
    int UnpackedCount() const { return m_nUnpacked.load(); }

  protected:
    /// Posts on the engine's UI ring.
    virtual void post(uint32_t wParam, int32_t lParam);
    /// Each step of an install that leaves the disk in a new state, as it is passed (tests stop there).
    virtual void passed(const char* /*step*/) {}

  private:
    static void* threadMain(void* self);
    void runScan();
    void freePackages();
    bool freeSpace(double* bytes) const;
    int readPackageConfig(const CVString& path);
    int installedRecord(int cityId, COLUpdateRecord& out);
    void removeLeftovers();
    int installUnpacked(const CVString& sdkFolder, bool announceNone);
    bool stopping() const { return m_bStop.load(); }

    std::atomic<int> m_bScanning{0};
    CVArray<tagOffLineFileInfo*> m_packages;
    COLUpdateRecord m_record;   // the configuration last read
    CVString m_strConfigEntry;  // its entry name in the package (a name that stays inside)
    std::atomic<int> m_bInstalling{0};
    std::atomic<int> m_bFailed{0};
    std::atomic<int> m_nScanParam{0};
    std::atomic<int> m_nUnpacked{0};
    std::atomic<int> m_nFound{0};
    std::atomic<int> m_nLeft{0};

    std::atomic<int> m_bStop{0};
    std::atomic<COLDataManager*> m_pDataManager{nullptr};
    CVString m_strSdkFolder;  // set on the main thread before a scan starts; read by the scan
    CVThread m_thread;
    CVWork m_scanWork{"offline packages installing"};  // from StartScan to the scan thread's end
};

}  // namespace zazengine
