// A successful app login's token as the microblog app hands it back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ns/Object.h"

struct WBToken : ns::Object {
    std::string openid, accessToken, refreshToken, omasToken, omasKey, reserver;
    uint32_t expires = 0;  // seconds of validity
    std::string className() const override { return "WBToken"; }
};

/// Who hears how an app login ended (the client).
class WBApiDelegate {
  public:
    virtual ~WBApiDelegate() = default;
    virtual void onLoginSuccessed(const std::string& /*name*/, const ns::Ref<WBToken>& /*token*/) {}
    virtual void onLoginFailed(int /*errCode*/, const std::string& /*msg*/) {}
};
