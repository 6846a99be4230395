// The engine's two message callbacks, installed by the map app's start: the UI callback (UI-ring messages
// and sends, on the main thread) and the data callback (data-ring messages on the main thread, timer
// ticks on the engine's timer thread). Routing is logic over a table of targets: production binds them to
// the map app's objects, found at each call, so that an absent object (no map view yet) drops its
// messages; tests install recorders. Unknown message, client and timer ids are ignored.
#pragma once

#include <cstdint>
#include <functional>

/// One destination of engine messages: (message id, wParam, lParam).
using EngineTarget = std::function<int(uint32_t msg, uint32_t wParam, int32_t lParam)>;

struct EngineTargets {
    EngineTarget mapControl;     // data side: tile clients, timer 1005, 8008, 8013, 8010 (POI), 1100 (update)
    EngineTarget mapView;        // UI side: 9 paint and show, 8008 fling, 8015 smooth step, 8016 path step
    EngineTarget location;       // timer 1000, location clients, 1100
    EngineTarget search;         // search clients
    EngineTarget searchManager;  // 1100: repeat the last request
    EngineTarget offlineClient;  // timer 1004, offline metadata client
    std::function<void(int, int, int)> notifier;
    std::function<void()> scheduleMoveSmooth;  // 8015: the next step 0.01 s later
};

/// The targets bound to the map app's objects.
EngineTargets ProductionEngineTargets();
/// Replaces the targets (tests); ResetEngineTargets puts the production ones back. Any thread.
void SetEngineTargets(EngineTargets targets);
void ResetEngineTargets();

int OnEngineUIMessage(void* context, uint32_t msg, uint32_t wParam, int32_t lParam);
int OnEngineDataMessage(void* context, uint32_t msg, uint32_t wParam, int32_t lParam);
/// Takes the search answers still queued for the notifier out of the engine's UI ring (the bridge's own
/// network-state messages stay): they belong to searches a newer one has replaced. How many went. Main thread.
int DropQueuedSearchResults();
/// Message 2000: the notifier hears (message by result type, error with 11-14 as 100, result type).
void MapEngineError(int32_t resultType, int32_t error);

inline constexpr const char* kNotificationEngineAnimationBegin = "NotificationEngineAnimationBegin";
inline constexpr const char* kNotificationEngineAnimationEnd = "NotificationEngineAnimationEnd";
