// Releasing nested collections without recursion.
#pragma once

#include <vector>

#include "platform/ns/Object.h"

namespace ns {

/// How containers release what they hold without recursing through nested containers, so that a
/// deeply nested document is released in constant native stack, even on a small worker stack. The
/// outermost queue alive on a thread collects the objects whose last reference it is given and
/// destroys them one at a time when it ends; a queue made while that one drains (by a nested
/// container's destructor) only adds to it.
class ReleaseQueue {
public:
    ReleaseQueue();
    ~ReleaseQueue();
    ReleaseQueue(const ReleaseQueue&) = delete;
    ReleaseQueue& operator=(const ReleaseQueue&) = delete;

    /// Takes o (leaving it nil) and releases it with the queue.
    void add(Id& o);
    void addAll(std::vector<Id>& objects) {
        for (Id& o : objects) add(o);
    }

private:
    std::vector<Id> own_;
    bool outer_;
};

}  // namespace ns
