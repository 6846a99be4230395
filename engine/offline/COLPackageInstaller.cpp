#include "engine/offline/COLPackageInstaller.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/MD5.h"
#include "engine/base/VMem.h"
#include "engine/base/VString.h"
#include "engine/offline/COLDataManager.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/VUnzip.h"

namespace zazengine {

namespace {

constexpr int kDigestBytes = 1024;
constexpr long kMaxListFile = 16L << 20;  // a configuration or check file larger than this is not read
constexpr unsigned kCopyChunk = 64 * 1024;
constexpr double kListMargin = 1 << 20;  // the configuration and the check list beside the declared size
constexpr char kUnpackFolder[] = "VazadMap/Mapdata/";

// A name as the zip stores it: the text's 8-bit form (block names and the lists' names are ASCII).
std::string bytesOf(const CVString& text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) out += char(text[i] < 0x80 ? text[i] : '?');
    return out;
}

// An entry a package may unpack: a file under the unpack folder, every step a plain name (no ".", "..",
// empty step, backslash or zero byte).
bool unpackedName(const std::string& name) {
    const std::string prefix = kUnpackFolder;
    // Folder entries on the way down are not written either.
    if (name == "VazadMap/" || name == prefix) return true;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
    const size_t last = name.back() == '/' ? name.size() - 1 : name.size();
    size_t at = prefix.size();
    while (at <= last) {
        size_t end = name.find('/', at);
        if (end == std::string::npos || end > last) end = last;
        const std::string step = name.substr(at, end - at);
        if (step.empty() || step == "." || step == "..") return false;
        at = end + 1;
    }
    return true;
}

struct JsonFree {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

Json readJson(const CVString& path) { return Json(olfiles::ReadGbkJsonFile(path, kMaxListFile)); }

int versionOf(const CVString& text) { return text.IsEmpty() ? 0 : vwtoi(text.GetData()); }

// Digits only, no sign and no leading zero, at most nine of them.
bool readNumber(const char16_t*& p, int* out) {
    const char16_t* start = p;
    int v = 0;
    while (*p >= u'0' && *p <= u'9' && p - start < 9) v = v * 10 + (*p++ - u'0');
    if (p == start || (*start == u'0' && p - start > 1) || (*p >= u'0' && *p <= u'9')) return false;
    *out = v;
    return true;
}

bool sameText(const char16_t* p, const char16_t* text) {
    while (*text)
        if (*p++ != *text++) return false;
    return *p == 0;
}

void lower(char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = char(*text - 'A' + 'a');
}

bool digestAt(CVFile& f, long at, char hex[33]) {
    unsigned char bytes[kDigestBytes];
    if (f.Seek(at, CVFile::begin) != at || f.Read(bytes, kDigestBytes) != unsigned(kDigestBytes)) return false;
    MD5::HexDigest(hex, bytes, kDigestBytes);
    return true;
}

// The file has the entry's length and the digests of its first and last 1,024 bytes (letter case ignored).
bool verifyFile(const CVString& path, const tag_CheckInfo& entry) {
    if (!entry.smd5[0] || !entry.emd5[0]) return false;
    CVFile f;
    if (!f.Open(path, CVFile::modeRead)) return false;
    const long length = f.GetLength();
    if (length != long(entry.size) || length < kDigestBytes) return false;
    char head[33], tail[33], smd5[50], emd5[50];
    std::memcpy(smd5, entry.smd5, sizeof smd5);
    std::memcpy(emd5, entry.emd5, sizeof emd5);
    lower(smd5);
    lower(emd5);
    return digestAt(f, 0, head) && std::strcmp(head, smd5) == 0 && digestAt(f, length - kDigestBytes, tail) &&
           std::strcmp(tail, emd5) == 0;
}

bool exists(const CVString& path) {
    CVFile f;
    return f.Open(path, CVFile::modeRead) != 0;
}

bool copyFile(const CVString& from, const CVString& to) {
    CVFile in, out;
    if (!in.Open(from, CVFile::modeRead) || !out.Open(to, CVFile::modeWrite | CVFile::modeCreate)) return false;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kCopyChunk]);
    if (!buffer) return false;
    for (;;) {
        unsigned n = in.Read(buffer.get(), kCopyChunk);
        if (n == 0) break;
        if (out.Write(buffer.get(), n) != n) return false;
    }
    out.Flush();
    return true;
}

