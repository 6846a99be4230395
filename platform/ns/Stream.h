// Byte streams: the common part of input and output streams. A stream belongs to one thread. Its
// delegate (held weakly) receives events only while the stream is scheduled on a run loop: each
// event is delivered on that loop's thread, in a mode it was scheduled for, in the order the
// stream raised them. Subclasses (a stream that wraps another) raise events with notify().
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ns/Error.h"
#include "platform/ns/Object.h"

namespace ns {

class RunLoop;
class RunLoopSource;
class Stream;

enum class StreamStatus {
    NotOpen = 0,
    Opening = 1,
    Open = 2,
    Reading = 3,
    Writing = 4,
    AtEnd = 5,
    Closed = 6,
    Error = 7
};

enum StreamEvent : unsigned {
    kStreamEventNone = 0,
    kStreamEventOpenCompleted = 1 << 0,
    kStreamEventHasBytesAvailable = 1 << 1,
    kStreamEventHasSpaceAvailable = 1 << 2,
    kStreamEventErrorOccurred = 1 << 3,
    kStreamEventEndEncountered = 1 << 4,
};

// Property keys.
inline constexpr const char* kStreamFileCurrentOffsetKey = "NSStreamFileCurrentOffsetKey";
inline constexpr const char* kStreamDataWrittenToMemoryStreamKey = "NSStreamDataWrittenToMemoryStreamKey";

class StreamDelegate {
  public:
    virtual ~StreamDelegate() = default;
    virtual void streamHandleEvent(Stream& stream, StreamEvent event) = 0;
};

class Stream : public Object {
  public:
    ~Stream() override;

    virtual void open() = 0;
    virtual void close();
    StreamStatus streamStatus() const { return status_; }
    /// Set when the status is Error.
    Ref<Error> streamError() const { return error_; }

    void setDelegate(const Ref<StreamDelegate>& delegate) { delegate_ = delegate; }
    Ref<StreamDelegate> delegate() const { return delegate_.lock(); }

    /// Properties by key; subclasses answer their own keys and pass the rest on.
    virtual Id propertyForKey(const std::string& key) const;
    /// False when the key cannot be set to this value.
    virtual bool setProperty(const Id& value, const std::string& key);

    /// Delivers events on the loop in the mode (several modes: call once for each).
    void scheduleInRunLoop(const Ref<RunLoop>& loop, const std::string& mode);
    void removeFromRunLoop(const Ref<RunLoop>& loop, const std::string& mode);

  protected:
    void setStatus(StreamStatus status) { status_ = status; }
    /// Puts the stream in the Error status with the error, raising ErrorOccurred.
    void fail(const Ref<Error>& error);
    /// Queues an event for the delegate (delivered only while scheduled).
    void notify(StreamEvent event);

  private:
    void deliver();

    StreamStatus status_ = StreamStatus::NotOpen;
    Ref<Error> error_;
    Weak<StreamDelegate> delegate_;
    std::map<std::string, Id> properties_;

    std::mutex eventsMutex_;
    std::vector<StreamEvent> pending_;
    Ref<RunLoopSource> source_;
    std::vector<std::pair<Weak<RunLoop>, std::string>> schedules_;
};

}  // namespace ns
