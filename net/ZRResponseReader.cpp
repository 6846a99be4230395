// The response's side of reading: the head's fields, status, cookies, declared length and
// connection reuse; the body counted, inflated and kept in memory or written to files.
#include "net/ZRResponseReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "net/ZRRequestHelpers.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/String.h"

namespace {

// Decimal digits only: "010" is ten, anything else counts as no length at all.
std::optional<uint64_t> parseContentLength(const std::string& text) {
    // Blanks around the number are dropped: " 42 " gives b = 1 and e = 2, so two digits are
    // viewed. The view points into `text` and nothing is copied.
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    std::string_view digits(text.data() + b, e - b + 1);
    // One foreign character refuses the whole value, so "-5" and "42, 42" give nil rather than a
    // partial number.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;  // too large
    return v;
}

// The integer after `key` in `text` from `from` on; 0 when missing.
int integerAfter(const std::string& text, std::string_view key, std::size_t& from) {
    auto p = text.find(key, from);
    if (p == std::string::npos) return 0;
    p += key.size();
    // Moves only on a match, so the next search goes on behind this key; a missing key leaves the
    // position where it was.
    from = p;
    return std::atoi(text.c_str() + p);
}

// Larger bodies are read in larger pieces. The limits are exclusive: 100000 gives 65536, while
// exactly 65536 still gives 16384, as does a length of 0.
std::size_t bufferSizeFor(uint64_t contentLength_) {
    if (contentLength_ > 262144) return 262144;
    if (contentLength_ > 65536) return 65536;
    return 16384;
}

}  // namespace

bool ZRResponseReader::hasHeaders() const {
    std::lock_guard<std::mutex> g(headersLock_);
    return hasHeaders_;
}

// The dictionary is built from the fields on the first call after a head arrives and then shared
// by later calls. headersLock_ is not recursive, so the methods that take it must not call one
// another while holding it.
ns::Ref<ns::Dictionary> ZRResponseReader::headers() const {
    std::lock_guard<std::mutex> g(headersLock_);
    if (!hasHeaders_) return nullptr;
    if (!headersDictionary_) {
        auto d = ns::MutableDictionary::dictionary(headFields_.size());
        for (const auto& [k, v] : headFields_) d->setObject(ns::str(v), ns::str(k));
        headersDictionary_ = d;
    }
    return headersDictionary_;
}

void ZRResponseReader::takeHeaders(const cfnet::HTTPMessage& head) {
    std::lock_guard<std::mutex> g(headersLock_);
    hasHeaders_ = true;
    headFields_ = head.headerFields();
    // Drops the dictionary built for the previous head; otherwise headers() would go on returning
    // the old fields.
    headersDictionary_.reset();
}

void ZRResponseReader::takeHeaders(const ns::Ref<ns::Dictionary>& cached) {
    std::lock_guard<std::mutex> g(headersLock_);
    hasHeaders_ = cached != nullptr;
    // With the fields emptied, responseHeader turns to the stored dictionary instead of an earlier
    // head's fields. A null dictionary means no headers at all.
    headFields_.clear();
    headersDictionary_ = cached;
}

void ZRResponseReader::forgetHeaders() {
    std::lock_guard<std::mutex> g(headersLock_);
    hasHeaders_ = false;
    headFields_.clear();
    headersDictionary_.reset();
}

std::optional<std::string> ZRResponseReader::responseHeader(std::string_view name) const {
    auto sameName = [&](const std::string& key) { return cfnet::equalsCaseless(key, name); };
    std::lock_guard<std::mutex> g(headersLock_);
    if (!hasHeaders_) return std::nullopt;
    // The fields win even after headers() has built its dictionary from them. The second test
    // covers a head without fields, where there may be no dictionary to enumerate.
    if (!headFields_.empty() || !headersDictionary_) {
        for (const auto& [k, v] : headFields_) {
            if (sameName(k)) return v;
        }
        return std::nullopt;
    }
    // An answer from the cache: its stored dictionary.
    std::optional<std::string> found;
    headersDictionary_->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool& stop) {
        const std::string* key = ns::asString(k);
        if (key && sameName(*key)) {
            if (const std::string* s = ns::asString(v)) found = *s;
            stop = true;
        }
    });
    return found;
}