bool listed(const CVArray<CVString>& names, const CVString& name) {
    for (int i = 0; i < names.GetSize(); ++i)
        if (names[i].Compare(name) == 0) return true;
    return false;
}

// A text field of the check entry; longer texts leave it empty, which no file matches.
void copyDigest(char (&field)[50], const char* text) {
    std::memset(field, 0, sizeof field);
    if (std::strlen(text) < sizeof field) std::memcpy(field, text, std::strlen(text));
}

}  // namespace

COLPackageInstaller::~COLPackageInstaller() {
    m_bStop = 1;
    m_thread.Join();
    freePackages();
}

void COLPackageInstaller::SetSdkFolder(const CVString& folder) {
    if (m_bScanning.load()) return;  // the scan reads it
    m_strSdkFolder = folder;
    if (!m_strSdkFolder.IsEmpty() && m_strSdkFolder[m_strSdkFolder.GetLength() - 1] != u'/') m_strSdkFolder += "/";
}

void COLPackageInstaller::post(uint32_t wParam, int32_t lParam) {
    CVGlobalMan* man = VGetGlobalMan();
    if (man && man->m_pMsgMan) man->m_pMsgMan->PostMessage(2, kMsgOfflineState, wParam, lParam);
}

void COLPackageInstaller::Reset() {
    if (m_bScanning.load()) return;
    m_nFound = 0;
    m_nLeft = 0;
    m_nUnpacked = 0;
}

int COLPackageInstaller::StartScan(int parameter) {
    m_nScanParam = parameter;
    if (parameter < 1) return 1;
    // The flag is taken here, on the main thread, so a second command cannot start a second thread over
    // the same files before the first has begun.
    int idle = 0;
    if (m_strSdkFolder.IsEmpty() || !m_pDataManager.load() || !m_bScanning.compare_exchange_strong(idle, 1)) return 0;
    m_nUnpacked = 0;
    m_bInstalling = 1;
    m_bStop = 0;
    m_thread.Join();  // the earlier scan has cleared its flag: it is ending
    m_scanWork.Begin();
    if (!m_thread.CreateThread(&COLPackageInstaller::threadMain, this)) {
        m_scanWork.End();
        post(5, 1);
        m_bInstalling = 0;
        m_bScanning = 0;
        return 0;
    }
    return 1;
}

void COLPackageInstaller::WaitForScan() { m_thread.Join(); }

void* COLPackageInstaller::threadMain(void* self) {
    auto* installer = static_cast<COLPackageInstaller*>(self);
    installer->runScan();
    // Every way out of the scan has posted its last message: the handling of it holds the count now.
    installer->m_scanWork.End();
    return nullptr;
}

bool COLPackageInstaller::freeSpace(double* bytes) const { return VGetUnzipFreeSpace(m_strSdkFolder, bytes) != 0; }

