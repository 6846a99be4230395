// Reading the response: the head (status, cookies, length, connection reuse, redirects), the body
// into memory, a file or the owner, inflation, the end of the response and answers from the cache.
#include "net/ZRResponseReader.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"

using zrshared::state;

namespace {

// Decimal digits only: "010" is ten, anything else counts as no length at all.
std::optional<uint64_t> parseContentLength(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    std::string_view digits(text.data() + b, e - b + 1);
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
    from = p;
    return std::atoi(text.c_str() + p);
}

std::size_t bufferSizeFor(uint64_t contentLength) {
    if (contentLength > 262144) return 262144;
    if (contentLength > 65536) return 65536;
    return 16384;
}

}  // namespace

bool ZRResponseReader::hasHeaders() const {
    std::lock_guard<std::mutex> g(headersLock_);
    return hasHeaders_;
}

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
    headersDictionary_.reset();
}

void ZRResponseReader::takeHeaders(const ns::Ref<ns::Dictionary>& cached) {
    std::lock_guard<std::mutex> g(headersLock_);
    hasHeaders_ = cached != nullptr;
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

ns::Ref<ns::Data> ZRResponseReader::responseData() const {
    auto& r = owner_;
    if (isResponseCompressed() && r.shouldWaitToInflateCompressedResponses_) {
        return ZRDataDecompressor::uncompressData(rawResponseData, nullptr);
    }
    return rawResponseData;
}

void ZRResponseReader::parseStringEncodingFromHeaders() {
    auto& r = owner_;
    ns::StringEncoding encoding = static_cast<ns::StringEncoding>(0);
    r.parseMimeType(nullptr, &encoding, responseHeader("Content-Type"));
    responseEncoding = encoding ? encoding : r.defaultResponseEncoding_;
}

void ZRResponseReader::readResponseHeaders() {
    auto& r = owner_;
    r.authenticationNeeded_ = 0;
    auto message = r.readStream_ ? r.readStream_->responseHeader() : nullptr;
    if (!message) return;
    takeHeaders(*message);
    responseSetCookieLines = message->setCookieLines();
    responseStatusCode = message->responseStatusCode();
    responseStatusMessage = message->responseStatusLine();

    if (auto cache = r.downloadCache_.lock()) {
        if (cache->canUseCachedDataForRequest(r)) {
            cache->updateExpiryForRequest(r, r.secondsToCache_);
            useDataFromCache();
            return;
        }
    }
    if (responseStatusCode == 401) r.authenticationNeeded_ = 1;
    if (responseStatusCode == 407) r.authenticationNeeded_ = 2;
    parseStringEncodingFromHeaders();

    responseCookies.clear();  // no lines, no cookies: the address is not read for nothing
    if (!responseSetCookieLines.empty())
        responseCookies = ns::HTTPCookie::cookiesWithSetCookieLines(responseSetCookieLines, r.url_);
    if (r.settings_.useCookiePersistence && !responseCookies.empty()) {
        ns::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(responseCookies, r.url_, nullptr);
        for (const auto& c : responseCookies) r.addSessionCookie(c);
    }

    if (!willRedirect()) {
        auto mainRequest = r.mainRequest_.lock();
        ZRHTTPRequest* keeper = mainRequest ? mainRequest.get() : &r;
        if (auto cl = responseHeader("Content-Length")) {
            if (auto length = parseContentLength(*cl)) keeper->response_.contentLength = *length;
        }
    }

    if (r.settings_.shouldAttemptPersistentConnection) {
        std::string connection = zrshared::lower(responseHeader("Connection").value_or(""));
        bool http10 = message->version() == cfnet::kHTTPVersion1_0;
        if ((!http10 || connection == "keep-alive") && connection != "close") {
            if (auto keepAlive = responseHeader("Keep-Alive")) {
                std::size_t at = 0;
                int timeout = integerAfter(*keepAlive, "timeout=", at);
                int max = integerAfter(*keepAlive, "max=", at);
                if (max > 5) {
                    r.connectionCanBeReused_ = true;
                    r.settings_.persistentConnectionTimeoutSeconds = timeout;
                }
            } else {
                r.connectionCanBeReused_ = true;
            }
        }
    }
    r.noteResponseLength();
    r.requestReceivedResponseHeaders();
}

bool ZRResponseReader::willRedirect() {
    auto& r = owner_;
    auto location = responseHeader("Location");
    if (!r.shouldRedirect_ || !location) return false;
    int s = responseStatusCode;
    if (s != 301 && s != 302 && s != 303 && s != 307) return false;
    auto target = ns::URL::withStringRelativeTo(*location, r.url_);
    auto absolute = target ? target->absoluteURL() : nullptr;
    if (!absolute) return false;  // a Location that does not parse is no redirect
    r.requestRedirected();

    bool crossOrigin = !r.isSameOriginRedirect(r.url_, absolute);
    if (s != 307 && (!r.settings_.shouldUseRFC2616RedirectBehaviour || s == 303)) {
        r.requestMethod_ = "GET";
        if (r.body_.didCreateTemporaryPostDataFile) {
            r.removeTemporaryUploadFile();
            r.removeTemporaryCompressedUploadFile();
        }
        r.body_.forgetBody();
        auto kept = ns::MutableDictionary::dictionary();
        for (const char* name : {"User-Agent", "Accept"}) {
            if (auto v = zrshared::stringForKey(r.requestHeaders_, name)) kept->setObject(ns::str(*v), ns::str(name));
        }
        r.requestHeaders_ = kept;
        r.haveBuiltRequestHeaders_ = false;
    } else {
        // Method, body and headers stay; the Cookie header is rebuilt for the new address when it is
        // followed. Credentials and hand-set cookies never travel to another origin.
        if (crossOrigin && r.requestHeaders_) {
            r.requestHeaders_->removeObjectForKey(ns::str("Authorization"));
            r.requestHeaders_->removeObjectForKey(ns::str("Cookie"));
        }
        r.rebuildCookieHeader_ = true;
    }
    if (crossOrigin) r.crossOriginRedirect_ = true;
    r.redirectURL_ = absolute;
    r.needsRedirect_ = true;
    r.requestCookies_.clear();
    return true;
}

void ZRResponseReader::handleBytesAvailable() {
    auto& r = owner_;
    if (!hasHeaders()) {
        readResponseHeaders();
        if (r.complete_.load()) return;
    }
    if (!r.readStream_ || !r.readStream_->hasBytesAvailable()) return;
    thread_local std::vector<uint8_t> buffer(262144);
    std::size_t size = r.throttledReadLength(bufferSizeFor(contentLength));
    long n = r.readStream_->read(buffer.data(), size);
    if (n > 0) r.incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    if (n < 0) {
        r.handleStreamError();
        return;
    }
    if (n == 0) return;
    const uint8_t* bytes = buffer.data();
    auto count = static_cast<std::size_t>(n);
    ns::Ref<ns::Data> inflated;
    bool inflating = isResponseCompressed() && !r.shouldWaitToInflateCompressedResponses_;
    if (inflating) {
        if (!dataDecompressor) dataDecompressor = ZRDataDecompressor::decompressor();
        ns::Ref<ns::Error> e;
        inflated = dataDecompressor->uncompressBytes(bytes, count, &e);
        if (e) {
            r.failWithError(e);
            return;
        }
        if (!inflated) inflated = ns::Data::make({});
    }
    totalBytesRead += count;
    r.lastActivityTime_ = ns::Clock::now();
    if (r.needsRedirect_ && r.shouldRedirect_ && r.allowResumeForFileDownloads_) return;

    auto d = r.delegate_.lock();
    if ((d && !r.didReceiveDataSelector_.empty() && d->respondsToSelector(r.didReceiveDataSelector_)) ||
        r.dataReceivedBlock_) {
        auto piece = inflating ? inflated : ns::Data::withBytes(bytes, count);
        auto me = r.self();
        r.performOnMainThread([me, piece] { me->passOnReceivedData(piece); });
        return;
    }
    if (r.downloadDestinationPath_) {
        bool append = false;
        if (!fileDownloadOutputStream) {
            if (!r.temporaryFileDownloadPath_) {
                r.temporaryFileDownloadPath_ = zrshared::temporaryPath();
            } else if (r.allowResumeForFileDownloads_ && zrshared::stringForKey(r.requestHeaders_, "Range")) {
                if (responseHeader("Content-Range")) {
                    append = true;
                } else {
                    // The server sent the whole body: start the file afresh.
                    r.partialDownloadSize_ = 0;
                }
            }
            fileDownloadOutputStream =
                ns::OutputStream::outputStreamToFileAtPath(*r.temporaryFileDownloadPath_, append);
            fileDownloadOutputStream->open();
        }
        fileDownloadOutputStream->write(bytes, count);
        if (inflating) {
            if (!inflatedFileDownloadOutputStream) {
                if (!temporaryUncompressedDataDownloadPath)
                    temporaryUncompressedDataDownloadPath = zrshared::temporaryPath() + ".decompress";
                inflatedFileDownloadOutputStream =
                    ns::OutputStream::outputStreamToFileAtPath(*temporaryUncompressedDataDownloadPath, append);
                inflatedFileDownloadOutputStream->open();
            }
            if (inflated->length()) inflatedFileDownloadOutputStream->write(inflated->bytes(), inflated->length());
        }
        return;
    }
    if (!rawResponseData) rawResponseData = ns::MutableData::make();
    if (inflating) {
        rawResponseData->appendData(*inflated);
    } else {
        rawResponseData->appendBytes(bytes, count);
    }
}

void ZRResponseReader::handleStreamComplete() {
    auto& r = owner_;
    r.setStatusTimer(nullptr);
    downloadComplete = true;
    if (!hasHeaders()) {
        readResponseHeaders();
        if (r.complete_.load()) return;
    }
    ns::Ref<ns::Error> fileError;
    {
        std::lock_guard<std::recursive_mutex> g(state().progressLock);
        r.lastBytesSent_ = r.totalBytesSent_;
        if (r.readStream_) r.totalBytesSent_ = r.readStream_->requestBytesWritten();
        r.complete_.store(true);
        if (!contentLength) contentLength = totalBytesRead;
        if (r.postBodyReadStream_) {
            r.postBodyReadStream_->close();
            r.postBodyReadStream_.reset();
        }
        // A body that stopped before the end of its gzip stream is truncated, not complete.
        if (dataDecompressor && !r.needsRedirect_ && !r.authenticationNeeded_) fileError = dataDecompressor->finish();
        dataDecompressor.reset();
    }
    r.updateProgressIndicators();
    if (r.body_.didCreateTemporaryPostDataFile && !r.authenticationNeeded_) {
        r.removeTemporaryUploadFile();
        r.removeTemporaryCompressedUploadFile();
    }
    if (r.temporaryFileDownloadPath_) {
        if (fileDownloadOutputStream) fileDownloadOutputStream->close();
        if (inflatedFileDownloadOutputStream) inflatedFileDownloadOutputStream->close();
        fileDownloadOutputStream.reset();
        inflatedFileDownloadOutputStream.reset();
        auto fm = ns::FileManager::defaultManager();
        if (!(r.needsRedirect_ && r.shouldRedirect_ && r.allowResumeForFileDownloads_) && !fileError) {
            std::string destination = *r.downloadDestinationPath_;
            if (isResponseCompressed() && r.shouldWaitToInflateCompressedResponses_) {
                ns::Ref<ns::Error> e;
                if (!ZRDataDecompressor::uncompressDataFromFile(*r.temporaryFileDownloadPath_, destination, &e))
                    fileError = e;
                r.removeTemporaryDownloadFile();
            } else if (isResponseCompressed()) {
                ns::Ref<ns::Error> e;
                r.removeFileAtPath(destination, nullptr);
                if (!fm->moveItemAtPath(*temporaryUncompressedDataDownloadPath, destination, &e)) {
                    fileError =
                        zrshared::fileError("Failed to move file from '" + *temporaryUncompressedDataDownloadPath +
                                                "' to '" + destination + "'",
                                            e);
                }
                temporaryUncompressedDataDownloadPath.reset();
                r.removeTemporaryDownloadFile();
            } else {
                ns::Ref<ns::Error> e;
                if (!r.removeFileAtPath(destination, &e)) {
                    fileError = e;
                } else if (!fm->moveItemAtPath(*r.temporaryFileDownloadPath_, destination, &e)) {
                    fileError = zrshared::fileError(
                        "Failed to move file from '" + *r.temporaryFileDownloadPath_ + "' to '" + destination + "'", e);
                }
                r.temporaryFileDownloadPath_.reset();
            }
        } else if (fileError) {
            r.removeTemporaryDownloadFile();
            r.removeTemporaryUncompressedDownloadFile();
        }
    }
    if (auto cache = r.downloadCache_.lock(); cache && !r.didUseCachedResponse_ && !fileError) {
        cache->storeResponseForRequest(r, r.secondsToCache_);
    }
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (!r.connectionCanBeReused_) r.unscheduleReadStream();
        if (r.connectionInfo_) {
            r.connectionInfo_->request.reset();
            r.connectionInfo_->expires = zrshared::wallNow() + r.settings_.persistentConnectionTimeoutSeconds;
        }
    }
    if (!r.authenticationNeeded_) r.destroyReadStream();
    if (!r.needsRedirect_ && !r.authenticationNeeded_ && !r.didUseCachedResponse_) {
        if (fileError) {
            r.failWithError(fileError);
        } else {
            r.requestFinished();
        }
        r.markAsFinished();
    }
}

