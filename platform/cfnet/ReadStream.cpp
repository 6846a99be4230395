#include "platform/cfnet/ReadStream.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/cfnet/MultiDriver.h"
#include "platform/cfnet/StreamErrors.h"

namespace cfnet {

namespace {

// Body bytes held before the transfer is paused until the client reads.
constexpr std::size_t kHighWater = 1 << 20;
constexpr std::size_t kLowWater = 256 << 10;
// A response head larger than this is hostile.
constexpr std::size_t kMaxHeadBytes = 256 << 10;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

ns::Ref<ns::Error> makeError(const char* domain, long code, const std::string& text) {
    return ns::Error::withDescription(domain, code, text);
}

/// The system's roots (curl's default bundle, read once) followed by the extra roots that parse. As
/// the connection's CA bundle it is part of what curl compares before reusing a connection, so a
/// connection made under other roots, or none, is never reused under these, nor one made under these
/// once they change; a bundle given to curl replaces its default file, hence the system's roots in it.
std::string trustBundle(CURL* e, const std::vector<Certificate>& extraRoots) {
    static const std::string system = [e] {
        char* path = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_CAINFO, &path) != CURLE_OK || !path) return std::string();
        std::ifstream in(path, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!text.empty() && text.back() != '\n') text += '\n';
        return text;
    }();
    std::string bundle = system;
    for (const auto& root : extraRoots) {
        BIO* bio = BIO_new_mem_buf(root.pem.data(), static_cast<int>(root.pem.size()));
        X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        ERR_clear_error();
        if (!cert) continue;  // one that is not a certificate would fail the whole bundle
        X509_free(cert);
        bundle += root.pem;
        if (bundle.back() != '\n') bundle += '\n';
    }
    return bundle;
}

}  // namespace

ns::Ref<ReadStream> ReadStream::createForHTTPRequest(const ns::Ref<HTTPMessage>& request) {
    if (!request || !request->isRequest()) return nullptr;
    return std::make_shared<ReadStream>(request, nullptr);
}

ns::Ref<ReadStream> ReadStream::createForStreamedHTTPRequest(const ns::Ref<HTTPMessage>& request,
                                                             const ns::Ref<ns::InputStream>& body) {
    if (!request || !request->isRequest() || !body) return nullptr;
    return std::make_shared<ReadStream>(request, body);
}

ReadStream::ReadStream(ns::Ref<HTTPMessage> request, ns::Ref<ns::InputStream> body)
    : request_(std::move(request)), body_(std::move(body)) {}

ReadStream::~ReadStream() { close(); }

bool ReadStream::setClient(unsigned events, Client client) {
    if (status_ == StreamStatus::Closed) return false;
    events_ = client ? events : 0;
    client_ = std::move(client);
    return true;
}

void ReadStream::scheduleWithRunLoop(const ns::Ref<ns::RunLoop>& loop, const std::string& mode) {
    if (!loop || status_ == StreamStatus::Closed) return;
    for (const auto& s : schedules_) {
        if (s.loop.lock() == loop && s.mode == mode) return;
    }
    if (!eventSource_) {
        std::weak_ptr<ReadStream> weak = std::static_pointer_cast<ReadStream>(shared_from_this());
        eventSource_ = std::make_shared<ns::RunLoopSource>([weak] {
            if (auto s = weak.lock()) s->deliver();
        });
    }
    schedules_.push_back({loop, mode});
    loop->addSource(eventSource_, mode);
    if (!driver_ && loop == ns::RunLoop::current()) driver_ = MultiDriver::forCurrentThread();
    if (driver_) driver_->addMode(mode);
    updatePause();
    if (status_ != StreamStatus::NotOpen) signal();  // what waited goes out here; a stream not open has nothing yet
}

void ReadStream::unscheduleFromRunLoop(const ns::Ref<ns::RunLoop>& loop, const std::string& mode) {
    for (auto it = schedules_.begin(); it != schedules_.end(); ++it) {
        if (it->loop.lock() == loop && it->mode == mode) {
            schedules_.erase(it);
            if (loop && eventSource_) loop->removeSource(eventSource_, mode);
            break;
        }
    }
    updatePause();
}