void COLPackageInstaller::runScan() {
    removeLeftovers();
    double free = 0;
    if (!freeSpace(&free)) {
        post(5, 1);
        m_bInstalling = 0;  // or the download would wait for good
        m_bScanning = 0;
        return;
    }
    CVArray<void*, void*> zips;
    const int n = VGetZipPackageList(0, zips);
    for (int i = 0; i < zips.GetSize(); ++i) VDelete(static_cast<tagZipPackage*>(zips[i]));
    m_nFound = n;
    int left = 0;
    bool ok = false;
    if (n >= 1) {
        const int k = ScanPackages();
        left = n - k;
        bool failed = false, shortage = false;
        if (k >= 1) {
            std::stable_sort(m_packages.GetData(), m_packages.GetData() + k,
                             [](const tagOffLineFileInfo* a, const tagOffLineFileInfo* b) {
                                 return a->packageSize < b->packageSize;
                             });
            int unpacked = 0;
            for (int j = 1; j <= k && !stopping(); ++j) {
                m_bInstalling = 1;
                m_bFailed = 0;
                post(2, j);
                const tagOffLineFileInfo* info = m_packages[j - 1];
                if (!freeSpace(&free) || double(info->packageSize) > free - kSpaceMargin) {
                    shortage = true;
                    break;
                }
                // A package that does not unpack is counted and passed over: it stays in the folder, and
                // stopping at it would keep every larger package out at each later scan.
                if (!UnpackPackage(info->path)) {
                    m_bFailed = 1;
                    failed = true;
                    continue;
                }
                ++unpacked;
            }
            left = n - unpacked;
        }
        ok = k >= 1 && !failed && !shortage;
    }
    m_nLeft = left;
    if (stopping()) {
        m_bInstalling = 0;
        m_bScanning = 0;
        return;
    }
    const int m = InstallUnpackedData(m_strSdkFolder);
    post(5, ok ? 0 : 1);
    m_bInstalling = 0;
    if (m < 1) {
        if (n < 1) {
            m_nFound = 0;
            m_nLeft = 0;
            m_bScanning = 0;
            return;
        }
        left = n;
    }
    if (left >= 1) post(3, left);
    m_nFound = 0;
    m_nLeft = 0;
    m_bScanning = 0;
}

void COLPackageInstaller::freePackages() {
    for (int i = 0; i < m_packages.GetSize(); ++i) delete m_packages[i];
    m_packages.SetSize(0);
}

int COLPackageInstaller::ScanPackages() {
    double free = 0;
    if (!freeSpace(&free)) return 0;
    freePackages();
    CVArray<void*, void*> zips;
    VGetZipPackageList(0, zips);
    for (int i = 0; i < zips.GetSize(); ++i) {
        auto* zip = static_cast<tagZipPackage*>(zips[i]);
        auto* info = new (std::nothrow) tagOffLineFileInfo;
        if (info && !stopping() && CheckPackage(zip->path, info) == kResultAcceptable) {
            info->fileLength = zip->length;
            info->path = zip->path;
            m_packages.SetAtGrow(m_packages.GetSize(), info);
        } else {
            delete info;
        }
        VDelete(zip);
    }
    return m_packages.GetSize();
}

CVString COLPackageInstaller::PackageTextName(const CVString& path) {
    CVString name = path;
    name.Replace(u'\\', u'/');
    const int slash = name.ReverseFind(u'/');
    if (slash >= 0) name = name.Mid(slash + 1, name.GetLength() - slash - 1);
    for (const char16_t* ext : {u".zmap.zip", u".zmap.zmap", u".zmap", u".zip"}) name.Replace(ext, u".txt");
    return name;
}

int COLPackageInstaller::installedRecord(int cityId, COLUpdateRecord& out) {
    COLDataManager* manager = m_pDataManager.load();
    return manager ? manager->Command(COLDataManager::kGetRecord, &cityId, &out) : 0;
}

int COLPackageInstaller::readPackageConfig(const CVString& path) {
    // The configuration is checked in a folder of its own: extracted in place, a refused package's
    // copy would replace, and then delete, the one an unpacked city still waits to be installed with.
    const CVString scratch = m_strSdkFolder + "VazadMap/Check/";
    CVString entry;
    if (!UnzipPackageConfig(path, scratch, &entry)) return kResultNoConfig;
    m_strConfigEntry = entry;
    COLUpdateRecord record;
    const int ok = ReadConfigFile(scratch + entry, record);
    CVFile::Remove(scratch + entry);
    if (!ok) return kResultUnreadable;
    m_record = record;
    return kResultAcceptable;
}

int COLPackageInstaller::CheckPackage(const CVString& path, tagOffLineFileInfo* info) {
    // The name a text copy of the configuration would have; no such copy occurs, so it is not read.
    (void)PackageTextName(path);
    const int read = readPackageConfig(path);
    if (read != kResultAcceptable) return read;
    const COLUpdateElement& pkg = m_record.local;
    int result = kResultAcceptable;
    COLUpdateRecord installed;
    if (installedRecord(pkg.cityId, installed)) {
        const COLUpdateElement& have = installed.local;
        const int d = versionOf(pkg.dataVersion), m = versionOf(pkg.mapVersion), c = versionOf(pkg.cityVersion);
        const int hd = versionOf(have.dataVersion), hm = versionOf(have.mapVersion), hc = versionOf(have.cityVersion);
        const bool equal = d == hd && m == hm && c == hc;
        const bool greater = d > hd || m > hm || c > hc;
        result = equal || greater ? kResultAcceptable : kResultOlder;
    }
    if (result == kResultAcceptable && info) {
        info->cityId = pkg.cityId;
        info->packageSize = pkg.size;
        info->name = pkg.name;
        info->version += pkg.cityVersion + "." + pkg.dataVersion + "." + pkg.mapVersion;
    }
    return result;
}

