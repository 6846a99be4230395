// A connection the request engine may reuse, as kept in the class-wide pool. Plain values, read and
// written under the pool's lock.
#pragma once

#include <optional>
#include <string>

#include "platform/cfnet/ReadStream.h"

/// A connection the engine may reuse, kept in the class-wide pool.
struct ZRConnectionRecord {
    int id = 0;
    std::string host;
    int port = 0;  // 0 when the URL names none
    std::string scheme;
    std::optional<unsigned> request;    // the request using it now
    ns::Ref<cfnet::ReadStream> stream;  // the stream last opened on it
    std::optional<double> expires;      // wall-clock seconds since 1970
};