bool ReadStream::configure() {
    const auto& url = request_->requestURL();
    extraRoots_ = additionalTrustedRoots();
    const bool freshConnection = !persistent_ || (streamID_ != 0 && !driver_->knowsStreamID(streamID_));
    // A plain stream: a GET over http with nothing of its own but its address and header fields. Its
    // handle can go to the next plain stream with every other option as it is.
    plain_ = !body_ && request_->requestMethod() == "GET" && !freshConnection && extraRoots_.empty() &&
             proxy_.kind == ProxyConfiguration::Kind::None && !ssl_.identity && ssl_.validatesCertificateChain &&
             !ssl_.allowsAnyRoot && !ssl_.peerName && !request_->handshakeCredentials(false) &&
             !request_->handshakeCredentials(true) && lower(url->scheme().value_or("")) == "http";
    bool configured = false;
    CURL* e = static_cast<CURL*>(driver_->takeEasy(&configured));
    if (!e) return false;
    easy_ = e;
    if (configured && !plain_) {
        curl_easy_reset(e);
        configured = false;
    }
    curl_easy_setopt(e, CURLOPT_URL, url->absoluteString().c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
    if (!configured) {
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // The request engine follows redirects, inflates bodies and answers challenges itself.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024L);
        curl_easy_setopt(e, CURLOPT_SHARE, static_cast<CURLSH*>(driver_->share()));
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &ReadStream::onHeader);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &ReadStream::onWrite);
    }
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                     request_->version() == kHTTPVersion1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);

    // Connections: a new stream id takes a fresh connection, a known one may reuse its connection.
    if (!persistent_) {
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    } else if (streamID_ != 0 && !driver_->knowsStreamID(streamID_)) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        driver_->rememberStreamID(streamID_);
    }

    // Secure transport.
    if (!ssl_.validatesCertificateChain || ssl_.allowsAnyRoot) curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    if (ssl_.peerName && ssl_.peerName->empty()) curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!ssl_.validatesCertificateChain) curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!extraRoots_.empty()) {
        std::string bundle = trustBundle(e, extraRoots_);
        curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (ssl_.identity) {
        // A PEM certificate blob is sent as a chain: the leaf, then each further certificate.
        clientChainPEM_ = ssl_.identity->certificatePEM;
        for (const auto& c : ssl_.certificates) {
            if (!clientChainPEM_.empty() && clientChainPEM_.back() != '\n') clientChainPEM_ += '\n';
            clientChainPEM_ += c->pem;
        }
        const std::string& keyPEM = ssl_.identity->privateKeyPEM;
        curl_blob cert{clientChainPEM_.data(), clientChainPEM_.size(), CURL_BLOB_COPY};
        curl_blob key{const_cast<char*>(keyPEM.data()), keyPEM.size(), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_SSLCERT_BLOB, &cert);
        curl_easy_setopt(e, CURLOPT_SSLCERTTYPE, "PEM");
        curl_easy_setopt(e, CURLOPT_SSLKEY_BLOB, &key);
        curl_easy_setopt(e, CURLOPT_SSLKEYTYPE, "PEM");
    }

    // Handshakes over one connection that curl carries out with the credentials it is given. A
    // leading backslash keeps an empty domain empty (curl splits the name at its first backslash).
    for (bool proxy : {false, true}) {
        const auto& c = request_->handshakeCredentials(proxy);
        handshake_[proxy] = c.has_value();
        if (!c) continue;
        std::string user = c->domain + "\\" + c->user;
        curl_easy_setopt(e, proxy ? CURLOPT_PROXYAUTH : CURLOPT_HTTPAUTH, CURLAUTH_NTLM);
        curl_easy_setopt(e, proxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(e, proxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD, c->password.c_str());
    }

    // Proxies: only what the stream was given (never the process environment).
    if (proxy_.kind == ProxyConfiguration::Kind::None || proxy_.host.empty()) {
        if (!configured) curl_easy_setopt(e, CURLOPT_PROXY, "");
    } else {
        curl_easy_setopt(e, CURLOPT_PROXY, proxy_.host.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(proxy_.port));
        curl_easy_setopt(e, CURLOPT_PROXYTYPE,
                         proxy_.kind == ProxyConfiguration::Kind::SOCKS ? CURLPROXY_SOCKS5_HOSTNAME : CURLPROXY_HTTP);
    }
    connectPhase_ = proxy_.kind == ProxyConfiguration::Kind::HTTPS && !proxy_.host.empty() && url && url->scheme() &&
                    lower(*url->scheme()) == "https";
    if (connectPhase_) curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L);

    // Method and body.
    const std::string& method = request_->requestMethod();
    if (body_) {
        long long length = -1;
        if (auto cl = request_->headerField("Content-Length")) {
            char* end = nullptr;
            errno = 0;
            unsigned long long v = std::strtoull(cl->c_str(), &end, 10);
            if (errno == 0 && end && *end == '\0' && !cl->empty()) length = static_cast<long long>(v);
        }
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &ReadStream::onRead);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (body_->streamStatus() == ns::StreamStatus::NotOpen) body_->open();
    } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Header fields as the message has them; curl adds none of its own (Accept, Expect, chunking).
    curl_slist* list = nullptr;
    curl_slist* proxyList = nullptr;
    bool hasAccept = false;
    std::string line;
    for (const auto& [name, value] : request_->headerFields()) {
        if (equalsCaseless(name, "accept")) hasAccept = true;
        line.assign(name);
        if (value.empty()) {
            line += ';';
        } else {
            line.append(": ").append(value);
        }
        // Through a tunnel the proxy's credentials belong to the CONNECT, never to the origin.
        if (connectPhase_ && equalsCaseless(name, "proxy-authorization")) {
            proxyList = curl_slist_append(proxyList, line.c_str());
            continue;
        }
        list = curl_slist_append(list, line.c_str());
    }
    if (connectPhase_) {
        proxyHeaderList_ = proxyList;
        curl_easy_setopt(e, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        curl_easy_setopt(e, CURLOPT_PROXYHEADER, proxyList);
    }
    // Only a plain transfer hands its handle on: nothing of a secure session or a handshake may
    // carry over to the next stream.
    recyclable_ = lower(url->scheme().value_or("")) == "http" && proxy_.kind == ProxyConfiguration::Kind::None &&
                  !handshake_[0] && !handshake_[1] && !ssl_.identity;
    if (!hasAccept) list = curl_slist_append(list, "Accept:");
    // curl adds these two only to a request with a body; each entry costs curl a look-up per header.
    if (body_) {
        list = curl_slist_append(list, "Expect:");
        list = curl_slist_append(list, "Transfer-Encoding:");
    }
    headerList_ = list;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    return true;
}

