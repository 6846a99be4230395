// The transfers of URL loading, bounded per origin (scheme, host, port): at most a fixed number run at
// once to an origin, and loads beyond it wait in the order they asked, each until its turn, its own
// give-up condition or its deadline. Each slot comes with a curl handle kept for that origin, so that
// the kept-alive connection of one load serves the next. Thread-safe; a thread holds one lease at a
// time and holds it only while transferring, never while waiting on a run loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef void CURL;

namespace ns::detail {

class URLConnectionPool {
  public:
    /// A slot of an origin and its handle; destroying it hands both on.
    class Lease {
      public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        explicit operator bool() const { return handle_ != nullptr; }
        /// Reset to curl's defaults; its live connections are kept.
        CURL* handle() const { return handle_; }

      private:
        friend class URLConnectionPool;
        URLConnectionPool* pool_ = nullptr;
        std::string origin_;
        CURL* handle_ = nullptr;
    };

    static URLConnectionPool& shared();
    explicit URLConnectionPool(int maxPerOrigin) : max_(maxPerOrigin) {}
    /// Closes the kept handles; no lease may outlive the pool.
    ~URLConnectionPool();
    URLConnectionPool(const URLConnectionPool&) = delete;
    URLConnectionPool& operator=(const URLConnectionPool&) = delete;

    /// Waits for the origin's next free slot. Gives up (an empty lease) once `abandon` answers true, looked
    /// at whenever wake() is called and at least every tenth of a second, or once the real clock passes
    /// `deadline`.
    Lease acquire(const std::string& origin, const std::function<bool()>& abandon, double deadline);
    /// Makes every waiter look at its give-up condition now.
    void wake();

  private:
    struct Waiter {
        std::condition_variable cv;
        bool granted = false;
    };
    struct Origin {
        int active = 0;
        std::deque<Waiter*> waiting;
        std::vector<CURL*> idle;
    };

    void release(const std::string& origin, CURL* handle);
    /// Gives a slot being freed to the oldest waiter, or frees it. Called with the lock held.
    void handOn(Origin& o);
    CURL* takeHandle(Origin& o);

    const int max_;
    std::mutex m_;
    std::map<std::string, Origin> origins_;
};

}  // namespace ns::detail
