// What a URL load answered: the address, the MIME type and text encoding from Content-Type, the
// expected length, and for HTTP the status and the header fields. Immutable once made; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"
#include "platform/ns/URL.h"

namespace ns {

class URLResponse : public Object {
  public:
    URLResponse(Ref<ns::URL> url, std::optional<std::string> mimeType, int64_t expectedContentLength,
                std::optional<std::string> textEncodingName)
        : url_(std::move(url)),
          mimeType_(std::move(mimeType)),
          expectedContentLength_(expectedContentLength),
          textEncodingName_(std::move(textEncodingName)) {}

    const Ref<ns::URL>& url() const { return url_; }
    const std::optional<std::string>& MIMEType() const { return mimeType_; }
    /// -1 when unknown.
    int64_t expectedContentLength() const { return expectedContentLength_; }
    const std::optional<std::string>& textEncodingName() const { return textEncodingName_; }
    std::string className() const override { return "NSURLResponse"; }

  private:
    Ref<ns::URL> url_;
    std::optional<std::string> mimeType_;
    int64_t expectedContentLength_;
    std::optional<std::string> textEncodingName_;
};

class HTTPURLResponse : public URLResponse {
  public:
    /// MIME type, encoding and length come from the headers.
    HTTPURLResponse(Ref<ns::URL> url, int statusCode, Ref<Dictionary> headerFields);

    int statusCode() const { return statusCode_; }
    const Ref<Dictionary>& allHeaderFields() const { return headerFields_; }
    /// Header lookup without case.
    std::optional<std::string> valueForHeader(const std::string& name) const;
    std::string className() const override { return "NSHTTPURLResponse"; }

  private:
    int statusCode_;
    Ref<Dictionary> headerFields_;
};

}  // namespace ns
