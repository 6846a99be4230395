// Drains the engine's message rings on the main thread: every "NotificationEngineMessage" (raised on the
// posting engine thread) becomes one perform of dispatchMessage on the main run loop, in the common modes
// so that it flows while a finger drags the map; never waiting, never coalesced. It also runs the
// 1-second timer that shows the network activity indicator while a map HTTP client is busy. One instance
// per process, made by the map manager's init.
#pragma once

#include "platform/ns/Object.h"
#include "platform/ns/Timer.h"

class EngineMsgDispatcher : public ns::Object {
  public:
    /// The instance, made (and set up) on the first call. Main thread.
    static ns::Ref<EngineMsgDispatcher> getInstance();
    /// The instance, or nil; never makes one. Any thread.
    static ns::Ref<EngineMsgDispatcher> existingInstance();
    /// Lets the instance go: it stops observing and its timer stops.
    static void releaseInstance();
    ~EngineMsgDispatcher() override;

    void registerNotification();
    void unRegisterNotification();
    void createNetStatusMonitorTimer();
    void onNetStatusMonitorTimer();
    /// On the posting thread: one perform of dispatchMessage on the main thread, not waiting.
    void onNotificationEngineMessage();
    /// One message from the global manager's message service, UI ring first; nothing without one.
    void dispatchMessage();
    /// One step of the animated move.
    void moveSmooth();
    /// moveSmooth 0.01 s of ns::Clock from now, on this thread's run loop.
    void scheduleMoveSmooth();

  private:
    void init();

    ns::Id m_observer;
    ns::Ref<ns::Timer> m_timer;
};
