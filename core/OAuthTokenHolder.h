// The app shell's hold on the second microblog's OAuth 1.0 access token: the key and secret while the
// user is logged in, kept in the keychain under a service the caller names. The application delegate
// carries one and exposes it through OAuthTokenOwner, so that the login page reaches it through
// ui::Application's delegate without knowing the composition root. Main thread.
#pragma once

#include <optional>
#include <string>

class OAuthTokenHolder {
  public:
    std::optional<std::string> tokenKey;
    std::optional<std::string> tokenSecret;

    void clearLoginInfo();
    /// Stores the held key and secret as accounts "accessToken" and "accessSecret" of the service,
    /// replacing what is there. A store that cannot be written leaves a log line; the token stays held.
    void saveShareUserInfo(const std::string& serviceName);
    /// Both from the keychain (nil where an item is missing).
    void loadShareUserInfo(const std::string& serviceName);
    void removeShareUserInfo(const std::string& serviceName);
    /// "oauth_token" and "oauth_token_secret" of a query-string answer; an answer without them leaves
    /// both nil.
    void parseTokenKeyWithResponse(const std::optional<std::string>& response);
};

/// What the application delegate offers the OAuth 1.0 login page.
class OAuthTokenOwner {
  public:
    virtual ~OAuthTokenOwner() = default;
    virtual OAuthTokenHolder& oauthTokenHolder() = 0;

    /// The running application's delegate's holder; null when the delegate carries none.
    static OAuthTokenHolder* ofApplication();
};
