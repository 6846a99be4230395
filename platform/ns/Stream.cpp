/*
 * Queues stream events and hands them to the delegate from a run loop. notify appends to pending_
 * and signals source_, whose callback runs deliver on the loop's thread. One source, made at the
 * first scheduling, serves every loop and mode. eventsMutex_ guards the queue and the schedule
 * list, and is released before the delegate is called.
 */
#include "platform/ns/Stream.h"

#include <algorithm>

#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"

namespace ns {

Stream::~Stream() {
    // A loop may still hold the source, so it is taken off explicitly.
    if (source_) source_->invalidate();
}

void Stream::close() {
    if (status_ == StreamStatus::NotOpen || status_ == StreamStatus::Closed) {
        status_ = StreamStatus::Closed;
        return;
    }
    status_ = StreamStatus::Closed;
    std::lock_guard<std::mutex> lock(eventsMutex_);
    pending_.clear();  // no event reaches the delegate after close
}

Id Stream::propertyForKey(const std::string& key) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? nullptr : it->second;
}

bool Stream::setProperty(const Id& value, const std::string& key) {
    // A null value removes the key.
    if (value)
        properties_[key] = value;
    else
        properties_.erase(key);
    return true;
}

void Stream::scheduleInRunLoop(const Ref<RunLoop>& loop, const std::string& mode) {
    if (!loop) return;
    bool signal = false;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        if (!source_) {
            // The callback holds the stream weakly; a strong reference would form a cycle, since
            // the stream owns the source. shared_from_this needs a stream already owned by a
            // shared pointer, so scheduling cannot happen in a constructor.
            Weak<Stream> weak = std::static_pointer_cast<Stream>(shared_from_this());
            source_ = std::make_shared<RunLoopSource>([weak] {
                if (auto self = weak.lock()) self->deliver();
            });
        }
        schedules_.emplace_back(loop, mode);
        // Events raised while unscheduled are still queued and need a signal now, given after the
        // source is on the loop.
        signal = !pending_.empty();
    }
    loop->addSource(source_, mode);
    if (signal) source_->signal();
}

void Stream::removeFromRunLoop(const Ref<RunLoop>& loop, const std::string& mode) {
    if (!loop) return;
    Ref<RunLoopSource> source;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        // Drops every equal entry, so one removal undoes repeated scheduling of the same loop and
        // mode.
        std::erase_if(schedules_, [&](const auto& s) { return s.first.lock() == loop && s.second == mode; });
        source = source_;
    }
    if (source) loop->removeSource(source, mode);
}

void Stream::fail(const Ref<Error>& error) {
    // Error and status are set before the event is raised, so the delegate finds both in place.
    error_ = error;
    status_ = StreamStatus::Error;
    notify(kStreamEventErrorOccurred);
}

void Stream::notify(StreamEvent event) {
    Ref<RunLoopSource> source;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        // The same event twice in a row says nothing new.
        if (!pending_.empty() && pending_.back() == event) return;
        pending_.push_back(event);
        if (schedules_.empty()) return;
        source = source_;
    }
    if (source) source->signal();
}

// Delivers the events raised before this turn; events the delegate raises meanwhile wait for the
// next turn, so that one stream never holds its loop.
void Stream::deliver() {
    Ref<Stream> keepAlive = std::static_pointer_cast<Stream>(shared_from_this());
    std::vector<StreamEvent> events;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        // The queue is left untouched for a later scheduling.
        if (schedules_.empty()) return;
        // Taking the queue out lets the delegate call notify or close, which lock the same mutex.
        events.swap(pending_);
    }
    for (StreamEvent event : events) {
        // Checked before each event, because the delegate may close the stream while handling the
        // previous one.
        if (status_ == StreamStatus::Closed) return;
        if (auto d = delegate_.lock()) d->streamHandleEvent(*this, event);
    }
    Ref<RunLoopSource> again;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        if (!pending_.empty() && !schedules_.empty()) again = source_;
    }
    if (again) again->signal();
}

}  // namespace ns