void ZRResponseReader::useDataFromCache() {
    auto& r = owner_;
    auto me = r.self();
    auto mainRequest = r.mainRequest_.lock();
    ZRHTTPRequest* taker = mainRequest ? mainRequest.get() : &r;
    auto cache = r.downloadCache_.lock();
    if (!cache) return;
    auto headers = cache->cachedResponseHeadersForURL(r.url_);
    auto dataPath = cache->pathToCachedResponseDataForURL(r.url_);
    if (headers && dataPath) {
        // Stored as a number; older entries may hold text.
        responseStatusCode = ns::intValue(headers->objectForStringKey("X-ZRHTTPRequest-Response-Status-Code"));
        r.didUseCachedResponse_ = true;
        taker->response_.takeHeaders(headers);
        if (taker->downloadDestinationPath_) {
            taker->downloadDestinationPath_ = dataPath;
        } else if (auto data = cache->cachedResponseDataForURL(r.url_)) {
            taker->response_.rawResponseData = ns::MutableData::make(data->vector());
        }
        if (auto cl = responseHeader("Content-Length")) {
            if (auto length = parseContentLength(*cl)) taker->response_.contentLength = *length;
        }
        taker->response_.totalBytesRead = contentLength;
        taker->response_.parseStringEncodingFromHeaders();
        taker->response_.responseCookies = ns::HTTPCookie::cookiesWithResponseHeaderFields(headers, r.url_);
        if (willRedirect()) {
            if (!r.willAskDelegateToConfirmRedirect()) r.performRedirect();
            return;
        }
    }
    r.complete_.store(true);
    downloadComplete = true;
    if (r.redirectCount_ == 0) r.originalURL_ = r.url_;
    if (r.readStream_) {
        // Answered from the cache while the network answer was arriving: that stream is done with.
        {
            std::lock_guard<std::recursive_mutex> g(state().poolLock);
            if (r.connectionInfo_) {
                r.connectionInfo_->request.reset();
                r.connectionInfo_->expires = zrshared::wallNow() + r.settings_.persistentConnectionTimeoutSeconds;
            }
        }
        r.setStatusTimer(nullptr);
        r.destroyReadStream();
    }
    taker->requestFinished();
    taker->markAsFinished();
    if (mainRequest) r.markAsFinished();
}
