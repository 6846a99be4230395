/*
 * Fills the environment record in two steps: the constructor derives the folders from the module
 * path, and InitDeviceInfo, called separately, adds the device facts.
 */
#include "engine/platform/CEnvInfo.h"

#include "engine/platform/CVFile.h"
#include "engine/platform/VSystemInfo.h"
#include "platform/ui/system/SystemFacts.h"

namespace zazengine {

CEnvInfo::CEnvInfo() {
    char16_t module[kVPathUnits];
    VGetModulePath(module);
    CVString path(module);
    path.Replace(u'\\', u'/');
    int slash = path.ReverseFind(u'/');
    // The slash is kept so file names can be appended directly: "/a/b/app" has its last slash at 4
    // and gives "/a/b/".
    path = path.Left(slash + 1);
    m_strModulePath = path;
    m_strDataPath = path;
    if (!path.IsEmpty() && !CVFile::IsDirectoryExist(path)) CVFile::CreateDirectory(path);
}

void CEnvInfo::InitDeviceInfo() {
    // Sent with every request as "mb" and "sv".
    m_strVersion1 = VStringFromUtf8(ui::systemFacts().model);
    m_strVersion3 = VStringFromUtf8(ui::systemFacts().systemVersion);
    VGetBundleId(m_strAppId);
    VGetDeviceId(m_strDeviceId);
    VGetImei(m_strImei);
    VGetScreenInfo(this);
    m_strChannel = "02";
}

}  // namespace zazengine
