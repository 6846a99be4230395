// The request engine's error domain and codes.
#pragma once

inline constexpr const char* kZRHTTPRequestErrorDomain = "ZRHTTPRequestErrorDomain";

// Each value is written out, so reordering the list changes no code. A new error takes the next
// free number, 12; none of them is 0.
enum ZRNetworkErrorType : long {
    ZRConnectionFailureErrorType = 1,
    ZRRequestTimedOutErrorType = 2,
    ZRAuthenticationErrorType = 3,
    ZRRequestCancelledErrorType = 4,
    ZRUnableToCreateRequestErrorType = 5,
    ZRInternalErrorWhileBuildingRequestType = 6,
    ZRInternalErrorWhileApplyingCredentialsType = 7,
    ZRFileManagementError = 8,
    ZRTooMuchRedirectionErrorType = 9,
    ZRUnhandledExceptionError = 10,
    ZRCompressionError = 11,
};
