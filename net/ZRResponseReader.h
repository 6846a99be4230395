// Reads one request's response: the head (status, cookies, length, connection reuse, redirects), the
// body into memory, a file or the owner, inflation, the end of the response and answers from the
// cache. Runs on the request's thread (network thread, or the caller's for a synchronous run) under
// the request's cancelledLock; the results are read from any thread once the request has finished.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/ZRDataDecompressor.h"
#include "platform/cfnet/HTTPMessage.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/HTTPCookie.h"
#include "platform/ns/OutputStream.h"
#include "platform/ns/StringEncoding.h"

class ZRHTTPRequest;

class ZRResponseReader {
  public:
    explicit ZRResponseReader(ZRHTTPRequest& owner) : owner_(owner) {}
    ZRResponseReader(const ZRResponseReader&) = delete;
    ZRResponseReader& operator=(const ZRResponseReader&) = delete;

    // What came back; read through ZRHTTPRequest's accessors.
    /// Whether a head (from the network or the cache) has been taken in.
    bool hasHeaders() const;
    /// The head's fields as a dictionary, made on the first call (most answers are read without one).
    ns::Ref<ns::Dictionary> headers() const;
    /// Takes the head's fields as they are now (later trailer lines do not change them).
    void takeHeaders(const cfnet::HTTPMessage& head);
    /// The fields of an answer from the cache.
    void takeHeaders(const ns::Ref<ns::Dictionary>& cached);
    void forgetHeaders();
    std::vector<std::string> responseSetCookieLines;
    std::vector<ns::Ref<ns::HTTPCookie>> responseCookies;
    ns::Ref<ns::MutableData> rawResponseData;
    int responseStatusCode = 0;
    std::optional<std::string> responseStatusMessage;
    uint64_t contentLength = 0, totalBytesRead = 0, lastBytesRead = 0;
    ns::StringEncoding responseEncoding = static_cast<ns::StringEncoding>(0);
    bool downloadComplete = false;
    // Inflating on the fly and writing to files.
    std::unique_ptr<ZRDataDecompressor> dataDecompressor;
    ns::Ref<ns::OutputStream> fileDownloadOutputStream, inflatedFileDownloadOutputStream;
    std::optional<std::string> temporaryUncompressedDataDownloadPath;

    std::optional<std::string> responseHeader(const std::string& name) const;
    bool isResponseCompressed() const;
    /// The body: inflated when it came compressed and inflation waited; nil when it does not inflate.
    ns::Ref<ns::Data> responseData() const;
    void parseStringEncodingFromHeaders();

    /// The head has arrived: status, cookies, length, reuse, challenge or redirect; the owner is told.
    void readResponseHeaders();
    /// Whether the answer redirects; when it does, the request is rewritten for the new address.
    bool willRedirect();
    /// Reads what the stream has into memory, a file or the owner, inflating when asked.
    void handleBytesAvailable();
    /// The stream ended: files are closed and moved, the cache stores, the owner hears once.
    void handleStreamComplete();
    /// Takes the answer from the cache (for the main request when there is one) and finishes.
    void useDataFromCache();

  private:
    ZRHTTPRequest& owner_;
    // Written on the request's thread, read from any: the owner may ask for the headers at any time.
    mutable std::mutex headersLock_;
    bool hasHeaders_ = false;
    std::vector<std::pair<std::string, std::string>> headFields_;  // from the network
    mutable ns::Ref<ns::Dictionary> headersDictionary_;            // made from headFields_, or from the cache
};
