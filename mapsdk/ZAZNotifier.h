// Turns engine results into calls of the SDK's delegates. For now a stand-in with what the engine start and
// the message bridge call: the general delegate (not retained) and the message entry, whose calls a test
// may watch. Main thread, except message 5, which the timer thread sends and which is ignored.
#pragma once

#include <functional>

#include "platform/ns/Object.h"

class ZAZNotifier {
  public:
    /// Prepares the delegate table (the engine start).
    static void initDelegate();
    static void setGeneralDelegate(const ns::Id& delegate);
    /// The general delegate, or nil when none was set or it is gone.
    static ns::Id generalDelegate();
    /// The message entry: (notifier message, error or value, result type or value).
    static void msgProc(int msg, int wParam, int lParam);

    /// Tests: sees every msgProc call (any thread); empty to stop.
    static void setObserverForTesting(std::function<void(int, int, int)> observer);
};
