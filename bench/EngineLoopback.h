// The engine on loopback for the map benchmarks: the global manager with its message service, client
// registry and socket manager, and a count of the engine's notifications, so that the main thread sleeps
// until a message comes instead of spinning. The main thread dispatches.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/CVMap.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/net/CVSocketMan.h"

namespace {

struct EngineLoopback {
    zazengine::CVMainGlobalMan man;
    zazengine::CVMsgMan msgMan;
    zazengine::CVMapWordToPtr registry{10};
    zazengine::CVSocketMan sockets;

    static inline std::mutex s_mutex;
    static inline std::condition_variable s_cv;
    static inline int s_posted = 0;

    /// The caller's hooks (a documents folder, say) with the notification count added.
    void start(zazengine::PlatformHooks hooks, zazengine::VMsgHandler onData, zazengine::VMsgHandler onUi) {
        man.Init(nullptr);
        man.m_pCMMap->Load();
        man.m_pMsgMan = &msgMan;
        man.m_pHttpClients = &registry;
        man.m_pSocketMan = &sockets;
        zazengine::VSetGlobalMan(&man);
        hooks.postNotification = [](const std::string&, const ns::Ref<ns::Dictionary>&) {
            std::lock_guard<std::mutex> lock(s_mutex);
            ++s_posted;
            s_cv.notify_all();
        };
        zazengine::VSetPlatformHooks(std::move(hooks));
        msgMan.InstallHandlersForTesting(onData, onUi);
        sockets.SetMaxSocketNum(30);
        sockets.StartThread();
    }
    void stop() {
        sockets.UnInit();
        zazengine::VSetPlatformHooks({});
        zazengine::VSetGlobalMan(nullptr);
    }

    /// Dispatches until `done` holds or the time passes; true when it holds.
    template <class Done>
    bool dispatchUntil(Done done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int seen;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            seen = s_posted;
        }
        for (;;) {
            // Notifications counted before this dispatch are handled by it; later ones end the wait below.
            while (msgMan.DispatchMessage()) {
            }
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::unique_lock<std::mutex> lock(s_mutex);
            s_cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return s_posted != seen; });
            seen = s_posted;
        }
    }
};

}  // namespace