bool ReadStream::open() {
    if (status_ != StreamStatus::NotOpen) return false;
    auto keep = shared_from_this();
    if (!driver_) driver_ = MultiDriver::forCurrentThread();
    status_ = StreamStatus::Opening;
    response_ = HTTPMessage::createEmptyResponse();
    const auto& url = request_->requestURL();
    std::string scheme = url && url->scheme() ? lower(*url->scheme()) : "";
    if (scheme != "http" && scheme != "https") {
        setError(makeError(ns::kURLErrorDomain, kURLErrorUnsupportedURL, "unsupported URL"));
        return false;
    }
    // A client identity that cannot be sent fails here, before any byte goes out.
    if (scheme == "https" && ssl_.identity) {
        if (auto bad = checkClientChain(*ssl_.identity, ssl_.certificates)) {
            setError(bad);
            return false;
        }
    }
    if (!configure() || !driver_->add(this)) {
        setError(makeError(kErrorDomainCFNetwork, 2, "cannot start the transfer"));
        return false;
    }
    status_ = StreamStatus::Open;
    updatePause();
    driver_->driveIfDue();  // the request goes out now, not a turn of the loop later
    return true;
}

void ReadStream::close() {
    if (status_ == StreamStatus::Closed) return;
    const bool endedWell = status_ == StreamStatus::AtEnd && transferEnded_;
    status_ = StreamStatus::Closed;
    client_ = nullptr;
    events_ = 0;
    if (driver_ && easy_) driver_->remove(this);
    if (easy_ && driver_) {
        // A plain transfer that ended as it should leaves nothing behind in its handle's state.
        bool keepConfigured = plain_ && endedWell && appliedPause_ == 0 && !pausedByBackpressure_;
        driver_->giveBackEasy(easy_, recyclable_, keepConfigured);
    } else if (easy_) {
        curl_easy_cleanup(static_cast<CURL*>(easy_));
    }
    easy_ = nullptr;
    if (headerList_) curl_slist_free_all(static_cast<curl_slist*>(headerList_));
    headerList_ = nullptr;
    if (proxyHeaderList_) curl_slist_free_all(static_cast<curl_slist*>(proxyHeaderList_));
    proxyHeaderList_ = nullptr;
    for (const auto& s : schedules_) {
        if (auto loop = s.loop.lock(); loop && eventSource_) loop->removeSource(eventSource_, s.mode);
    }
    schedules_.clear();
    if (eventSource_) eventSource_->invalidate();
    buffer_.clear();
    readPos_ = 0;
}

