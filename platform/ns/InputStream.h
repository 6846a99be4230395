// A stream of bytes to read: from data in memory or from a file (request bodies streamed from
// disk). Subclasses may wrap another stream by overriding open, read, hasBytesAvailable and close,
// raising events with notify(). Owned by one thread; see Stream for events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Stream.h"

namespace ns {

class InputStream : public Stream {
  public:
    static Ref<InputStream> inputStreamWithData(const Ref<Data>& data);
    /// A stream over the file; a file that cannot be opened puts the stream in the Error status at open().
    static Ref<InputStream> inputStreamWithFileAtPath(const std::string& path);

    /// Up to maxLength bytes: the count read, 0 at the end, -1 on an error or when not open.
    virtual long read(uint8_t* buffer, std::size_t maxLength) = 0;
    virtual bool hasBytesAvailable() const = 0;

  protected:
    /// After a read: the end reached (AtEnd, EndEncountered) or more to come (HasBytesAvailable).
    void didRead(bool atEnd);
};

}  // namespace ns
