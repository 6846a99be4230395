/*
 * Fetches the picture at an address and hands its bytes to ImageSource, turning down bad input in
 * stages. The scheme is tested before any request is made, then the transfer, the HTTP status and
 * finally the bytes themselves. The first stage that refuses sets the caller's error and returns
 * null, so later stages can rely on the earlier ones.
 */
#include "platform/cg/ImageSourceURL.h"

#include <algorithm>
#include <cctype>

#include "platform/cg/Log.h"
#include "platform/ns/URLConnection.h"

namespace cg {

namespace {

// Codes in this domain are the HTTP status (400 and up) or -1 for bytes that are no image.
inline constexpr const char* kImageSourceErrorDomain = "ImageSourceErrorDomain";

void setError(ns::Ref<ns::Error>* out, const ns::Ref<ns::Error>& e) {
    if (out) *out = e;
}

}  // namespace

ns::Ref<ImageSource> createImageSourceWithURL(const ns::Ref<ns::URL>& url, const ImageSourceURLLimits& limits,
                                              ns::Ref<ns::Error>* error) {
    std::string scheme = url && url->scheme() ? *url->scheme() : "";
    // The cast matters: std::tolower is undefined for a negative char.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") {
        setError(error, ns::Error::withDescription(ns::kURLErrorDomain, ns::URLErrorUnsupportedURL, "unsupported URL"));
        return nullptr;
    }
    // Zero, negative and NaN time-outs all fail this comparison and become 10 seconds.
    double timeout = limits.timeout > 0 ? limits.timeout : 10;
    auto request = ns::URLRequest::requestWithURL(url, ns::URLRequestCachePolicy::UseProtocolCachePolicy, timeout);
    ns::Ref<ns::URLResponse> response;
    ns::Ref<ns::Error> failure;
    auto data =
        ns::URLConnection::sendSynchronousRequestWithLimits(request, limits.maxBytes, timeout, &response, &failure);
    if (failure || !data) {
        logLine("image source: cannot fetch " + url->absoluteString());
        setError(error, failure);
        return nullptr;
    }
    auto http = std::dynamic_pointer_cast<ns::HTTPURLResponse>(response);
    if (http && http->statusCode() >= 400) {
        setError(error, ns::Error::withDescription(kImageSourceErrorDomain, http->statusCode(), "HTTP error"));
        return nullptr;
    }
    auto source = ImageSource::createWithData(data);
    // A source exists for any non-empty data, so the pixel size must be readable too.
    if (!source || !source->propertiesAtIndex(0)) {
        setError(error, ns::Error::withDescription(kImageSourceErrorDomain, -1, "not an image"));
        return nullptr;
    }
    return source;
}

std::optional<ImageProperties> imagePropertiesAtURL(const ns::Ref<ns::URL>& url, const ImageSourceURLLimits& limits) {
    // No error pointer is passed, so the reason for a failure is dropped.
    auto source = createImageSourceWithURL(url, limits);
    return source ? source->propertiesAtIndex(0) : std::nullopt;
}

}  // namespace cg
