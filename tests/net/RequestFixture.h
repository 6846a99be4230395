// A fake server, a recording delegate and a main-loop spinner for the request engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "fakes/kit/FakeServer.h"
#include "fakes/kit/RawServer.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Clock.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

struct Recorder : ZRHTTPRequestDelegate {
    int started = 0, headers = 0, redirected = 0, finished = 0, failed = 0;
    std::vector<bool> onMainThread;
    void note() { onMainThread.push_back(ns::Thread::isMainThread()); }
    void requestStarted(const ns::Ref<ZRHTTPRequest>&) override { ++started, note(); }
    void requestDidReceiveResponseHeaders(const ns::Ref<ZRHTTPRequest>&, const ns::Ref<ns::Dictionary>&) override {
        ++headers, note();
    }
    void requestRedirected(const ns::Ref<ZRHTTPRequest>&) override { ++redirected, note(); }
    void requestFinished(const ns::Ref<ZRHTTPRequest>&) override { ++finished, note(); }
    void requestFailed(const ns::Ref<ZRHTTPRequest>&) override { ++failed, note(); }
    int endings() const { return finished + failed; }
};

inline bool spinUntil(const std::function<bool()>& condition, double seconds = 10.0) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

/// Spins for a while with nothing expected (to see that no second callback comes).
inline void spinFor(double seconds) {
    ns::RunLoop::main()->runUntil([] { return false; }, seconds);
}

inline ns::Ref<ns::URL> url(const std::string& text) { return ns::URL::withString(text); }

inline long errorCode(const ns::Ref<ZRHTTPRequest>& r) { return r->error() ? r->error()->code() : 0; }

class RequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Several tests may share a process when run by hand.
        ns::HTTPCookieStorage::resetForTesting();
        ZRHTTPRequest::setSessionCookies(std::nullopt);
        server.fallback([](const fakes::RecordedRequest&) { return fakes::Response::text("", 404); });
    }

    /// Starts asynchronously with a fresh recorder and waits for its ending.
    ns::Ref<ZRHTTPRequest> run(const ns::Ref<ZRHTTPRequest>& r, const std::shared_ptr<Recorder>& rec,
                               double wait = 10.0) {
        r->setDelegate(rec);
        r->startAsynchronous();
        EXPECT_TRUE(spinUntil([&] { return rec->endings() > 0; }, wait));
        return r;
    }

    fakes::FakeServer server;
};
