// HTTP read streams on the run loop: events in the stream's modes only, pausing off the loop, the
// body of a streamed request, errors by meaning, and the system proxy lookup.
#include <gtest/gtest.h>

#include <cerrno>

#include "fakes/kit/FakeServer.h"
#include "fakes/kit/RawServer.h"
#include "platform/cfnet/ProxySettings.h"
#include "platform/cfnet/ReadStream.h"
#include "platform/cfnet/StreamErrors.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"

using fakes::RecordedRequest;
using fakes::Response;

namespace {

// What a stream's client has seen so far. The error is meaningful once ended is set, since both
// are filled in by the same final event.
struct Collected {
    std::string body;
    std::vector<cfnet::StreamEventType> events;
    bool ended = false;
    ns::Ref<ns::Error> error;
};

// An empty body gives a plain request, any other a streamed one. The stream of the body does not
// set its length on the message, so Content-Length is put there by hand.
ns::Ref<cfnet::ReadStream> makeStream(const std::string& address, const std::string& method = "GET",
                                      const std::string& body = "") {
    auto message = cfnet::HTTPMessage::createRequest(method, ns::URL::withString(address), cfnet::kHTTPVersion1_1);
    if (body.empty()) return cfnet::ReadStream::createForHTTPRequest(message);
    message->setHeaderField("Content-Length", std::to_string(body.size()));
    return cfnet::ReadStream::createForStreamedHTTPRequest(
        message, ns::InputStream::inputStreamWithData(ns::Data::withString(body)));
}

// The client keeps a reference to c, so c must live as long as events can still arrive. Each event
// makes one read of at most 4096 bytes and relies on being called again while bytes remain: a body
// of 100000 bytes takes at least 25 events.
void collect(const ns::Ref<cfnet::ReadStream>& s, Collected& c) {
    s->setClient(
        cfnet::kStreamEventHasBytesAvailable | cfnet::kStreamEventErrorOccurred | cfnet::kStreamEventEndEncountered,
        [&c](cfnet::ReadStream& stream, cfnet::StreamEventType e) {
            c.events.push_back(e);
            if (e == cfnet::kStreamEventHasBytesAvailable) {
                uint8_t buf[4096];
                long n = stream.read(buf, sizeof buf);
                // A result of zero or below is skipped; cast to size_t, a negative one would
                // become a huge length.
                if (n > 0) c.body.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
            } else {
                // A clean end and a failure both finish here, and the stream's error, null after a
                // clean end, tells them apart.
                c.ended = true;
                c.error = stream.streamError();
            }
        });
}

}  // namespace

TEST(ReadStream, DeliversHeadThenBodyThenEnd) {
    fakes::FakeServer server;
    std::string text(100000, 'r');
    server.get("/x", [&](const RecordedRequest&) { return Response::text(text).header("X-Test", "yes"); });
    server.start();
    auto s = makeStream(server.url("/x"));
    Collected c;
    collect(s, c);
    // The client and the schedule are in place before open(), so no event can come before there is
    // somewhere to deliver it.
    s->scheduleWithRunLoop(ns::RunLoop::current(), ns::kDefaultRunLoopMode);
    ASSERT_TRUE(s->open());
    // The wait ends when the condition holds or ten seconds have passed, so a lost event fails the
    // test instead of hanging it.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return c.ended; }, 10));
    EXPECT_FALSE(c.error);
    EXPECT_EQ(c.body, text);
    EXPECT_EQ(c.events.back(), cfnet::kStreamEventEndEncountered);
    auto head = s->responseHeader();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->responseStatusCode(), 200);
    EXPECT_EQ(head->headerField("x-test"), "yes");
    // A header that the message does not name must not be added on the way out.
    EXPECT_EQ(server.requests().at(0).hasHeader("Accept"), false);
}

