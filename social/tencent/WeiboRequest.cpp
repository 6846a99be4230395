/*
 * Carries one HTTP call from its parameters to a single outcome. connect builds the address and,
 * for POST, the multipart body, then gives the connection a Receiver, which gathers the bytes and
 * passes the first outcome to finish; finish informs the delegate and then the owner. The
 * Receiver's done flag settles the race between an answer, a failure, an oversized body and a
 * disconnect. The Receiver refers to its request weakly, so somebody else must hold the request
 * until it ends.
 */
#include "social/tencent/WeiboRequest.h"

#include <atomic>

#include "platform/ns/String.h"
#include "platform/ui/graphics/Image.h"
#include "social/tencent/TCCommon.h"

namespace {
// Shared by all requests and read in connect, so a change reaches only calls connected afterwards.
std::atomic<double> gTimeout{60.0};
}

struct WeiboRequest::Receiver : ns::URLConnectionDelegate {
    std::weak_ptr<WeiboRequest> owner;
    ns::Ref<ns::MutableData> data;
    bool done = false;

    void didReceiveResponse(ns::URLConnection&, const ns::Ref<ns::URLResponse>&) override {
        // Each response starts an empty body, so bytes gathered for an earlier response on the
        // same connection are dropped.
        data = ns::MutableData::make();
    }
    void didReceiveData(ns::URLConnection& connection, const ns::Ref<ns::Data>& chunk) override {
        if (!data) data = ns::MutableData::make();
        // Tested before appending, so the buffer never grows past the limit; a body of exactly
        // 2,097,152 bytes still passes.
        if (data->length() + chunk->length() > kMaximumBodyLength) {
            connection.cancel();
            end(nullptr, ns::Error::make(ns::kURLErrorDomain, ns::URLErrorDataLengthExceedsMaximum));
            return;
        }
        data->appendData(*chunk);
    }
    // Answers carry tokens (a refresh answer, or an address with access_token and openid): never on disk.
    std::optional<ns::CachedURLResponse> willCacheResponse(ns::URLConnection&, const ns::CachedURLResponse&) override {
        return std::nullopt;
    }
    // A reply without a body reaches the delegate as empty data, not as null.
    void didFinishLoading(ns::URLConnection&) override { end(data ? data : ns::MutableData::make(), nullptr); }
    void didFailWithError(ns::URLConnection&, const ns::Ref<ns::Error>& error) override { end(nullptr, error); }
    void end(const ns::Ref<ns::Data>& body, const ns::Ref<ns::Error>& error) {
        if (done) return;
        // Set before finish runs, because finish cancels the connection and its delegate may call
        // disconnect; neither can then produce a second outcome.
        done = true;
        if (auto r = owner.lock()) r->finish(body, error);
    }
};

void WeiboRequest::setTimeoutForTesting(double seconds) { gTimeout = seconds; }
double WeiboRequest::timeout() { return gTimeout.load(); }

ns::Ref<WeiboRequest> WeiboRequest::initWithURL(const std::string& url, const std::string& httpMethod,
                                                const ns::Ref<ns::MutableDictionary>& params,
                                                const std::weak_ptr<TCWBRequestOwner>& wbapi,
                                                const std::weak_ptr<TCWBRequestDelegate>& delegate) {
    auto r = std::make_shared<WeiboRequest>();
    r->url = url;
    r->httpMethod = httpMethod;
    r->params = params ? params : ns::MutableDictionary::dictionary();
    r->wbapi = wbapi;
    r->delegate = delegate;
    return r;
}

