/*
 * Hands a Job on the caller's stack to a new thread and joins it, or runs the same Job in place
 * when thread creation fails.
 */
#include "platform/ui/web/LargeStack.h"

#include <pthread.h>

#include <exception>

namespace ui {

namespace {

struct Job {
    const std::function<void()>* work;
    std::exception_ptr error;
};

void* runJob(void* arg) {
    auto* job = static_cast<Job*>(arg);
    try {
        (*job->work)();
    } catch (...) {
        // An exception that left the thread function would end the process, so it is kept for the
        // caller to rethrow after the join.
        job->error = std::current_exception();
    }
    return nullptr;
}

}  // namespace

void runOnLargeStack(const std::function<void()>& work, std::size_t stackSize) {
    Job job{&work, nullptr};
    pthread_attr_t attr;
    bool made = false;
    pthread_t thread;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstacksize(&attr, stackSize) == 0 && pthread_create(&thread, &attr, runJob, &job) == 0) {
            made = true;
        }
        pthread_attr_destroy(&attr);
    }
    if (made) {
        pthread_join(thread, nullptr);
    } else {
        runJob(&job);
    }
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace ui
