// The offline map objects the map app owns once the offline map is opened: the data manager, the dataset
// versions and the request client. For now stand-ins with the members the map app and the bridge call.
#pragma once

#include <cstdint>

namespace zazengine {

class COLDataManager {
  public:
    virtual ~COLDataManager() = default;
};

class COLDatasetVersions {
  public:
    virtual ~COLDatasetVersions() = default;
};

class COLRequestClient {
  public:
    virtual ~COLRequestClient() = default;
    /// Timer 1004 and the offline metadata client's (9) network events. Returns 0.
    virtual int OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam);

    int m_nMessages = 0;
};

}  // namespace zazengine