TEST(ReadStream, StreamedBodyGoesOutWithItsLength) {
    fakes::FakeServer server;
    server.route("PUT", "/up", [](const RecordedRequest& q) { return Response::text(q.method + ":" + q.body); });
    server.start();
    std::string body(70000, 'u');
    auto s = makeStream(server.url("/up"), "PUT", body);
    Collected c;
    collect(s, c);
    s->scheduleWithRunLoop(ns::RunLoop::current(), ns::kDefaultRunLoopMode);
    ASSERT_TRUE(s->open());
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return c.ended; }, 10));
    EXPECT_EQ(c.body, "PUT:" + body);
    // Counts the body's bytes alone; the request head is not included.
    EXPECT_EQ(s->requestBytesWritten(), body.size());
    auto seen = server.requests().at(0);
    // The length is known beforehand, so the body goes out unchunked, and without asking the
    // server for leave to send it.
    EXPECT_FALSE(seen.hasHeader("Expect"));
    EXPECT_FALSE(seen.hasHeader("Transfer-Encoding"));
}

// A plain GET hands its handle on with its options kept: what the next stream asks for is what goes
// out, whatever came before it on the thread.
TEST(ReadStream, AKeptHandleCarriesNothingOfTheStreamBefore) {
    fakes::FakeServer server;
    server.get("/x", [](const RecordedRequest&) { return Response::text("body"); });
    server.route("HEAD", "/x", [](const RecordedRequest&) { return Response::text("body"); });
    server.route("PUT", "/x", [](const RecordedRequest& q) { return Response::text("put:" + q.body); });
    server.start();
    struct Step {
        std::string method, header, body, version, expectedBody;
    };
    // The order matters, as each change is followed by a step that would show a leftover: HTTP/1.0
    // by 1.1, HEAD by a GET that must have a body again, PUT by a GET that must send none. Header
    // names differ from step to step so that a stray one can be traced to its origin. HEAD expects
    // an empty body although its handler supplies one, because a HEAD answer carries no content.
    const std::vector<Step> steps = {
        {"GET", "X-One", "", cfnet::kHTTPVersion1_1, "body"},
        {"GET", "X-Two", "", cfnet::kHTTPVersion1_0, "body"},
        {"HEAD", "X-Three", "", cfnet::kHTTPVersion1_1, ""},
        {"GET", "X-Four", "", cfnet::kHTTPVersion1_1, "body"},
        {"PUT", "X-Five", "sent", cfnet::kHTTPVersion1_1, "put:sent"},
        {"GET", "X-Six", "", cfnet::kHTTPVersion1_1, "body"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.method + " " + step.header);
        auto message =
            cfnet::HTTPMessage::createRequest(step.method, ns::URL::withString(server.url("/x")), step.version);
        message->setHeaderField(step.header, "1");
        ns::Ref<cfnet::ReadStream> s;
        if (step.body.empty()) {
            s = cfnet::ReadStream::createForHTTPRequest(message);
        } else {
            message->setHeaderField("Content-Length", std::to_string(step.body.size()));
            s = cfnet::ReadStream::createForStreamedHTTPRequest(
                message, ns::InputStream::inputStreamWithData(ns::Data::withString(step.body)));
        }
        Collected c;
        collect(s, c);
        s->scheduleWithRunLoop(ns::RunLoop::current(), ns::kDefaultRunLoopMode);
        ASSERT_TRUE(s->open());
        ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return c.ended; }, 10));
        // Closing inside the loop finishes each stream before the next one opens on the same
        // thread.
        s->close();
        EXPECT_FALSE(c.error);
        EXPECT_EQ(c.body, step.expectedBody);
        // Indexing by step relies on exactly one request per step; a repeated request would shift
        // the later ones.
        auto seen = server.requests().at(i);
        EXPECT_EQ(seen.method, step.method);
        EXPECT_EQ(seen.version, step.version);
        EXPECT_TRUE(seen.hasHeader(step.header));
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(seen.hasHeader(steps[j].header)) << steps[j].header;
    }
}