int COLPackageInstaller::IsPackageCurrent(const COLUpdateElement& local) {
    COLUpdateRecord installed;
    if (!installedRecord(local.cityId, installed)) return 1;
    const COLUpdateElement& have = installed.local;
    if (have.dataVersion.IsEmpty() || have.mapVersion.IsEmpty() || have.cityVersion.IsEmpty()) return 0;
    return versionOf(local.dataVersion) >= versionOf(have.dataVersion) &&
           versionOf(local.mapVersion) >= versionOf(have.mapVersion) &&
           versionOf(local.cityVersion) >= versionOf(have.cityVersion);
}

int COLPackageInstaller::UnpackPackage(const CVString& path) {
    if (CheckPackage(path, nullptr) != kResultAcceptable) return 0;
    std::vector<std::string> names;
    if (!VListZipEntries(path, names)) return 0;
    // The one entry the configuration was read from (the first holding ".cfg"), and its check list beside.
    std::string config;
    for (const std::string& name : names)
        if (name.find(".cfg") != std::string::npos) {
            if (!config.empty()) return 0;  // a second configuration: the one checked might not be installed
            config = name;
        }
    // The configuration lies in the unpack folder itself, where the install looks for it: one further down
    // would unpack with its check list and blocks, never install, and stay on the disk for good.
    const std::string folder = kUnpackFolder;
    if (config.compare(0, folder.size(), folder) != 0 || config.find('/', folder.size()) != std::string::npos) return 0;
    std::string check = config;
    const size_t dot = check.rfind(".cfg");
    if (dot == std::string::npos) return 0;
    check.replace(dot, 4, ".chk");
    // Refused before anything is written: an entry outside the unpack folder, a name given twice (the
    // configuration checked would not be the one installed), a second check list.
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (!unpackedName(name) || !seen.insert(name).second) return 0;
        if (name.find(".chk") != std::string::npos && name != check) return 0;
    }
    // Only the configuration, the check list and the block files the list names are unpacked; the rest is
    // not read. The check list is read first, in the scratch folder.
    std::set<std::string> wanted{config};
    // Each block may hold no more than the size its check list gives it: a larger one could never pass the
    // check and would only fill the disk.
    std::map<std::string, double> blockSizes;
    if (seen.count(check)) {
        const CVString scratch = m_strSdkFolder + "VazadMap/Check/";
        bool read = UnzipPackageEntries(
            path, scratch, [&](const std::string& n) { return n == check; }, double(kMaxListFile));
        CVArray<tag_CheckInfo> entries;
        const CVString listPath = scratch + CVString(check.c_str());
        read = read && ReadCheckFile(listPath, entries);
        CVFile::Remove(listPath);
        if (!read) return 0;
        wanted.insert(check);
        for (int i = 0; i < entries.GetSize(); ++i) {
            CVString folder;
            if (!BlockFolderOf(entries[i].name, folder)) continue;
            const std::string name = bytesOf(CVString(kUnpackFolder) + folder + entries[i].name);
            wanted.insert(name);
            // A name listed twice keeps its smaller size.
            const double size = entries[i].size > 0 ? double(entries[i].size) : 0.0;
            auto [at, added] = blockSizes.emplace(name, size);
            if (!added && size < at->second) at->second = size;
        }
    }
    // The package may write what it declares ("lu", the block files) and its two lists beside.
    const double declared = m_record.local.size > 0 ? double(m_record.local.size) : 0.0;
    const double limit = declared + declared / 100 + kListMargin;
    std::vector<std::string> written;
    if (!UnzipPackageEntries(
            path, m_strSdkFolder, [&](const std::string& n) { return wanted.count(n) != 0; }, limit, &written,
            [&](const std::string& n) {
                auto at = blockSizes.find(n);
                return at == blockSizes.end() ? -1.0 : at->second;
            })) {
        // Its city is not installed from what came out before the failure, and nothing of it is kept.
        for (const std::string& name : written) CVFile::Remove(m_strSdkFolder + CVString(name.c_str()));
        CVFile::Remove(m_strSdkFolder + m_strConfigEntry);
        return 0;
    }
    ++m_nUnpacked;
    passed("unpacked");
    // From here the unpacked configuration stands for the city until it is registered: a kill before that
    // is finished by ResumeInstall at the next start.
    CVFile::Remove(path);
    passed("package removed");
    return 1;
}

