// An HTTP read stream: sends one request (with its body pulled from an input stream when it has one)
// and hands back the response head and body. Its transfer runs on the multi-transfer driver of the
// thread that opens it, driven by that thread's run loop; its events (has bytes, error, end) are
// delivered to its client on that run loop, only in the modes the stream is scheduled in. Taking the
// stream off every run loop pauses its transfer; scheduling it again resumes it. One thread uses a
// stream: the one that scheduled and opened it. Closing (or dropping) the stream stops the transfer;
// its client is never called after close().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cfnet/Certificates.h"
#include "platform/cfnet/HTTPMessage.h"
#include "platform/ns/Error.h"
#include "platform/ns/InputStream.h"
#include "platform/ns/RunLoop.h"

namespace cfnet {

enum StreamEventType : unsigned {
    kStreamEventNone = 0,
    kStreamEventOpenCompleted = 1,
    kStreamEventHasBytesAvailable = 2,
    kStreamEventErrorOccurred = 8,
    kStreamEventEndEncountered = 16,
};

enum class StreamStatus { NotOpen, Opening, Open, Reading, AtEnd, Closed, Error };

struct SSLSettings {
    bool validatesCertificateChain = true;
    bool allowsExpiredCertificates = false;
    bool allowsAnyRoot = false;
    /// The name the certificate must carry; nullopt: the URL's host; "": no name check.
    std::optional<std::string> peerName;
    /// The client identity, sent with the further certificates after it as its chain.
    std::shared_ptr<Identity> identity;
    std::vector<std::shared_ptr<Certificate>> certificates;
};

struct ProxyConfiguration {
    enum class Kind { None, HTTP, HTTPS, SOCKS };
    Kind kind = Kind::None;
    std::string host;
    int port = 0;
};

class MultiDriver;

class ReadStream final : public ns::Object {
  public:
    using Client = std::function<void(ReadStream& stream, StreamEventType event)>;

    static ns::Ref<ReadStream> createForHTTPRequest(const ns::Ref<HTTPMessage>& request);
    /// The body comes from `body`, read as the transfer needs it; its length is the request's
    /// "Content-Length" (the body is never sent chunked when that is known).
    static ns::Ref<ReadStream> createForStreamedHTTPRequest(const ns::Ref<HTTPMessage>& request,
                                                            const ns::Ref<ns::InputStream>& body);

    ReadStream(ns::Ref<HTTPMessage> request, ns::Ref<ns::InputStream> body);
    ~ReadStream() override;

    /// Events in `events` (a mask) go to `client`; an empty client unregisters. False once closed.
    bool setClient(unsigned events, Client client);
    void scheduleWithRunLoop(const ns::Ref<ns::RunLoop>& loop, const std::string& mode);
    void unscheduleFromRunLoop(const ns::Ref<ns::RunLoop>& loop, const std::string& mode);
    bool isScheduled() const { return !schedules_.empty(); }

    // Properties; set them before open().
    /// Ask to keep the connection for later streams (true) or to use a fresh one and close it after.
    void setAttemptPersistentConnection(bool attempt) { persistent_ = attempt; }
    /// Streams with the same id share a connection; a new id starts on a fresh connection.
    void setStreamID(int id) { streamID_ = id; }
    void setSSLSettings(SSLSettings settings) { ssl_ = std::move(settings); }
    void setProxy(ProxyConfiguration proxy) { proxy_ = std::move(proxy); }

    /// Starts the transfer; false when it cannot start (the error says why).
    bool open();
    void close();
    StreamStatus streamStatus() const { return status_; }
    ns::Ref<ns::Error> streamError() const { return error_; }

    bool hasBytesAvailable() const { return readPos_ < buffer_.size(); }
    /// Up to maxLength bytes of body: the count, 0 when none are buffered, -1 after an error or close.
    long read(uint8_t* buffer, std::size_t maxLength);

    /// The response head once it is complete (before any body byte is readable), else nil.
    ns::Ref<HTTPMessage> responseHeader() const;
    /// Request body bytes handed to the connection so far.
    uint64_t requestBytesWritten() const;
    /// True when the transfer went over a connection kept from an earlier stream.
    bool reusedConnection() const { return reused_; }

  private:
    friend class MultiDriver;
    struct Schedule {
        std::weak_ptr<ns::RunLoop> loop;
        std::string mode;
    };

    static size_t onHeader(char* data, size_t size, size_t n, void* self);
    static size_t onWrite(char* data, size_t size, size_t n, void* self);
    static size_t onRead(char* data, size_t size, size_t n, void* self);

    bool configure();
    void signal();
    void deliver();
    void updatePause();
    // Driver: the transfer ended with curl's result.
    void transferDone(int curlCode);
    void setError(ns::Ref<ns::Error> error);
    bool isHandshakeStep(const HTTPMessage& head) const;
    void releaseHeldHead();

    ns::Ref<HTTPMessage> request_;
    ns::Ref<ns::InputStream> body_;
    ns::Ref<HTTPMessage> response_;
    std::vector<Schedule> schedules_;
    ns::Ref<ns::RunLoopSource> eventSource_;
    Client client_;
    unsigned events_ = 0;
    StreamStatus status_ = StreamStatus::NotOpen;
    ns::Ref<ns::Error> error_;

    bool persistent_ = true;
    int streamID_ = 0;
    SSLSettings ssl_;
    std::vector<Certificate> extraRoots_;
    std::string clientChainPEM_;
    ProxyConfiguration proxy_;
    // An https request through an HTTP proxy goes through a CONNECT tunnel; the proxy's answer to the
    // CONNECT is read apart, and a 407 there becomes the stream's response (to be answered with
    // credentials like any proxy challenge).
    bool connectPhase_ = false;
    // With NTLM the transport answers the challenges of the handshake itself: a head that carries
    // the next step of it is held back until it is clear whether another head follows.
    // With NTLM the transport answers the challenges of the handshake itself: a challenge of that
    // side is held back until it is clear whether another head follows.
    bool handshake_[2] = {false, false};  // server, proxy
    bool headHeld_ = false;
    ns::Ref<HTTPMessage> connectAnswer_;
    void* proxyHeaderList_ = nullptr;  // curl_slist*

    std::shared_ptr<MultiDriver> driver_;
    void* easy_ = nullptr;        // CURL*
    void* headerList_ = nullptr;  // curl_slist*
    char errorBuffer_[256] = {};
    bool inMulti_ = false;
    bool recyclable_ = false;  // the easy handle may serve another stream after this one
    bool plain_ = false;       // a plain GET over http: its handle keeps its options for the next one
    bool pausedByBackpressure_ = false;
    int appliedPause_ = 0;  // the curl pause mask in force
    bool transferEnded_ = false;
    bool endDelivered_ = false;
    bool headEventPending_ = false;
    bool reused_ = false;
    std::size_t headBytes_ = 0;
    bool headTooLarge_ = false;
    uint64_t bytesWritten_ = 0;
    uint64_t readsDuringDelivery_ = 0;
    std::vector<uint8_t> buffer_;
    std::size_t readPos_ = 0;
};

}  // namespace cfnet