TEST(ReadStream, EventsComeOnlyInTheModeTheStreamIsScheduledIn) {
    fakes::FakeServer server;
    server.get("/x", [](const RecordedRequest&) { return Response::text("moded"); });
    server.start();
    auto s = makeStream(server.url("/x"));
    Collected c;
    collect(s, c);
    auto loop = ns::RunLoop::current();
    // The stream is scheduled in this one mode, so the run of the default mode below must deliver
    // nothing, though the server has had time to answer.
    s->scheduleWithRunLoop(loop, "OtherMode");
    ASSERT_TRUE(s->open());
    loop->runUntil([] { return false; }, 0.3);  // the default mode
    EXPECT_TRUE(c.events.empty());
    // Events arrive once the stream's own mode is run, and the deadline keeps a missing end event
    // from looping forever.
    auto until = ns::Clock::realNow() + 10;
    while (!c.ended && ns::Clock::realNow() < until) loop->runMode("OtherMode", 0.1, true);
    EXPECT_EQ(c.body, "moded");
}

TEST(ReadStream, OffTheRunLoopTheTransferPauses) {
    fakes::FakeServer server;
    server.get("/big", [](const RecordedRequest&) {
        Response r;
        // 8388608 bytes, so large that the transfer is far from finished when the first bytes
        // arrive and the stream is taken off the loop.
        r.generatedBodySize = 8u << 20;
        return r;
    });
    server.start();
    auto s = makeStream(server.url("/big"));
    Collected c;
    collect(s, c);
    auto loop = ns::RunLoop::current();
    s->scheduleWithRunLoop(loop, ns::kDefaultRunLoopMode);
    ASSERT_TRUE(s->open());
    ASSERT_TRUE(loop->runUntil([&] { return c.body.size() > 0; }, 10));
    s->unscheduleFromRunLoop(loop, ns::kDefaultRunLoopMode);
    // Half a second of running the loop without the stream must not add a byte to this count.
    std::size_t before = c.body.size();
    loop->runUntil([] { return false; }, 0.5);
    EXPECT_EQ(c.body.size(), before);
    // Scheduling again resumes the same transfer; the length and the samples below show that the
    // pause neither lost nor repeated data.
    s->scheduleWithRunLoop(loop, ns::kDefaultRunLoopMode);
    ASSERT_TRUE(loop->runUntil([&] { return c.ended; }, 20));
    EXPECT_FALSE(c.error);
    ASSERT_EQ(c.body.size(), 8u << 20);
    // The step is three more than the 4096-byte read buffer, so the samples fall at shifting
    // places within it. That makes 2047 checks over the whole body instead of eight million.
    for (std::size_t i = 0; i < c.body.size(); i += 4099) ASSERT_EQ(c.body[i], fakes::generatedByte(i)) << i;
}

TEST(ReadStream, ErrorsByMeaning) {
    fakes::RawServer garbage(fakes::RawServer::garbageStatusLine());
    garbage.start();
    // Started only to obtain a port and stopped at once, so that nothing listens there and the
    // connection is refused.
    fakes::RawServer gone(fakes::RawServer::neverAnswers());
    int port = gone.start();
    gone.stop();
    // The domain depends on how far the request got: a connection that fails is a POSIX error,
    // while an answer that is not HTTP is a CFNetwork error.
    struct Case {
        std::string address;
        std::string domain;
    } cases[] = {
        {garbage.url("/"), cfnet::kErrorDomainCFNetwork},
        {"http://127.0.0.1:" + std::to_string(port) + "/", ns::kPOSIXErrorDomain},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.address);
        auto s = makeStream(k.address);
        Collected c;
        collect(s, c);
        s->scheduleWithRunLoop(ns::RunLoop::current(), ns::kDefaultRunLoopMode);
        // Opening succeeds even for an address that is bound to fail; the failure arrives later as
        // an event.
        ASSERT_TRUE(s->open());
        ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return c.ended; }, 10));
        ASSERT_TRUE(c.error);
        EXPECT_EQ(c.error->domain(), k.domain);
        EXPECT_EQ(c.events.back(), cfnet::kStreamEventErrorOccurred);
    }
}

