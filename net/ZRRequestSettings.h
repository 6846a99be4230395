// The settings of one request that pass on to the requests made from it. Plain values, set by the
// owner before the start and read on the request's thread (the proxy chooser fills the proxy in).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cfnet/Certificates.h"

/// The settings a request passes on to the requests made from it (a copy to send again, the HEAD
/// request); a new setting of that kind goes here and is copied with the others.
struct ZRRequestSettings {
    bool useCookiePersistence = true, useKeychainPersistence = false, useSessionPersistence = true;
    bool allowCompressedResponse = true;
    std::optional<std::string> proxyHost, proxyType;  // set by the owner or by the proxy chooser
    int proxyPort = 0;
    double timeOutSeconds = 0;  // the class default, set when the request is made
    bool useHTTPVersionOne = false;
    bool validatesSecureCertificate = true;
    std::shared_ptr<cfnet::Identity> clientCertificateIdentity;
    std::vector<std::shared_ptr<cfnet::Certificate>> clientCertificates;  // sent after the identity
    bool shouldPresentCredentialsBeforeChallenge = true;
    int numberOfTimesToRetryOnTimeout = 0;
    bool shouldUseRFC2616RedirectBehaviour = false;
    bool shouldAttemptPersistentConnection = true;
    double persistentConnectionTimeoutSeconds = 60.0;
};
