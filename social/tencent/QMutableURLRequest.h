// Builds the OAuth 1.0 calls' requests: GET with the signed query, form POST, and multipart POST with
// files. All with a 20-second time-out; nil when the address does not make a URL. Any thread.
#pragma once

#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ns/URLRequest.h"

class QMutableURLRequest {
  public:
    static constexpr double kTimeoutInterval = 20.0;

    static ns::Ref<ns::URLRequest> requestGet(const std::string& url, const std::string& queryString);
    static ns::Ref<ns::URLRequest> requestPost(const std::string& url, const std::string& queryString);
    /// `files` maps part names to file paths; a file that cannot be read goes as an empty part. The
    /// body closes with the final delimiter; Content-Length counts the body as sent.
    static ns::Ref<ns::URLRequest> requestPostWithFile(const ns::Ref<ns::Dictionary>& files, const std::string& url,
                                                       const std::string& queryString);
};
