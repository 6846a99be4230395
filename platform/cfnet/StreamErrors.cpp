/*
 * Classifies errors by domain and code together, since a code has meaning only within its domain.
 */
#include "platform/cfnet/StreamErrors.h"

#include <cerrno>

namespace cfnet {

bool isConnectionLostError(const ns::Ref<ns::Error>& error) {
    if (!error) return false;
    // Other POSIX codes, ECONNRESET among them, give false.
    if (error->domain() == ns::kPOSIXErrorDomain) return error->code() == ENOTCONN || error->code() == EPIPE;
    return error->domain() == ns::kURLErrorDomain && error->code() == kURLErrorNetworkConnectionLost;
}

bool isSecureTransportError(const ns::Ref<ns::Error>& error) {
    // Both ends count: -9818 matches, -9819 does not.
    return error && error->domain() == kErrorDomainOSStatus && error->code() >= -9818 && error->code() <= -9800;
}

}  // namespace cfnet