long ReadStream::read(uint8_t* out, std::size_t maxLength) {
    if (status_ == StreamStatus::Closed) return -1;
    if (status_ == StreamStatus::Error && !hasBytesAvailable()) return -1;
    std::size_t n = std::min(maxLength, buffer_.size() - readPos_);
    if (n > 0) {
        std::memcpy(out, buffer_.data() + readPos_, n);
        readPos_ += n;
        ++readsDuringDelivery_;
    }
    if (readPos_ == buffer_.size()) {
        buffer_.clear();
        readPos_ = 0;
    } else if (readPos_ > (1u << 20)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(readPos_));
        readPos_ = 0;
    }
    if (pausedByBackpressure_ && buffer_.size() - readPos_ < kLowWater) {
        pausedByBackpressure_ = false;
        updatePause();  // may hand over the held chunk at once
    }
    return static_cast<long>(n);
}

ns::Ref<HTTPMessage> ReadStream::responseHeader() const {
    if (!response_ || !response_->isHeaderComplete()) return nullptr;
    return response_;
}

uint64_t ReadStream::requestBytesWritten() const {
    if (easy_ && inMulti_) {
        curl_off_t up = 0;
        curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_SIZE_UPLOAD_T, &up);
        return static_cast<uint64_t>(up);
    }
    return bytesWritten_;
}

size_t ReadStream::onHeader(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<ReadStream*>(self);
    size_t len = size * n;
    s->headBytes_ += len;
    if (s->headBytes_ > kMaxHeadBytes) {
        s->headTooLarge_ = true;
        return 0;  // aborts the transfer
    }
    std::string_view line(data, len);
    if (s->connectPhase_ && !s->connectAnswer_) {
        // A kept tunnel carries the request straight on: no CONNECT answer comes.
        long connects = 0;
        curl_easy_getinfo(static_cast<CURL*>(s->easy_), CURLINFO_NUM_CONNECTS, &connects);
        if (connects == 0) s->connectPhase_ = false;
    }
    if (s->connectPhase_) {
        // The proxy's answer to the CONNECT: a 2xx opens the tunnel and the origin's answer follows.
        if (!s->connectAnswer_ || s->connectAnswer_->isHeaderComplete())
            s->connectAnswer_ = HTTPMessage::createEmptyResponse();
        if (s->connectAnswer_->appendResponseHeaderLine(line) && s->connectAnswer_->isHeaderComplete()) {
            int code = s->connectAnswer_->responseStatusCode();
            if (code >= 200 && code < 300) {
                s->connectPhase_ = false;
                s->connectAnswer_.reset();
            }
        }
        return len;
    }
    if (s->headHeld_) {
        // Another head follows the held one: that was a step of the handshake.
        s->headHeld_ = false;
        s->response_ = HTTPMessage::createEmptyResponse();
    }
    if (!s->response_->appendResponseHeaderLine(line)) {
        // Not a status line: curl rejects such answers itself; keep nothing.
        return len;
    }
    if (s->response_->isHeaderComplete()) {
        int code = s->response_->responseStatusCode();
        if (code >= 100 && code < 200 && code != 101) return len;  // interim answer: the real head follows
        if (s->isHandshakeStep(*s->response_)) {
            s->headHeld_ = true;
            return len;
        }
        s->headEventPending_ = true;
        s->signal();
    }
    return len;
}

bool ReadStream::isHandshakeStep(const HTTPMessage& head) const {
    // curl may answer any challenge of that side itself (the handshake, or a restart of it on a kept
    // connection); what it answers has no body for us, what it gives up on does, or ends the transfer.
    int code = head.responseStatusCode();
    return (code == 401 && handshake_[0]) || (code == 407 && handshake_[1]);
}

void ReadStream::releaseHeldHead() {
    if (!headHeld_) return;
    headHeld_ = false;
    headEventPending_ = true;
    signal();
}

size_t ReadStream::onWrite(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<ReadStream*>(self);
    size_t len = size * n;
    s->releaseHeldHead();  // body bytes: the held head was the answer after all
    if (s->buffer_.size() - s->readPos_ >= kHighWater) {
        s->pausedByBackpressure_ = true;
        s->appliedPause_ = CURLPAUSE_RECV;
        return CURL_WRITEFUNC_PAUSE;  // handed over again when unpaused
    }
    s->buffer_.insert(s->buffer_.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + len);
    s->signal();
    return len;
}

size_t ReadStream::onRead(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<ReadStream*>(self);
    if (!s->body_) return 0;
    long got = s->body_->read(reinterpret_cast<uint8_t*>(data), size * n);
    if (got < 0) return CURL_READFUNC_ABORT;
    return static_cast<size_t>(got);
}

void ReadStream::updatePause() {
    if (!easy_ || !inMulti_) return;
    int want = schedules_.empty() ? CURLPAUSE_ALL : (pausedByBackpressure_ ? CURLPAUSE_RECV : CURLPAUSE_CONT);
    if (want == appliedPause_) return;
    appliedPause_ = want;  // before the call: unpausing may hand over a chunk that pauses again
    curl_easy_pause(static_cast<CURL*>(easy_), want);
}

