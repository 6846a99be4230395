// Counts the threads that code under test leaves running. The first thread a process starts may
// bring a helper of the runtime with it (a sanitizer's background thread), so the census starts and
// joins one thread before taking its first count: the difference is then the code's alone.
// Threads are told apart by their ids, and a thread that has been joined may stay listed for a
// moment after its join returns (the kernel wakes the joiner before it takes the thread off the
// list; longer on a loaded machine): `addedOnceSettled` waits that moment out.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace td::test {

class ThreadCensus {
  public:
    ThreadCensus() {
        std::thread([] {}).join();
        before_ = liveThreads();
    }

    /// Threads alive now that were not when the census began.
    int added() const {
        int n = 0;
        for (long id : liveThreads()) n += before_.count(id) == 0;
        return n;
    }

    /// Threads added, once none is left or `seconds` have passed: a thread that was joined, or told
    /// to end, is counted only if it is still there then.
    int addedOnceSettled(double seconds = 10) const {
        auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (added() > 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        return added();
    }

    static std::set<long> liveThreads() {
        std::set<long> ids;
        if (DIR* d = opendir("/proc/self/task")) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') ids.insert(std::strtol(e->d_name, nullptr, 10));
            closedir(d);
        }
        return ids;
    }

  private:
    std::set<long> before_;
};

}  // namespace td::test
