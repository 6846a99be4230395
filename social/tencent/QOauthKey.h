// The credentials of one OAuth 1.0 call; any part may be nil. A plain record.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Object.h"

class QOauthKey : public ns::Object {
  public:
    std::string className() const override { return "QOauthKey"; }

    std::optional<std::string> consumerKey;
    std::optional<std::string> consumerSecret;
    std::optional<std::string> tokenKey;
    std::optional<std::string> tokenSecret;
    std::optional<std::string> verify;  // the OAuth verifier
    std::optional<std::string> callbackUrl;
};
