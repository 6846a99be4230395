// The process-wide cache of host name to IPv4 address and port, filled by the resolver thread and read by
// the socket thread. Made on first use; released once the socket manager has stopped both threads.
#pragma once

#include <cstdint>

#include "engine/base/CVArray.h"
#include "engine/base/CVMap.h"
#include "engine/platform/CVMutex.h"

namespace zazengine {

class CDnsCache {
  public:
    static CDnsCache* GetInstance();
    static void ReleaseInstance();

    /// 1 and the address and port (both in network order) when the host is known, else 0.
    int Lookup(const char* host, unsigned* address, unsigned* port);
    /// Stores or overwrites the host's entry. Always 1.
    int Store(const char* host, unsigned address, unsigned port);

  private:
    CDnsCache() = default;

    CVMapStringToPtr m_hosts{10};  // host to slot index + 1
    CVArray<unsigned, unsigned> m_addresses;
    CVArray<unsigned, unsigned> m_ports;
    CVMutex m_lock;
};

}  // namespace zazengine