bool ZRResponseReader::isResponseCompressed() const {
    auto enc = responseHeader("Content-Encoding");
    return enc && enc->find("gzip") != std::string::npos;
}

// A body kept compressed is inflated anew on each call, and an inflating error is dropped here;
// finishBody is where passing the cap is reported. In the other case the stored bytes are returned
// as they are.
ns::Ref<ns::Data> ZRResponseReader::responseData() const {
    if (isResponseCompressed() && shouldWaitToInflateCompressedResponses_) {
        return ZRDataDecompressor::uncompressData(rawResponseData_, nullptr);
    }
    return rawResponseData_;
}

void ZRResponseReader::parseStringEncodingFromHeaders(ns::StringEncoding fallback) {
    // Zero marks "nothing found": parseContentType leaves it alone when the charset is missing or
    // unknown, and the fallback is taken.
    ns::StringEncoding encoding = static_cast<ns::StringEncoding>(0);
    zrshared::parseContentType(nullptr, &encoding, responseHeader("Content-Type"));
    responseEncoding_ = encoding ? encoding : fallback;
}

// Must come before takeCookies, which reads the cookie lines stored here.
void ZRResponseReader::takeHead(const cfnet::HTTPMessage& head) {
    takeHeaders(head);
    responseSetCookieLines_ = head.setCookieLines();
    responseStatusCode_ = head.responseStatusCode();
    responseStatusMessage_ = head.responseStatusLine();
}

void ZRResponseReader::takeCookies(const ns::Ref<ns::URL>& url) {
    responseCookies_.clear();  // no lines, no cookies: the address is not read for nothing
    if (!responseSetCookieLines_.empty())
        responseCookies_ = ns::HTTPCookie::cookiesWithSetCookieLines(responseSetCookieLines_, url);
}

std::optional<uint64_t> ZRResponseReader::declaredContentLength() const {
    auto cl = responseHeader("Content-Length");
    return cl ? parseContentLength(*cl) : std::nullopt;
}

ZRResponseReader::Reuse ZRResponseReader::connectionReuse(bool http10) const {
    std::string connection = zrshared::lower(responseHeader("Connection").value_or(""));
    // An HTTP/1.0 connection is kept only when the server says keep-alive; a later version keeps
    // it unless told close.
    if ((http10 && connection != "keep-alive") || connection == "close") return {};
    auto keepAlive = responseHeader("Keep-Alive");
    if (!keepAlive) return {true, std::nullopt};
    // Shared by both searches: "timeout=15, max=100" yields 15, then 100 from behind it, so the
    // connection is reusable with a time-out of 15.
    std::size_t at = 0;
    int timeout = integerAfter(*keepAlive, "timeout=", at);
    int max = integerAfter(*keepAlive, "max=", at);
    if (max > 5) return {true, timeout};
    return {};
}

std::size_t ZRResponseReader::readSize() const { return bufferSizeFor(contentLength_); }

// A null result means either that the bytes need no inflating or that inflating failed; only
// `error` tells them apart. It must point to a reference that is nil beforehand, since success
// does not clear it.
ns::Ref<ns::Data> ZRResponseReader::takeBytes(const uint8_t* bytes, std::size_t count, ns::Ref<ns::Error>* error) {
    ns::Ref<ns::Data> inflated;
    if (inflatesWhileReading()) {
        if (!dataDecompressor_) dataDecompressor_ = ZRDataDecompressor::decompressor();
        ns::Ref<ns::Error> e;
        inflated = dataDecompressor_->uncompressBytes(bytes, count, &e);
        if (e) {
            *error = e;
            return nullptr;
        }
        // Input may yield no output yet. Empty data, not null, tells the writers that this body is
        // being inflated, so they do not take the compressed bytes for plain ones.
        if (!inflated) inflated = ns::Data::make({});
    }
    // Counts bytes as received, before inflating; a piece that failed to inflate is not counted.
    totalBytesRead_ += count;
    return inflated;
}

