// The multi-transfer driver of one thread: one curl multi handle whose sockets are watched by
// descriptor sources and whose time-outs are a timer, both on the thread's run loop, in every mode a
// stream of the thread was scheduled in. Connections are cached per driver (never shared across
// threads); name lookups are shared by the whole process. Used only on its own thread.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Timer.h"

namespace cfnet {

class ReadStream;

class MultiDriver : public std::enable_shared_from_this<MultiDriver> {
  public:
    static std::shared_ptr<MultiDriver> forCurrentThread();

    MultiDriver();
    ~MultiDriver();

    /// Watches the sockets and the timer in this mode too.
    void addMode(const std::string& mode);
    /// Adds the stream's transfer. The 0 ms time-out curl asks for on adding one is left for
    /// driveIfDue(), which the caller calls once the stream is ready to be driven.
    bool add(ReadStream* stream);
    /// Drives curl at once when a 0 ms time-out is due: a new transfer starts without a timer and a
    /// turn of the loop.
    void driveIfDue();
    void remove(ReadStream* stream);
    /// A new stream id starts on a fresh connection; an id seen before may reuse one. Only the most recent
    /// ids are remembered: an older one comes back only on a connection long closed, and is taken as new
    /// (a fresh connection, no harm), so that a long session does not grow by every connection it made.
    static constexpr std::size_t kStreamIDsKept = 256;
    bool knowsStreamID(int id) const { return streamIDs_.count(id) > 0; }
    void rememberStreamID(int id);
    /// curl may want to act after a pause changed (it sets its timer then).
    void* share() const;
    /// An easy handle to configure: one handed back earlier on this thread, or a new one. `configured`
    /// tells whether it still holds the options of a plain stream (else its options are reset).
    void* takeEasy(bool* configured);
    /// Takes back a handle that is out of the multi handle: kept for the next stream when `reusable`
    /// and on this driver's thread, else freed. One `keepConfigured` keeps its options (a plain stream's).
    void giveBackEasy(void* easy, bool reusable, bool keepConfigured = false);

  private:
    static int onSocket(void* easy, int fd, int what, void* self, void* socketp);
    static int onTimer(void* multi, long ms, void* self);
    void socketAction(int fd, int events);
    void drainDone();
    void armTimer(long ms);

    void* multi_ = nullptr;  // CURLM*
    std::weak_ptr<ns::RunLoop> loop_;
    std::set<std::string> modes_;
    std::map<int, ns::Ref<ns::FileDescriptorSource>> sockets_;
    std::map<int, ns::Ref<ns::FileDescriptorSource>>
        idleSockets_;  // off the loop, kept for their descriptor's next use
    ns::Ref<ns::Timer> timer_;
    std::set<int> streamIDs_;
    std::deque<int> streamIDOrder_;  // streamIDs_, oldest first
    bool acting_ = false;
    bool adding_ = false;
    std::thread::id thread_;
    struct Spare {
        void* easy;  // CURL*
        bool configured;
    };
    std::vector<Spare> spareEasy_;
    bool timeoutDue_ = false;  // curl asked for a time-out of 0 ms while it was being driven or adding
};

}  // namespace cfnet
