// An HTTP message: a request (method, URL, version, header fields) that a read stream sends, or a
// response (status line, status code, version, header fields) that it fills in as the head arrives.
// Header names are kept in their canonical form ("content-length" becomes "Content-Length"); a name
// given twice keeps one field whose values are joined with ", ". Owned by one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"
#include "platform/ns/URL.h"

namespace cfnet {

/// Header names compared as HTTP does: ASCII letters without regard to case.
bool equalsCaseless(std::string_view a, std::string_view b);

inline constexpr const char* kHTTPVersion1_0 = "HTTP/1.0";
inline constexpr const char* kHTTPVersion1_1 = "HTTP/1.1";

class HTTPMessage final : public ns::Object {
  public:
    /// Nil for an empty method, a nil URL or a version other than 1.0 and 1.1.
    static ns::Ref<HTTPMessage> createRequest(const std::string& method, const ns::Ref<ns::URL>& url,
                                              const std::string& version);
    /// An empty response that appendResponseHeaderLine() fills.
    static ns::Ref<HTTPMessage> createEmptyResponse();

    /// "content-TYPE" -> "Content-Type".
    static std::string canonicalHeaderName(std::string_view name);

    bool isRequest() const { return isRequest_; }
    const std::string& requestMethod() const { return method_; }
    const ns::Ref<ns::URL>& requestURL() const { return url_; }
    const std::string& version() const { return version_; }

    void setHeaderField(const std::string& name, const std::optional<std::string>& value);
    std::optional<std::string> headerField(const std::string& name) const;
    /// Every field in arrival order, values joined per name.
    ns::Ref<ns::Dictionary> allHeaderFields() const;
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return fields_; }
    /// Each "Set-Cookie" line as it came (joining them would make the dates' commas ambiguous).
    const std::vector<std::string>& setCookieLines() const { return setCookies_; }

    void setBody(const ns::Ref<ns::Data>& body) { body_ = body; }
    const ns::Ref<ns::Data>& body() const { return body_; }

    // Responses.
    int responseStatusCode() const { return statusCode_; }
    /// The whole status line ("HTTP/1.1 200 OK").
    const std::string& responseStatusLine() const { return statusLine_; }
    bool isHeaderComplete() const { return headerComplete_; }
    /// Feeds one line of the head (without its line break); an empty line completes the head. A
    /// status line after a complete interim head (1xx) starts the head afresh. False for a first
    /// line that is not a status line.
    bool appendResponseHeaderLine(std::string_view line);

    std::string description() const override;

    /// Credentials for a handshake that the transport carries out itself over one connection (NTLM):
    /// for the server (`proxy` false) or the proxy. Set by an authentication object.
    struct HandshakeCredentials {
        std::string user, password, domain;
    };
    void setHandshakeCredentials(bool proxy, std::optional<HandshakeCredentials> c) {
        (proxy ? proxyHandshake_ : serverHandshake_) = std::move(c);
    }
    const std::optional<HandshakeCredentials>& handshakeCredentials(bool proxy) const {
        return proxy ? proxyHandshake_ : serverHandshake_;
    }

  private:
    std::optional<HandshakeCredentials> serverHandshake_, proxyHandshake_;
    bool isRequest_ = false;
    std::string method_;
    ns::Ref<ns::URL> url_;
    std::string version_ = kHTTPVersion1_1;
    std::vector<std::pair<std::string, std::string>> fields_;
    std::vector<std::string> setCookies_;
    ns::Ref<ns::Data> body_;
    int statusCode_ = 0;
    std::string statusLine_;
    bool headerComplete_ = false;
    bool sawStatusLine_ = false;
};

}  // namespace cfnet
