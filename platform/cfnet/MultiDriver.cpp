#include "platform/cfnet/MultiDriver.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "platform/cfnet/ReadStream.h"
#include "platform/ns/Clock.h"

namespace cfnet {

namespace {

// Name lookups shared by every thread's driver (connections are not: this curl cannot share them
// across threads).
struct Share {
    CURLSH* handle = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

Share& share() {
    static Share* s = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* sh = new Share;  // lives for the process: threads may still run at exit
        sh->handle = curl_share_init();
        curl_share_setopt(sh->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(sh->handle, CURLSHOPT_USERDATA, sh);
        curl_share_setopt(
            sh->handle, CURLSHOPT_LOCKFUNC,
            +[](CURL*, curl_lock_data data, curl_lock_access, void* u) { static_cast<Share*>(u)->locks[data].lock(); });
        curl_share_setopt(
            sh->handle, CURLSHOPT_UNLOCKFUNC,
            +[](CURL*, curl_lock_data data, void* u) { static_cast<Share*>(u)->locks[data].unlock(); });
        return sh;
    }();
    return *s;
}

}  // namespace

std::shared_ptr<MultiDriver> MultiDriver::forCurrentThread() {
    thread_local std::shared_ptr<MultiDriver> driver;
    if (!driver) driver = std::make_shared<MultiDriver>();
    return driver;
}

MultiDriver::MultiDriver() {
    share();
    multi_ = curl_multi_init();
    thread_ = std::this_thread::get_id();
    loop_ = ns::RunLoop::current();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &MultiDriver::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &MultiDriver::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 32L);
}

MultiDriver::~MultiDriver() {
    for (auto& [fd, src] : sockets_) src->invalidate();
    for (auto& [fd, src] : idleSockets_) src->invalidate();
    if (timer_) timer_->invalidate();
    for (const auto& spare : spareEasy_) curl_easy_cleanup(static_cast<CURL*>(spare.easy));
    curl_multi_cleanup(multi_);
}

void* MultiDriver::share() const { return cfnet::share().handle; }

void* MultiDriver::takeEasy(bool* configured) {
    *configured = false;
    if (spareEasy_.empty() || std::this_thread::get_id() != thread_) return curl_easy_init();
    Spare spare = spareEasy_.back();
    spareEasy_.pop_back();
    *configured = spare.configured;
    return spare.easy;
}

void MultiDriver::giveBackEasy(void* easy, bool reusable, bool keepConfigured) {
    // A handle per request costs its set-up and its buffers each time; a few kept ones cover the
    // requests one thread has in flight.
    constexpr std::size_t kSpares = 8;
    auto* e = static_cast<CURL*>(easy);
    if (!reusable || std::this_thread::get_id() != thread_ || spareEasy_.size() >= kSpares) {
        curl_easy_cleanup(e);
        return;
    }
    if (keepConfigured) {
        // The next plain stream sets only its own options (a reset and the common ones cost more
        // than the rest of its set-up); nothing may point at the stream that goes.
        curl_easy_setopt(e, CURLOPT_PRIVATE, nullptr);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, nullptr);
    } else {
        curl_easy_reset(e);
    }
    spareEasy_.push_back({easy, keepConfigured});
}

void MultiDriver::addMode(const std::string& mode) {
    if (!modes_.insert(mode).second) return;
    auto loop = loop_.lock();
    if (!loop) return;
    for (auto& [fd, src] : sockets_) loop->addFileDescriptorSource(src, mode);
    if (timer_ && timer_->isValid()) loop->addTimer(timer_, mode);
}

bool MultiDriver::add(ReadStream* stream) {
    adding_ = true;
    CURLMcode added = curl_multi_add_handle(multi_, stream->easy_);
    adding_ = false;
    if (added != CURLM_OK) {
        if (timeoutDue_) armTimer(0);  // nothing will drive it at once: through the loop
        return false;
    }
    stream->inMulti_ = true;
    return true;
}

void MultiDriver::driveIfDue() {
    if (!timeoutDue_ || acting_) return;
    timeoutDue_ = false;
    socketAction(CURL_SOCKET_TIMEOUT, 0);
}

void MultiDriver::remove(ReadStream* stream) {
    if (!stream->inMulti_) return;
    stream->inMulti_ = false;
    curl_multi_remove_handle(multi_, stream->easy_);
}

