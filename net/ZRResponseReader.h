// One request's response: the head (status, cookies, declared length, connection reuse), the body
// read into memory or a file, inflated on the fly or when asked for, and the end of the body. It
// knows nothing of the request: the request drives it with the values it needs and acts on what it
// answers. Written on the request's thread (network thread, or the caller's for a synchronous run)
// under the request's cancelledLock; the headers are locked and may be read from any thread, the
// rest once the request has finished.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/ZRDataDecompressor.h"
#include "platform/cfnet/HTTPMessage.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/HTTPCookie.h"
#include "platform/ns/OutputStream.h"
#include "platform/ns/StringEncoding.h"
#include "platform/ns/URL.h"

class ZRResponseReader {
  public:
    ZRResponseReader() = default;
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
    const std::vector<ns::Ref<ns::HTTPCookie>>& responseCookies() const { return responseCookies_; }
    void setResponseCookies(std::vector<ns::Ref<ns::HTTPCookie>> cookies) { responseCookies_ = std::move(cookies); }
    /// The body read into memory; nil when it goes to a file.
    const ns::Ref<ns::MutableData>& rawResponseData() const { return rawResponseData_; }
    void setRawResponseData(ns::Ref<ns::MutableData> data) { rawResponseData_ = std::move(data); }
    int responseStatusCode() const { return responseStatusCode_; }
    void setResponseStatusCode(int code) { responseStatusCode_ = code; }
    const std::optional<std::string>& responseStatusMessage() const { return responseStatusMessage_; }
    uint64_t contentLength() const { return contentLength_; }
    void setContentLength(uint64_t length) { contentLength_ = length; }
    uint64_t totalBytesRead() const { return totalBytesRead_; }
    void setTotalBytesRead(uint64_t count) { totalBytesRead_ = count; }
    /// What the last download progress report counted up to.
    uint64_t lastBytesRead() const { return lastBytesRead_; }
    void setLastBytesRead(uint64_t count) { lastBytesRead_ = count; }
    ns::StringEncoding responseEncoding() const { return responseEncoding_; }
    bool downloadComplete() const { return downloadComplete_; }
    void markDownloadComplete() { downloadComplete_ = true; }
    /// False: inflate while reading; true (the default): keep the body as it came and inflate when asked.
    bool shouldWaitToInflateCompressedResponses() const { return shouldWaitToInflateCompressedResponses_; }
    void setShouldWaitToInflateCompressedResponses(bool wait) { shouldWaitToInflateCompressedResponses_ = wait; }
    /// The file the body inflated while reading goes to, beside the download's temporary file.
    const std::optional<std::string>& temporaryUncompressedDataDownloadPath() const {
        return temporaryUncompressedDataDownloadPath_;
    }
    void forgetTemporaryUncompressedDataDownloadPath() { temporaryUncompressedDataDownloadPath_.reset(); }

    std::optional<std::string> responseHeader(std::string_view name) const;
    bool isResponseCompressed() const;
    /// The body: inflated when it came compressed and inflation waited; nil when it does not inflate.
    ns::Ref<ns::Data> responseData() const;
    /// The Content-Type's encoding, else `fallback`.
    void parseStringEncodingFromHeaders(ns::StringEncoding fallback);

    /// Takes the head's fields, status and Set-Cookie lines.
    void takeHead(const cfnet::HTTPMessage& head);
    /// The cookies of the Set-Cookie lines, for `url`; none without lines.
    void takeCookies(const ns::Ref<ns::URL>& url);
    /// The Content-Length as sent, when it is a plain decimal number that fits.
    std::optional<uint64_t> declaredContentLength() const;
    /// Whether the server lets the connection be used again, and for how long when it says so.
    struct Reuse {
        bool reusable = false;
        std::optional<double> timeoutSeconds;
    };
    Reuse connectionReuse(bool http10) const;

    /// How much to read at a time for the declared length.
    std::size_t readSize() const;
    bool inflatesWhileReading() const { return isResponseCompressed() && !shouldWaitToInflateCompressedResponses_; }
    /// Counts `count` bytes read. While inflating: the inflated piece (empty when nothing came out
    /// yet), or nil and `error` when they do not inflate; otherwise nil.
    ns::Ref<ns::Data> takeBytes(const uint8_t* bytes, std::size_t count, ns::Ref<ns::Error>* error);
    bool isWritingToFile() const { return fileDownloadOutputStream_ != nullptr; }
    /// Writes the bytes read to the file at `path` (opened on the first write, appended to when
    /// `append`), and the inflated piece to a temporary file beside it.
    void writeToFile(const std::string& path, bool append, const uint8_t* bytes, std::size_t count,
                     const ns::Ref<ns::Data>& inflated);
    /// Keeps the bytes read in memory (the inflated piece instead when there is one).
    void appendToMemory(const uint8_t* bytes, std::size_t count, const ns::Ref<ns::Data>& inflated);
    /// Whether every byte read was kept, in memory or in a file: not so for a body handed to the
    /// owner piece by piece.
    bool keptWholeBody() const { return bytesKept_ == totalBytesRead_; }
    /// The body is over: without a declared length the length is what was read. With `checkTruncation`
    /// (the final answer), an error when the gzip data inflated while reading stopped before its end,
    /// or when a body kept compressed in memory inflates past the cap.
    ns::Ref<ns::Error> finishBody(bool checkTruncation);
    void closeFiles();
    /// Back to nothing read, before the request (re)starts; a fresh memory buffer when `intoMemory`.
    void resetForStart(bool intoMemory);

  private:
    std::vector<std::string> responseSetCookieLines_;
    std::vector<ns::Ref<ns::HTTPCookie>> responseCookies_;
    ns::Ref<ns::MutableData> rawResponseData_;
    int responseStatusCode_ = 0;
    std::optional<std::string> responseStatusMessage_;
    uint64_t contentLength_ = 0, totalBytesRead_ = 0, lastBytesRead_ = 0;
    uint64_t bytesKept_ = 0;  // of totalBytesRead_, those written to memory or a file
    ns::StringEncoding responseEncoding_ = static_cast<ns::StringEncoding>(0);
    bool downloadComplete_ = false;
    bool shouldWaitToInflateCompressedResponses_ = true;
    // Inflating on the fly and writing to files.
    std::unique_ptr<ZRDataDecompressor> dataDecompressor_;
    ns::Ref<ns::OutputStream> fileDownloadOutputStream_, inflatedFileDownloadOutputStream_;
    std::optional<std::string> temporaryUncompressedDataDownloadPath_;

    // Written on the request's thread, read from any: the owner may ask for the headers at any time.
    mutable std::mutex headersLock_;
    bool hasHeaders_ = false;
    std::vector<std::pair<std::string, std::string>> headFields_;  // from the network
    mutable ns::Ref<ns::Dictionary> headersDictionary_;            // made from headFields_, or from the cache
};
