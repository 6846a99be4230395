// The process's pool of worker threads for operation queues and dispatch queues: a task runs on an
// idle worker or on a new one (no task ever waits for another to finish); workers idle for a few
// seconds go away. Tasks must not throw (a throw is logged and swallowed).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace ns::detail {

class WorkerPool {
  public:
    static WorkerPool& shared();
    void submit(std::function<void()> task);

  private:
    void work();

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    int idle_ = 0;
};

}  // namespace ns::detail