// Text fields are written while enumerating, but pictures and data are set aside in `files` so
// that they follow the text. Each text part ends by writing the opening line of the next part, so
// after the loop the body always ends with an opening line.
ns::Ref<ns::Data> WeiboRequest::postBodyHasRawData(bool* hasRawData) const {
    const std::string opening = std::string("--") + kBoundary + "\r\n";
    const std::string closing = std::string("\r\n--") + kBoundary + "--\r\n";
    auto body = ns::MutableData::make();
    body->appendString(opening);
    std::vector<std::pair<std::string, ns::Id>> files;
    params->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
        std::string name = key ? key->description() : "";
        if (std::dynamic_pointer_cast<ui::Image>(value) || std::dynamic_pointer_cast<ns::Data>(value)) {
            files.emplace_back(name, value);
            return;
        }
        std::string text = value ? value->description() : "(null)";
        body->appendString("Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + text + "\r\n");
        body->appendString(opening);
    });
    if (hasRawData) *hasRawData = !files.empty();
    if (files.empty()) {
        // Without files the last opening line would start a part that never comes: close the body instead.
        body->mutableVector().resize(body->length() - opening.size());
        body->appendString(std::string("--") + kBoundary + "--\r\n");
        return body;
    }
    for (const auto& [name, value] : files) {
        body->appendString("Content-Disposition: form-data; name=\"" + name + "\"; filename=\"file\"\r\n");
        if (auto image = std::dynamic_pointer_cast<ui::Image>(value)) {
            body->appendString("Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n");
            // If the picture yields no PNG, the part keeps its headers and has no content.
            if (auto png = ui::imagePNGRepresentation(image)) body->appendData(*png);
        } else {
            body->appendString("Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n");
            body->appendData(*std::static_pointer_cast<ns::Data>(value));
        }
        body->appendString(closing);
    }
    return body;
}

void WeiboRequest::connect() {
    auto address = ns::URL::withString(TCCommon::serializeURL(url, params, httpMethod));
    auto request = ns::URLRequest::requestWithURL(address, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                                                  gTimeout.load());
    request->HTTPMethod = httpMethod;
    if (httpMethod == "POST") {
        bool raw = false;
        request->HTTPBody = postBodyHasRawData(&raw);
        request->setValueForHTTPHeaderField(std::string("multipart/form-data; boundary=") + kBoundary, "Content-Type");
    }
    receiver_ = std::make_shared<Receiver>();
    // The request must already be held by a shared pointer, as initWithURL returns it; otherwise
    // shared_from_this throws.
    receiver_->owner = std::static_pointer_cast<WeiboRequest>(shared_from_this());
    if (!address) {
        // An address that does not parse fails like any load, on the next turn of the loop.
        auto receiver = receiver_;
        // The receiver is captured, not the request: a disconnect before the next turn sets its
        // done flag, and the queued failure is then dropped.
        ns::RunLoop::current()->perform(
            [receiver] { receiver->end(nullptr, ns::Error::make(ns::kURLErrorDomain, ns::URLErrorBadURL)); });
        return;
    }
    connection_ = ns::URLConnection::connectionWithRequest(request, receiver_, true);
    if (connection_) connected_ = ns::Activity::begin("microblog requests pending");
}

void WeiboRequest::disconnect() {
    // Already false while finish is calling the delegate, since done is set by then. A disconnect
    // from inside that callback therefore leaves telling the owner to finish, and the owner hears
    // once.
    const bool pending = receiver_ && !receiver_->done;
    if (receiver_) receiver_->done = true;
    if (connection_) connection_->cancel();
    connection_ = nullptr;
    connected_.reset();
    receiver_ = nullptr;
    // A cancelled request has ended too: its owner lets go of it. Its delegate still hears nothing.
    if (!pending) return;
    // Unlike shared_from_this, this gives null instead of throwing when no shared pointer holds
    // the request any more; the owner is then not told.
    auto self = std::static_pointer_cast<WeiboRequest>(weak_from_this().lock());
    if (auto owner = wbapi.lock(); owner && self) owner->requestDidFinish(self);
}

void WeiboRequest::finish(const ns::Ref<ns::Data>& data, const ns::Ref<ns::Error>& error) {
    auto self = std::static_pointer_cast<WeiboRequest>(shared_from_this());
    if (connection_) connection_->cancel();
    connection_ = nullptr;
    connected_.reset();
    if (auto d = delegate.lock()) {
        if (error) {
            d->didFailWithError(error, reqNo);
        } else {
            d->didReceiveRawData(data, reqNo);
        }
    }
    // Comes after the delegate, so the owner still has its entry for this request while the reply
    // is being handled.
    if (auto owner = wbapi.lock()) owner->requestDidFinish(self);
}
