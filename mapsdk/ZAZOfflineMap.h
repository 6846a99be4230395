// The SDK's offline map object. Making one brings up the engine's offline machinery (dataset versions,
// offline data manager, offline request client and, when missing, the search control), each only when the
// map app holds none yet: the engine objects belong to the map app and a second offline map reuses them.
// Its methods list the cities on the device with their download state, remove a city and ask the package
// task to scan the Documents folder for packages. State changes reach the delegate through the notifier's
// offline slot. The engine must have been started first. Main thread; the data manager serialises its own
// state.
#pragma once

#include "mapsdk/ZAZSearchResults.h"
#include "platform/ns/Array.h"

/// One city of the update list as the SDK shows it (the local half of its record).
class ZAZOLUpdateElement : public ns::Object {
    ZAZ_PROPERTY(ZAZText, cityName, setCityName)
    ZAZ_PROPERTY(int, cityID, setCityID)
    ZAZ_PROPERTY(int, size, setSize)
    ZAZ_PROPERTY(bool, update, setUpdate)  // never filled: stays NO
    ZAZ_PROPERTY(int, ratio, setRatio)     // 0..100; a complete city (10000) shows 100
    ZAZ_PROPERTY(int, status, setStatus)   // 1 downloading, 2 waiting, 3 paused, 4 complete
    ZAZ_PROPERTY(ZAZCoordinate, pt, setPt)
    ZAZ_PROPERTY(int, serversize, setServersize)  // the server's size while an update is flagged, else 0
};

/// A searchable city (nothing in the SDK makes one).
class ZAZOLSearchRecord : public ns::Object {
    ZAZ_PROPERTY(ZAZText, cityName, setCityName)
    ZAZ_PROPERTY(int, cityID, setCityID)
    ZAZ_PROPERTY(int, size, setSize)
};

class ZAZOfflineMap : public ns::Object {
  public:
    /// Nil without a map app or when an engine object cannot be made.
    static ns::Ref<ZAZOfflineMap> create();
    /// Clears the notifier's offline slot only while it holds this object's delegate.
    ~ZAZOfflineMap() override;

    /// A ZAZOfflineMapDelegate; retained, and handed to the notifier's offline slot.
    const ns::Id& delegate() const { return m_delegate; }
    void setDelegate(const ns::Id& delegate);

    /// Asks the package task to scan for packages (data message 8013 with (14, 1)). NO, posting nothing,
    /// while no map control exists or a scan is running.
    bool scan();
    /// Removes a city from the queue and the update list. NO when it is in neither, or without a data manager.
    bool remove(int cityID);
    /// One element per listed city in list order; nil when none is listed or without a data manager.
    ns::Ref<ns::Array> getAllUpdateInfo();
    /// Nil when the city is not listed or without a data manager.
    ns::Ref<ZAZOLUpdateElement> getUpdateInfo(int cityID);

  private:
    ZAZOfflineMap() = default;
    bool init();

    ns::Id m_delegate;
};
