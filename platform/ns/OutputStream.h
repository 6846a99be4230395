// A stream of bytes to write: to memory (the bytes are the "NSStreamDataWrittenToMemoryStreamKey"
// property) or to a file (replacing it or appending). Owned by one thread; see Stream for events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Stream.h"

namespace ns {

class OutputStream : public Stream {
  public:
    static Ref<OutputStream> outputStreamToMemory();
    static Ref<OutputStream> outputStreamToFileAtPath(const std::string& path, bool append);

    /// The count written, or -1 on an error or when not open.
    virtual long write(const uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasSpaceAvailable() const;
};

}  // namespace ns
