/*
 * Runs each submitted task on a detached thread, reusing idle ones. submit() and the work() loops
 * share the queue and the idle count under one mutex, which is released while a task runs.
 */
#include "platform/ns/WorkerPool.h"

#include <pthread.h>

#include <chrono>
#include <thread>

#include "platform/ns/Guarded.h"

namespace ns::detail {

WorkerPool& WorkerPool::shared() {
    // Never destroyed: idle workers may still wait on it at exit.
    static auto* pool = new WorkerPool;
    return *pool;
}

void WorkerPool::submit(std::function<void()> task) {
    bool spawn;
    {
        std::lock_guard<std::mutex> g(m_);
        tasks_.push_back(std::move(task));
        // A notified worker counts as idle until it wakes: with one idle, a first task notifies
        // it, and a second queued before it wakes (2 > 1) starts a thread.
        spawn = static_cast<int>(tasks_.size()) > idle_;
    }
    if (spawn) {
        std::thread([this] { work(); }).detach();
    } else {
        cv_.notify_one();
    }
}

void WorkerPool::work() {
    pthread_setname_np(pthread_self(), "ns.worker");
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (tasks_.empty()) {
            ++idle_;
            bool got = cv_.wait_for(lk, std::chrono::seconds(5), [&] { return !tasks_.empty(); });
            --idle_;
            if (!got) return;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lk.unlock();
        invokeGuarded(task, "a queued task");
        task = nullptr;  // captures go away before the worker looks for more
        lk.lock();
    }
}

}  // namespace ns::detail
