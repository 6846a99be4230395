// Class-wide state of the request engine and small helpers, shared by its source files. Internal;
// reached from any thread, each part under the lock named beside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/ZRHTTPRequest.h"
#include "platform/ns/Activity.h"

namespace zrshared {

struct ClassState {
    std::recursive_mutex poolLock;      // the pool, its records, the stream count, the indicator switch
    std::recursive_mutex progressLock;  // progress updates and end-of-download file work
    std::vector<std::shared_ptr<ZRConnectionRecord>> pool;
    int nextConnectionID = 0;
    unsigned nextRequestID = 0;
    int scheduledStreams = 0;
    ns::Activity::Token streamsWork;
    std::mutex startedLock;  // the started map only; nothing else is taken while it is held
    std::map<const ZRHTTPRequest*, ns::Activity::Token>
        started;  // started, not yet finished  // while scheduledStreams > 0: a run waits for the answers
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

ns::Ref<ns::Error> sharedError(long code);
std::string lower(std::string s);
std::optional<std::string> stringForKey(const ns::Ref<ns::Dictionary>& d, const std::string& key);
/// Wall-clock seconds since 1970.
double wallNow();
/// A new path in the temporary directory.
std::string temporaryPath();
/// The size of the file at `path`; nil (and `error`) when it cannot be read.
std::optional<uint64_t> fileSize(const std::string& path, ns::Ref<ns::Error>* error);
/// A file-management error (code 8) with `text` and the underlying error.
ns::Ref<ns::Error> fileError(const std::string& text, const ns::Ref<ns::Error>& underlying);

}  // namespace zrshared