int COLPackageInstaller::ReadConfigFile(const CVString& path, COLUpdateRecord& record) {
    Json root = readJson(path);
    if (!cJSON_IsArray(root.get()) || cJSON_GetArraySize(root.get()) != 1) return 0;
    const cJSON* object = cJSON_GetArrayItem(root.get(), 0);
    COLUpdateRecord parsed;
    if (!olfiles::ReadRecordHalf(object, 'l', &parsed.local) || !olfiles::ReadRecordHalf(object, 's', &parsed.server))
        return 0;
    for (COLUpdateElement* half : {&parsed.local, &parsed.server}) {
        half->updateFlag = 0;  // a package's flags are not taken
        half->ratio = half->ratio > INT32_MAX / 100   ? INT32_MAX
                      : half->ratio < INT32_MIN / 100 ? INT32_MIN
                                                      : half->ratio * 100;
    }
    record = parsed;
    return 1;
}

int COLPackageInstaller::ReadCheckFile(const CVString& path, CVArray<tag_CheckInfo>& list) {
    Json root = readJson(path);
    if (!cJSON_IsArray(root.get())) return 0;
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, root.get()) {
        const cJSON* size = cJSON_GetObjectItemCaseSensitive(e, "size");
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(e, "name");
        const cJSON* smd5 = cJSON_GetObjectItemCaseSensitive(e, "smd5");
        const cJSON* emd5 = cJSON_GetObjectItemCaseSensitive(e, "emd5");
        if (!cJSON_IsObject(e) || !cJSON_IsNumber(size) || !cJSON_IsString(name) || !cJSON_IsString(smd5) ||
            !cJSON_IsString(emd5))
            continue;
        tag_CheckInfo info;
        info.name = olfiles::FromUtf8(name->valuestring);
        const double v = size->valuedouble;
        info.size = v != v ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
        copyDigest(info.smd5, smd5->valuestring);
        copyDigest(info.emd5, emd5->valuestring);
        list.SetAtGrow(list.GetSize(), info);
    }
    return 1;
}

int COLPackageInstaller::BlockFolderOf(const CVString& name, CVString& folder) {
    const char16_t* p = name.GetData();
    int x = 0, y = 0, level = 0;
    if (!p || !readNumber(p, &x) || *p++ != u'_' || !readNumber(p, &y)) return 0;
    if (*p == u'_' && (++p, !readNumber(p, &level) || level != 18)) return 0;
    if (!sameText(p, u".map")) return 0;
    folder.Format(u"%d_%d/", x / 10, y / 10);
    return 1;
}

void COLPackageInstaller::removeLeftovers() {
    const CVString store = m_strSdkFolder + "data/";
    CVString root = store;
    CVArray<CVString> folders;
    CVFile::GetFileList(root, CVString(), folders);
    for (int i = 0; i < folders.GetSize(); ++i) {
        CVString folder = store + folders[i] + "/";
        const CVString base = folder;
        CVArray<CVString> names;
        CVFile::GetFileList(folder, CVString("tmp"), names);
        for (int j = 0; j < names.GetSize(); ++j) CVFile::Remove(base + names[j]);
    }
}

int COLPackageInstaller::InstallUnpackedData(const CVString& sdkFolder) { return installUnpacked(sdkFolder, true); }