// The received bytes go to `path`, and an inflated copy goes to a second, temporary file. Both
// streams open on the first piece and stay open until closeFiles, so `path` and `append` matter
// only then.
void ZRResponseReader::writeToFile(const std::string& path, bool append, const uint8_t* bytes, std::size_t count,
                                   const ns::Ref<ns::Data>& inflated) {
    if (!fileDownloadOutputStream_) {
        fileDownloadOutputStream_ = ns::OutputStream::outputStreamToFileAtPath(path, append);
        fileDownloadOutputStream_->open();
    }
    fileDownloadOutputStream_->write(bytes, count);
    bytesKept_ += count;
    if (!inflated) return;
    if (!inflatedFileDownloadOutputStream_) {
        // A path already set is kept, so appending goes on in the same inflated file.
        if (!temporaryUncompressedDataDownloadPath_)
            temporaryUncompressedDataDownloadPath_ = zrshared::temporaryPath() + ".decompress";
        inflatedFileDownloadOutputStream_ =
            ns::OutputStream::outputStreamToFileAtPath(*temporaryUncompressedDataDownloadPath_, append);
        inflatedFileDownloadOutputStream_->open();
    }
    if (inflated->length()) inflatedFileDownloadOutputStream_->write(inflated->bytes(), inflated->length());
}

void ZRResponseReader::appendToMemory(const uint8_t* bytes, std::size_t count, const ns::Ref<ns::Data>& inflated) {
    if (!rawResponseData_) rawResponseData_ = ns::MutableData::make();
    // Counts received bytes even when inflated ones are stored: 100 bytes inflating to 400 add 100
    // here and 400 to the data.
    bytesKept_ += count;
    if (inflated) {
        rawResponseData_->appendData(*inflated);
    } else {
        rawResponseData_->appendBytes(bytes, count);
    }
}

ns::Ref<ns::Error> ZRResponseReader::finishBody(bool checkTruncation) {
    // Without a declared length, the bytes received become the length.
    if (!contentLength_) contentLength_ = totalBytesRead_;
    ns::Ref<ns::Error> error;
    // A body that stopped before the end of its gzip stream is truncated, not complete.
    if (dataDecompressor_ && checkTruncation) error = dataDecompressor_->finish();
    // Dropped after finish, which needs its state, so that a later body starts with a new one.
    dataDecompressor_.reset();
    // A body kept compressed in memory that would inflate past the cap cannot be read: the request
    // fails with the cap's error rather than finishing with a body that reads as empty.
    if (!error && checkTruncation && rawResponseData_ && isResponseCompressed() &&
        shouldWaitToInflateCompressedResponses_) {
        error = ZRDataDecompressor::errorWhenInflatingPastTheCap(rawResponseData_);
    }
    return error;
}

void ZRResponseReader::closeFiles() {
    if (fileDownloadOutputStream_) fileDownloadOutputStream_->close();
    if (inflatedFileDownloadOutputStream_) inflatedFileDownloadOutputStream_->close();
    // With the streams gone a second call does nothing, and the next writeToFile opens its files
    // again.
    fileDownloadOutputStream_.reset();
    inflatedFileDownloadOutputStream_.reset();
}

void ZRResponseReader::resetForStart(bool intoMemory) {
    downloadComplete_ = false;
    totalBytesRead_ = 0;
    bytesKept_ = 0;
    lastBytesRead_ = 0;
    contentLength_ = 0;
    forgetHeaders();
    responseSetCookieLines_.clear();
    // A new object, not the old one emptied, so data already handed out keeps its bytes. Without
    // `intoMemory` the earlier body stays.
    if (intoMemory) rawResponseData_ = ns::MutableData::make();
    dataDecompressor_.reset();
}
