// The object through which the app switches the map on and off. The first manager builds the engine (once
// per process) and the message dispatcher; start installs the engine's callbacks and wakes the map and
// location parts; stop silences the engine's timers. Managers share the one engine: only the last one
// released stops it and tears it down. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Object.h"

class ZAZMapManager : public ns::Object {
  public:
    /// A manager after init (the engine built when none exists).
    static ns::Ref<ZAZMapManager> create();
    ~ZAZMapManager() override;

    /// NO for a nil key, without an engine or a map app, or when the map app's start fails; on YES the
    /// delegate becomes the notifier's general delegate.
    bool start(const std::optional<std::string>& key, const ns::Id& generalDelegate);
    /// The map app's Stop; NO without an engine.
    bool stop();

    /// Managers alive now (tests).
    static int liveCount();

  private:
    void init();
    void additionalThread() {}
    bool m_bCounted = false;
};
