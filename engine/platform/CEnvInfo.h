// Facts about the app and the device that the engine sends with its requests and uses to place its files,
// gathered once at engine start on the main thread and read-only afterwards.
#pragma once

#include <cstdint>

#include "engine/base/CVString.h"
#include "engine/base/VTypes.h"

namespace zazengine {

struct tagVersionInfo {
    CVString m_strVersion1;  // sent as "mb"
    CVString m_strVersion2;
    CVString m_strVersion3;  // sent as "sv"
    CVSize m_screenSize;     // pixels
    CVSize m_screenDpi;      // dots per inch, x and y
    int32_t m_nReserved = 0;
};

class CEnvInfo : public tagVersionInfo {
  public:
    /// Takes the module folder (backslashes as "/", cut after the last "/") as the module and data
    /// folders and creates it when missing.
    CEnvInfo();
    virtual ~CEnvInfo() = default;

    /// Device model ("mb") and system version ("sv") texts, app and device identifiers, IMEI, screen
    /// metrics and the channel "02".
    void InitDeviceInfo();

    CVString m_strModulePath;
    CVString m_strDataPath;
    CVString m_strReserved1;
    CVString m_strAppId;
    CVString m_strReserved2;
    CVString m_strDeviceId;
    CVString m_strImei;
    CVString m_strChannel;
    int32_t m_nReserved1 = 0;
    int32_t m_nReserved2 = 0;
    int32_t m_nReserved3 = -1;
};

}  // namespace zazengine
