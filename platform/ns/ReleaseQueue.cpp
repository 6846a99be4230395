#include "platform/ns/ReleaseQueue.h"

namespace ns {

namespace {
// The objects the outermost queue of this thread still has to destroy.
thread_local std::vector<Id>* tReleasing = nullptr;
// How many objects this thread is destroying inside one another through add. Up to the limit an
// object is destroyed at once (a few frames each, a few KB in all); deeper ones wait in the queue.
// Shallow documents, nearly all of them, so never grow the queue.
thread_local unsigned tNested = 0;
constexpr unsigned kNestedLimit = 16;
}  // namespace

ReleaseQueue::ReleaseQueue() : outer_(tReleasing == nullptr) {
    if (outer_) tReleasing = &own_;
}

void ReleaseQueue::add(Id& o) {
    if (!o) return;
    // A shared object outlives this reference; dropping it here destroys nothing.
    if (o.use_count() > 1) return o.reset();
    if (tNested < kNestedLimit) {
        ++tNested;
        o.reset();
        --tNested;
        return;
    }
    try {
        tReleasing->push_back(std::move(o));
    } catch (...) {
        o.reset();  // out of memory: release it at once rather than lose it
    }
}

ReleaseQueue::~ReleaseQueue() {
    if (!outer_) return;
    // Destroying one may add its contents to own_; they are taken in the next rounds.
    while (!own_.empty()) {
        Id last = std::move(own_.back());
        own_.pop_back();
    }
    tReleasing = nullptr;
}

}  // namespace ns
