// Counts the threads that code under test leaves running. The first thread a process starts may
// bring a helper of the runtime with it (a sanitizer's background thread), so the census starts and
// joins one thread before taking its first count: the difference is then the code's alone.
#pragma once

#include <dirent.h>

#include <thread>

namespace td::test {

class ThreadCensus {
  public:
    ThreadCensus() {
        std::thread([] {}).join();
        before_ = liveThreads();
    }

    /// Threads alive now that were not when the census began.
    int added() const { return liveThreads() - before_; }

    static int liveThreads() {
        int n = 0;
        if (DIR* d = opendir("/proc/self/task")) {
            while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
            closedir(d);
        }
        return n;
    }

  private:
    int before_ = 0;
};

}  // namespace td::test