int COLPackageInstaller::ResumeInstall() {
    int idle = 0;
    if (m_strSdkFolder.IsEmpty() || !m_pDataManager.load() || !m_bScanning.compare_exchange_strong(idle, 1)) return 0;
    CVArray<CVString> configs;
    CVString unpack = m_strSdkFolder + kUnpackFolder;
    int installed = 0;
    if (CVFile::GetFileList(unpack, CVString("cfg"), configs) >= 1) {
        removeLeftovers();
        installed = installUnpacked(m_strSdkFolder, false);
    }
    m_bScanning = 0;
    return installed;
}

int COLPackageInstaller::installUnpacked(const CVString& sdkFolderArg, bool announceNone) {
    CVString sdk = sdkFolderArg;
    if (!sdk.IsEmpty() && sdk[sdk.GetLength() - 1] != u'/') sdk += "/";
    const CVString unpack = sdk + "VazadMap/Mapdata/", store = sdk + "data/";
    CVString listFolder = unpack;
    CVArray<CVString> configs;
    if (CVFile::GetFileList(listFolder, CVString("cfg"), configs) < 1) {
        if (announceNone) post(6, 0);
        return 0;
    }
    int installed = 0;
    CVArray<CVString> moved;  // block file names moved during this run
    for (int c = 0; c < configs.GetSize() && !stopping(); ++c) {
        const CVString& cfgName = configs[c];
        COLUpdateRecord record;
        if (!ReadConfigFile(unpack + cfgName, record) || !IsPackageCurrent(record.local)) continue;
        CVString chkName = cfgName;
        chkName.Replace(u".cfg", u".chk");
        CVArray<tag_CheckInfo> entries;
        if (!ReadCheckFile(unpack + chkName, entries) || entries.GetSize() < 1) continue;

        struct Step {
            CVString folder, source, target;
            bool inStore = false;
        };
        std::vector<Step> steps(size_t(entries.GetSize()));
        bool ok = true;
        // Only block file names may build the paths verified and moved.
        for (int i = 0; i < entries.GetSize() && ok; ++i) {
            Step& s = steps[size_t(i)];
            ok = BlockFolderOf(entries[i].name, s.folder) != 0;
            if (!ok) break;
            CVString stem = entries[i].name.Left(entries[i].name.GetLength() - 4);
            s.source = unpack + s.folder + entries[i].name;
            s.target = store + s.folder + stem + ".dat";
        }
        for (int i = 0; i < entries.GetSize() && ok; ++i) {
            if (listed(moved, entries[i].name)) continue;
            Step& s = steps[size_t(i)];
            if (exists(s.source)) {
                ok = verifyFile(s.source, entries[i]);
                // It can never pass: the package that brought it is not installed, and it would only hold the disk.
                if (!ok) CVFile::Remove(s.source);
            } else {
                // Moved by a run that was cut short before the city was registered.
                ok = s.inStore = verifyFile(s.target, entries[i]);
            }
        }
        for (int i = 0; i < entries.GetSize() && ok; ++i) {
            if (listed(moved, entries[i].name)) continue;
            Step& s = steps[size_t(i)];
            if (!s.inStore) {
                const CVString temp = s.target + ".tmp";
                ok = CVFile::CreateDirectory(store + s.folder) && copyFile(s.source, temp) &&
                     verifyFile(temp, entries[i]);
                if (ok) passed("block copied");
                ok = ok && CVFile::Replace(temp, s.target);
                if (!ok) {
                    CVFile::Remove(temp);
                    break;
                }
                passed("block in the store");
                CVFile::Remove(s.source);
                passed("unpacked block removed");
            }
            moved.SetAtGrow(moved.GetSize(), entries[i].name);
        }
        if (!ok || stopping()) continue;
        CVArray<COLUpdateRecord> one;
        one.SetAtGrow(0, record);
        COLDataManager* manager = m_pDataManager.load();
        if (manager && manager->Command(COLDataManager::kMergeTasks, &one)) {
            passed("city registered");
            CVFile::Remove(unpack + cfgName);
            passed("configuration removed");
            ++installed;
        }
    }
    if (announceNone || installed > 0) post(6, installed);
    return installed;
}

}  // namespace zazengine