int MultiDriver::onSocket(void*, int fd, int what, void* self, void*) {
    auto* d = static_cast<MultiDriver*>(self);
    auto loop = d->loop_.lock();
    if (what == CURL_POLL_REMOVE) {
        auto it = d->sockets_.find(fd);
        if (it != d->sockets_.end()) {
            // A kept connection is watched again with its next request: its source waits off the
            // loop for that, instead of a new one each time.
            auto src = std::move(it->second);
            d->sockets_.erase(it);
            constexpr std::size_t kIdleSources = 16;
            if (loop && src->isValid() && d->idleSockets_.size() < kIdleSources) {
                for (const auto& mode : d->modes_) loop->removeFileDescriptorSource(src, mode);
                d->idleSockets_[fd] = std::move(src);
            } else {
                src->invalidate();
            }
        }
        return 0;
    }
    int events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= ns::FileDescriptorSource::kRead;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= ns::FileDescriptorSource::kWrite;
    auto it = d->sockets_.find(fd);
    if (it != d->sockets_.end() && it->second->isValid()) {
        it->second->setEvents(events);
        return 0;
    }
    if (auto idle = d->idleSockets_.find(fd); idle != d->idleSockets_.end()) {
        auto src = std::move(idle->second);
        d->idleSockets_.erase(idle);
        src->setEvents(events);
        d->sockets_[fd] = src;
        if (loop) {
            for (const auto& mode : d->modes_) loop->addFileDescriptorSource(src, mode);
        }
        return 0;
    }
    std::weak_ptr<MultiDriver> weak = d->weak_from_this();
    auto src = std::make_shared<ns::FileDescriptorSource>(fd, events, [weak](ns::FileDescriptorSource& s, int ready) {
        auto driver = weak.lock();
        if (!driver) return;
        // Set aside for reuse while this poll's results are being handed out: curl no longer watches it.
        auto watched = driver->sockets_.find(s.fd());
        if (watched == driver->sockets_.end() || watched->second.get() != &s) return;
        int ev = 0;
        if (ready & ns::FileDescriptorSource::kRead) ev |= CURL_CSELECT_IN;
        if (ready & ns::FileDescriptorSource::kWrite) ev |= CURL_CSELECT_OUT;
        if (ready & ns::FileDescriptorSource::kError) ev |= CURL_CSELECT_ERR;
        driver->socketAction(s.fd(), ev);
    });
    d->sockets_[fd] = src;
    if (loop) {
        for (const auto& mode : d->modes_) loop->addFileDescriptorSource(src, mode);
    }
    return 0;
}

int MultiDriver::onTimer(void*, long ms, void* self) {
    static_cast<MultiDriver*>(self)->armTimer(ms);
    return 0;
}

void MultiDriver::armTimer(long ms) {
    if (ms == 0 && (acting_ || adding_)) {
        // Due at once while curl is being driven (or a transfer is added): driven again before
        // socketAction returns (or by driveIfDue), with no timer and no turn of the loop in between.
        timeoutDue_ = true;
        if (timer_) timer_->invalidate();
        timer_.reset();
        return;
    }
    timeoutDue_ = false;
    if (ms < 0) {
        if (timer_) timer_->invalidate();
        timer_.reset();
        return;
    }
    double when = ns::Clock::now() + static_cast<double>(ms) / 1000.0;
    if (timer_ && timer_->isValid()) {
        timer_->setFireDate(when);  // curl moves its deadline often: one timer, moved
        return;
    }
    auto loop = loop_.lock();
    if (!loop) return;
    std::weak_ptr<MultiDriver> weak = weak_from_this();
    timer_ = std::make_shared<ns::Timer>(when, 0.0, false, [weak](ns::Timer& fired) {
        auto d = weak.lock();
        if (!d) return;
        // A fired one-shot timer ends after this callback: a deadline curl sets meanwhile needs a new one.
        if (d->timer_.get() == &fired) d->timer_.reset();
        d->socketAction(CURL_SOCKET_TIMEOUT, 0);
    });
    for (const auto& mode : modes_) loop->addTimer(timer_, mode);
}

void MultiDriver::socketAction(int fd, int events) {
    if (acting_) return;  // curl is never entered twice
    auto keep = shared_from_this();
    acting_ = true;
    int running = 0;
    curl_multi_socket_action(multi_, fd, events, &running);
    // A few rounds at once; one that keeps asking goes through the loop, so that the thread's
    // other work (a cancel, another stream's events) is not held up behind it.
    for (int round = 0; timeoutDue_ && round < 4; ++round) {
        timeoutDue_ = false;
        curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    acting_ = false;
    if (timeoutDue_) armTimer(0);
    drainDone();
}

void MultiDriver::drainDone() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        ReadStream* stream = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&stream));
        CURLcode result = msg->data.result;
        if (!stream) continue;
        // Take the handle out now: a finished transfer hands its connection back to the cache.
        remove(stream);
        stream->transferDone(result);
    }
}

void MultiDriver::rememberStreamID(int id) {
    if (!streamIDs_.insert(id).second) return;
    streamIDOrder_.push_back(id);
    while (streamIDOrder_.size() > kStreamIDsKept) {
        streamIDs_.erase(streamIDOrder_.front());
        streamIDOrder_.pop_front();
    }
}

}  // namespace cfnet
