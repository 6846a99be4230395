// Class-wide state of the request engine and small helpers, shared by its source files. Internal;
// reached from any thread, each part under the lock named beside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/ZRConnectionRecord.h"
#include "net/ZRHTTPRequestProtocols.h"
#include "net/ZRRequestHelpers.h"
#include "platform/ns/Activity.h"
#include "platform/ns/HTTPCookie.h"
#include "platform/ns/OperationQueue.h"
#include "platform/ns/Thread.h"

class ZRHTTPRequest;

namespace zrshared {

struct ClassState {
    std::recursive_mutex poolLock;      // the pool, its records, the stream count, the indicator switch
    std::recursive_mutex progressLock;  // progress updates and end-of-download file work
    std::vector<std::shared_ptr<ZRConnectionRecord>> pool;
    int nextConnectionID = 0;
    unsigned nextRequestID = 0;
    int scheduledStreams = 0;
    ns::Activity::Token streamsWork;  // while scheduledStreams > 0: a run waits for the answers
    std::mutex startedLock;           // the started map only; nothing else is taken while it is held
    std::map<const ZRHTTPRequest*, ns::Activity::Token> started;  // started, not yet finished
    bool shouldUpdateIndicator = true;
    double lastStreamLeftAt = 0;  // ns::Clock
    bool indicatorHidePending = false;

    std::mutex classLock;  // default user agent, default cache, the network thread
    double defaultTimeOut = 10.0;
    std::optional<std::string> defaultUserAgent;
    std::shared_ptr<ZRCacheDelegate> defaultCache;
    ns::Ref<ns::Thread> networkThread;
    ns::Ref<ns::OperationQueue> queue;

    std::recursive_mutex sessionCookiesLock;
    std::optional<std::vector<ns::Ref<ns::HTTPCookie>>> sessionCookies;
};

/// Made on first use and never freed: the network thread may outlive static destruction.
ClassState& state();

}  // namespace zrshared
