// The errors an HTTP read stream reports, in the domains and with the meanings the request engine
// reads: connection lost (which a request may retry once on a fresh connection), time-outs, name
// lookup, TLS failures in the OS-status range -9800...-9818, and malformed answers.
#pragma once

#include <string>

#include "platform/ns/Error.h"

namespace cfnet {

inline constexpr const char* kErrorDomainCFNetwork = "kCFErrorDomainCFNetwork";
inline constexpr const char* kErrorDomainOSStatus = "NSOSStatusErrorDomain";

inline constexpr long kURLErrorTimedOut = -1001;
inline constexpr long kURLErrorCannotFindHost = -1003;
inline constexpr long kURLErrorCannotConnectToHost = -1004;
inline constexpr long kURLErrorNetworkConnectionLost = -1005;
inline constexpr long kURLErrorUnsupportedURL = -1002;

inline constexpr long kSSLErrorGeneric = -9800;  // any other TLS failure
inline constexpr long kSSLErrorClosedDuringHandshake = -9806;
inline constexpr long kSSLErrorCertificateRejected = -9807;  // the chain failed verification

inline constexpr long kHTTPParseFailure = 303;  // kCFErrorDomainCFNetwork: malformed answer
inline constexpr long kHTTPHeadTooLarge = 304;  // kCFErrorDomainCFNetwork: a head without end

/// True for the errors that mean "the connection went away under us": broken pipe, socket not
/// connected, network connection lost.
bool isConnectionLostError(const ns::Ref<ns::Error>& error);
/// True for TLS failures (OS-status domain, -9818...-9800).
bool isSecureTransportError(const ns::Ref<ns::Error>& error);

}  // namespace cfnet
