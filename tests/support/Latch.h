// A one-way latch for tests that hold a worker at a point until the main thread has done its part:
// released once, waited for with a bound so that a fault ends the test instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

struct Latch {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    bool wait(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, bound, [&] { return open; });
    }
};

}  // namespace testsupport