TEST(ReadStream, OnlyHttpAndHttpsAreAllowed) {
    auto s = makeStream("ftp://127.0.0.1/file");
    // An unsupported scheme is refused by open() itself, with the error ready on the stream, so no
    // run loop is needed.
    EXPECT_FALSE(s->open());
    ASSERT_TRUE(s->streamError());
    EXPECT_EQ(s->streamError()->code(), cfnet::kURLErrorUnsupportedURL);
}

TEST(StreamErrors, ConnectionLostAndSecureTransportByMeaning) {
    // Neither test goes by the domain alone: EPIPE and ENOTCONN count as a lost connection but
    // ECONNRESET does not, and of the two OSStatus codes just -9807 counts as secure transport.
    struct Case {
        std::string domain;
        long code;
        bool lost, tls;
    } cases[] = {
        {ns::kPOSIXErrorDomain, EPIPE, true, false},       {ns::kPOSIXErrorDomain, ENOTCONN, true, false},
        {ns::kPOSIXErrorDomain, ECONNRESET, false, false}, {ns::kURLErrorDomain, -1005, true, false},
        {cfnet::kErrorDomainOSStatus, -9807, false, true}, {cfnet::kErrorDomainOSStatus, -9819, false, false},
    };
    for (const auto& c : cases) {
        auto e = ns::Error::make(c.domain, c.code);
        EXPECT_EQ(cfnet::isConnectionLostError(e), c.lost) << c.domain << c.code;
        EXPECT_EQ(cfnet::isSecureTransportError(e), c.tls) << c.domain << c.code;
    }
}

TEST(ProxySettings, LookupForAURL) {
    auto url = ns::URL::withString("http://example.com/");
    // With no proxy configured on the machine the answer is one entry of type none, not an empty
    // list. Null settings give a null list instead.
    auto none = cfnet::copyProxiesForURL(url, cfnet::copySystemProxySettings());
    ASSERT_TRUE(none);
    ASSERT_EQ(none->count(), 1u);
    auto* entry = ns::as<ns::Dictionary>(none->objectAtIndex(0));
    ASSERT_TRUE(entry);
    EXPECT_EQ(*ns::asString(entry->objectForStringKey(cfnet::kProxyTypeKey)), cfnet::kProxyTypeNone);
    EXPECT_FALSE(cfnet::copyProxiesForURL(url, nullptr));

    auto settings = ns::MutableDictionary::dictionary();
    // The proxy takes effect through three entries together: the enable flag, the host and the
    // port.
    settings->setObject(ns::num(1), ns::str(cfnet::kHTTPEnable));
    settings->setObject(ns::str("proxy.local"), ns::str(cfnet::kHTTPProxy));
    settings->setObject(ns::num(3128), ns::str(cfnet::kHTTPPort));
    auto list = cfnet::copyProxiesForURL(url, settings);
    auto* http = ns::as<ns::Dictionary>(list->objectAtIndex(0));
    EXPECT_EQ(*ns::asString(http->objectForStringKey(cfnet::kProxyTypeKey)), cfnet::kProxyTypeHTTP);
    EXPECT_EQ(*ns::asString(http->objectForStringKey(cfnet::kProxyHostNameKey)), "proxy.local");
    // An https address is not sent through the http proxy.
    auto secure = cfnet::copyProxiesForURL(ns::URL::withString("https://example.com/"), settings);
    EXPECT_EQ(*ns::asString(ns::as<ns::Dictionary>(secure->objectAtIndex(0))->objectForStringKey(cfnet::kProxyTypeKey)),
              cfnet::kProxyTypeNone);
}
