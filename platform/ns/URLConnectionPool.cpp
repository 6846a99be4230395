#include "platform/ns/URLConnectionPool.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ns/Clock.h"
#include "platform/ns/URLConnection.h"

namespace ns::detail {

URLConnectionPool& URLConnectionPool::shared() {
    // Never destroyed: loads on worker threads may still hold leases at exit.
    static auto* pool = new URLConnectionPool(URLConnection::kMaxConnectionsPerHost);
    return *pool;
}

URLConnectionPool::~URLConnectionPool() {
    for (auto& [name, o] : origins_)
        for (CURL* h : o.idle) curl_easy_cleanup(h);
}

URLConnectionPool::Lease::Lease(Lease&& other) noexcept { *this = std::move(other); }

URLConnectionPool::Lease& URLConnectionPool::Lease::operator=(Lease&& other) noexcept {
    if (this == &other) return *this;
    if (handle_) pool_->release(origin_, handle_);
    pool_ = other.pool_;
    origin_ = std::move(other.origin_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
    return *this;
}

URLConnectionPool::Lease::~Lease() {
    if (handle_) pool_->release(origin_, handle_);
}

CURL* URLConnectionPool::takeHandle(Origin& o) {
    if (o.idle.empty()) return curl_easy_init();
    CURL* h = o.idle.back();
    o.idle.pop_back();
    curl_easy_reset(h);
    return h;
}

URLConnectionPool::Lease URLConnectionPool::acquire(const std::string& origin, const std::function<bool()>& abandon,
                                                    double deadline) {
    Lease lease;
    if (abandon()) return lease;  // given up before it asked: nothing goes out
    std::unique_lock<std::mutex> lk(m_);
    Origin& o = origins_[origin];
    if (o.active < max_ && o.waiting.empty()) {
        ++o.active;
    } else {
        Waiter me;
        o.waiting.push_back(&me);
        for (;;) {
            if (me.granted) {
                // The turn may arrive after the load was given up but before this thread saw it: a
                // cancelled load must not go out, so the slot goes on to the next waiter.
                if (!abandon()) break;
                handOn(o);
                return lease;
            }
            double now = Clock::realNow();
            if (now >= deadline || abandon()) {
                o.waiting.erase(std::find(o.waiting.begin(), o.waiting.end(), &me));
                return lease;
            }
            double wait = std::min(0.1, deadline - now);
            me.cv.wait_for(lk, std::chrono::duration<double>(wait));
        }
    }
    CURL* h = takeHandle(o);
    if (!h) {  // out of memory: hand the slot on
        lk.unlock();
        release(origin, nullptr);
        return lease;
    }
    lease.pool_ = this;
    lease.origin_ = origin;
    lease.handle_ = h;
    return lease;
}

void URLConnectionPool::release(const std::string& origin, CURL* handle) {
    std::lock_guard<std::mutex> g(m_);
    Origin& o = origins_[origin];
    if (handle) o.idle.push_back(handle);
    handOn(o);
}

void URLConnectionPool::handOn(Origin& o) {
    if (o.waiting.empty()) {
        --o.active;
        return;
    }
    // The slot passes straight to the oldest waiter, so that none is overtaken.
    Waiter* next = o.waiting.front();
    o.waiting.pop_front();
    next->granted = true;
    next->cv.notify_one();
}

void URLConnectionPool::wake() {
    std::lock_guard<std::mutex> g(m_);
    for (auto& [name, o] : origins_)
        for (Waiter* w : o.waiting) w->cv.notify_one();
}

}  // namespace ns::detail
