// The engine's location providers: CGPSMan over the platform's location manager (IphoneGPSMan), and the
// cell and Wi-Fi providers, which have nothing to report on this platform unless the platform hooks give
// them a source (tests, the demo). Start and Stop hop to the main
// thread; GetLocation may run on any thread.
#pragma once

#include "engine/base/CVString.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/VLocationTypes.h"

namespace zazengine {

class CGPSMan {
  public:
    CGPSMan();
    virtual ~CGPSMan() = default;

    /// Asks the shared IphoneGPSMan to initialize on the main thread (not waiting); 1.
    int Start();
    /// Asks it to uninitialize on the main thread (not waiting); 1.
    int Stop();
    int RequestUpdate(int) { return 0; }
    tagGPSLocation GetLocation();

  private:
    CVFile m_file;
    int32_t m_coord[2];
    tagGPSLocation m_location;
    char m_buffer[64];
    CVString m_str;
};

class CCellMan {
  public:
    virtual ~CCellMan() = default;
    int Start() { return 1; }
    int Stop() { return 1; }
    /// The cell of the platform hook's source; without one the record stays as it is (no cell data here).
    void GetLocation(tagCellInfo* out);

  private:
    int32_t m_nReserved = 0;
};

class CWifiMan {
  public:
    virtual ~CWifiMan() = default;
    /// 1 when the platform hooks give a source of networks, else 0 (nothing to report here).
    int Start();
    int Stop() { return 0; }
    /// The visible networks as one text from the hook's source; empty without one.
    CVString GetWifiString();
    tagWifiInfo GetWifiInfo() { return tagWifiInfo{}; }
    void FormatWifiInfo(const tagWifiInfo&, CVString&, CVString&) {}
    void FillQueryString(CVString&) {}
};

}  // namespace zazengine
