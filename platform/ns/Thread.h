// A thread of the platform: the current one, the main one (the thread that first touched the
// platform, or the one that called setMainThreadToCurrent), threads started with a function.
// Each thread gets its run loop on first use (runLoop()). Sleeping is real time, never the clock.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ns/Object.h"

namespace ns {

class RunLoop;

class Thread final : public Object {
  public:
    /// A thread not yet started; start() runs `body` on it.
    static Ref<Thread> thread(std::function<void()> body);
    /// Starts a new thread running `body` and lets it go (detachNewThreadSelector).
    static Ref<Thread> detachNewThread(std::function<void()> body, std::string name = {});

    static Ref<Thread> current();
    static Ref<Thread> mainThread();
    static bool isMainThread();
    /// Makes the calling thread the main thread (test binaries and the program's main do this first).
    static void setMainThreadToCurrent();

    /// Real-time sleeps of the calling thread.
    static void sleepForTimeInterval(double seconds);

    /// Raises NSInvalidArgumentException when started twice or when this is not a started-by-us thread.
    void start();
    /// Asks the body to stop; the body reads isCancelled() when it cares.
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return state_.load() == State::Executing || state_.load() == State::Foreign; }
    bool isFinished() const { return state_.load() == State::Finished; }
    bool isMain() const;

    std::string name() const;
    /// Also names the system thread when called on it (first 15 bytes).
    void setName(std::string name);

    /// This thread's run loop, made on first use (from any thread).
    Ref<RunLoop> runLoop();

    std::string description() const override;

    Thread();  // use thread() / current()
    ~Thread() override;

  private:
    enum class State { NotStarted, Executing, Finished, Foreign };
    void run();

    std::function<void()> body_;
    std::atomic<State> state_{State::NotStarted};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    std::string name_;
    Ref<RunLoop> runLoop_;
    std::thread::id id_{};
};

}  // namespace ns