void ReadStream::signal() {
    // Already signalled: its loop (this thread's, busy here) runs the delivery anyway.
    if (eventSource_ && !schedules_.empty() && !eventSource_->isSignalled()) {
        eventSource_->signal();
    }
}

void ReadStream::deliver() {
    if (status_ == StreamStatus::Closed || !client_) return;
    auto keep = shared_from_this();
    auto client = client_;
    StreamEventType event = kStreamEventNone;
    if (hasBytesAvailable() || headEventPending_) {
        headEventPending_ = false;
        event = kStreamEventHasBytesAvailable;
    } else if (transferEnded_ && !endDelivered_) {
        endDelivered_ = true;
        event = error_ ? kStreamEventErrorOccurred : kStreamEventEndEncountered;
    }
    if (event == kStreamEventNone) return;
    uint64_t readsBefore = readsDuringDelivery_;
    if (events_ & event) client(*this, event);
    if (status_ == StreamStatus::Closed) return;
    bool progressed = readsDuringDelivery_ != readsBefore || !(events_ & event);
    if ((hasBytesAvailable() && progressed) || (transferEnded_ && !endDelivered_ && !hasBytesAvailable())) signal();
}

void ReadStream::setError(ns::Ref<ns::Error> error) {
    error_ = std::move(error);
    status_ = StreamStatus::Error;
    transferEnded_ = true;
    signal();
}

void ReadStream::transferDone(int code) {
    CURL* e = static_cast<CURL*>(easy_);
    curl_off_t up = 0;
    long connects = 0;
    curl_easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects);
    bytesWritten_ = static_cast<uint64_t>(up);
    reused_ = connects == 0;
    transferEnded_ = true;
    releaseHeldHead();  // nothing followed it: it is the answer
    if (code != CURLE_OK && connectPhase_ && connectAnswer_ && connectAnswer_->isHeaderComplete() &&
        connectAnswer_->responseStatusCode() == 407) {
        // The proxy wants credentials for the tunnel: hand its challenge over as the answer.
        response_ = connectAnswer_;
        headEventPending_ = true;
        status_ = StreamStatus::AtEnd;
        signal();
        return;
    }
    if (code == CURLE_OK) {
        status_ = StreamStatus::AtEnd;
        signal();
        return;
    }
    std::string text =
        errorBuffer_[0] ? std::string(errorBuffer_) : std::string(curl_easy_strerror(static_cast<CURLcode>(code)));
    bool gotHead = response_ && response_->isHeaderComplete();
    long osErrno = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
    ns::Ref<ns::Error> err;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            err = makeError(ns::kURLErrorDomain, kURLErrorCannotFindHost, text);
            break;
        case CURLE_COULDNT_CONNECT:
            err = makeError(ns::kPOSIXErrorDomain, osErrno ? osErrno : ECONNREFUSED, text);
            break;
        case CURLE_OPERATION_TIMEDOUT:
            err = makeError(ns::kURLErrorDomain, kURLErrorTimedOut, text);
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            err = makeError(kErrorDomainOSStatus, kSSLErrorCertificateRejected, text);
            break;
        case CURLE_SSL_CONNECT_ERROR: {
            std::string l = lower(text);
            bool closed = l.find("syscall") != std::string::npos || l.find("eof") != std::string::npos ||
                          l.find("reset") != std::string::npos;
            err = makeError(kErrorDomainOSStatus, closed ? kSSLErrorClosedDuringHandshake : kSSLErrorGeneric, text);
            break;
        }
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            err = makeError(kErrorDomainOSStatus, kSSLErrorGeneric, text);
            break;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            // Only a kept connection that died before answering counts as lost (and may be retried):
            // a fresh one that broke off mid-answer is a plain failure.
            if (reused_ && !gotHead) {
                err = makeError(ns::kURLErrorDomain, kURLErrorNetworkConnectionLost, text);
            } else {
                err = makeError(ns::kPOSIXErrorDomain, ECONNRESET, text);
            }
            break;
        case CURLE_WRITE_ERROR:
            if (headTooLarge_) {
                err = makeError(kErrorDomainCFNetwork, kHTTPHeadTooLarge, "the response head is too large");
                break;
            }
            [[fallthrough]];
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_HTTP2:
            err = makeError(kErrorDomainCFNetwork, kHTTPParseFailure, text);
            break;
        default:
            err = makeError(kErrorDomainCFNetwork, 10000 + code, text);
            break;
    }
    error_ = err;
    status_ = StreamStatus::Error;
    signal();
}

}  // namespace cfnet
