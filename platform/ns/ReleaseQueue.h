// Releasing nested collections without recursion.
#pragma once

#include <vector>

#include "platform/ns/Object.h"

namespace ns {

/// How containers release what they hold without recursing through nested containers, so that a
/// deeply nested document is released in bounded native stack, even on a small worker stack. An
/// object whose last reference a queue is given is destroyed at once while fewer than a few such
/// destructions run inside one another on the thread; deeper ones are collected by the outermost
/// queue alive on the thread, which destroys them one at a time when it ends (a queue made while
/// that one drains, by a nested container's destructor, only adds to it).
class ReleaseQueue {
  public:
    ReleaseQueue();
    ~ReleaseQueue();
    ReleaseQueue(const ReleaseQueue&) = delete;
    ReleaseQueue& operator=(const ReleaseQueue&) = delete;

    /// Takes o (leaving it nil) and releases it with the queue.
    void add(Id& o);
    /// Takes every object of a vector (of any allocator).
    template <class Vector>
    void addAll(Vector& objects) {
        for (Id& o : objects) add(o);
    }

  private:
    std::vector<Id> own_;
    bool outer_;
};

}  // namespace ns
