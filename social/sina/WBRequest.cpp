/*
 * Runs one HTTP exchange from parameters to a parsed answer. connect() builds the address and
 * body, starts the connection with a Receiver that points back weakly, and arms a timer that is
 * restarted when the head or data arrives. Data gathers in responseData_ until the load ends, then
 * passes through handleResponseData and parseJSONData to the delegate. connection_ marks a live
 * exchange: it is cleared before an outcome is reported, so late data, a late end or a late timer
 * does nothing. connect() needs a request owned by a shared pointer, because it calls
 * shared_from_this().
 */
#include "social/sina/WBRequest.h"

#include "json/zkjson/ZKJsonDeserializing.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Format.h"
#include "platform/ns/String.h"
#include "platform/ns/URL.h"
#include "platform/ns/URLRequest.h"
#include "platform/ui/graphics/Image.h"
#include "social/sina/NSString+WBEncode.h"

namespace {

// Shared by all requests and read whenever a timer is armed, so a change also reaches a running
// exchange at its next arrival.
double gTimeout = 180.0;

// Gives null for anything but a string. The pointer reaches into the object and is good only while
// that object lives.
const std::string* textOf(const ns::Id& o) {
    auto* s = ns::as<ns::String>(o);
    return s ? &s->str() : nullptr;
}

}  // namespace

// The connection keeps its delegate until the load ends; the request may be gone by then.
struct WBRequest::Receiver : ns::URLConnectionDelegate {
    // A strong link here would close a ring of request, connection and receiver, and none of them
    // would be freed.
    ns::Weak<WBRequest> owner;
    void didReceiveResponse(ns::URLConnection&, const ns::Ref<ns::URLResponse>& response) override {
        auto self = owner.lock();
        if (!self) return;
        // A new head starts an empty buffer, so bytes gathered under an earlier head are dropped.
        self->responseData_ = ns::MutableData::make();
        self->armTimeout();
        if (auto d = self->delegate.lock()) d->requestDidReceiveResponse(*self, response);
    }
    void didReceiveData(ns::URLConnection&, const ns::Ref<ns::Data>& data) override {
        if (auto self = owner.lock()) self->received(data);
    }
    // Calls carry the access token in their address and the token exchange answers with one: never on disk.
    std::optional<ns::CachedURLResponse> willCacheResponse(ns::URLConnection&, const ns::CachedURLResponse&) override {
        return std::nullopt;
    }
    void didFinishLoading(ns::URLConnection&) override {
        auto self = owner.lock();
        if (!self || !self->connection_) return;
        // Taken before release(), which clears responseData_. A load that ends without head or
        // data hands on empty data, not null.
        ns::Ref<ns::Data> data = self->responseData_ ? self->responseData_ : ns::Data::withBytes(nullptr, 0);
        // The state is cleared before the delegate hears, so a delegate that calls connect() again
        // from its callback does not have the new exchange wiped afterwards.
        self->release();
        self->handleResponseData(data);
    }
    void didFailWithError(ns::URLConnection&, const ns::Ref<ns::Error>& error) override {
        auto self = owner.lock();
        if (!self || !self->connection_) return;
        self->release();
        self->failedWithError(error);
    }
};

double WBRequest::timeoutInterval() { return gTimeout; }
void WBRequest::setTimeoutIntervalForTesting(double seconds) { gTimeout = seconds; }

ns::Ref<WBRequest> WBRequest::requestWithURL(const std::string& url, const std::string& httpMethod,
                                             const ns::Ref<ns::Dictionary>& params, int postDataType,
                                             const ns::Ref<ns::Dictionary>& httpHeaderFields,
                                             const ns::Weak<WBRequestDelegate>& delegate) {
    auto r = std::make_shared<WBRequest>();
    r->url = url;
    r->httpMethod = httpMethod;
    r->params = params;
    r->postDataType = postDataType;
    r->httpHeaderFields = httpHeaderFields;
    r->delegate = delegate;
    return r;
}

ns::Ref<WBRequest> WBRequest::requestWithAccessToken(const std::string& accessToken, const std::string& url,
                                                     const std::string& httpMethod,
                                                     const ns::Ref<ns::Dictionary>& params, int postDataType,
                                                     const ns::Ref<ns::Dictionary>& httpHeaderFields,
                                                     const ns::Weak<WBRequestDelegate>& delegate) {
    auto copy = ns::MutableDictionary::dictionary();
    if (params)
        params->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool&) { copy->setObject(v, k); });
    // Set after the copying, so this token replaces an "access_token" the caller passed.
    copy->setObject(ns::str(accessToken), "access_token");
    return requestWithURL(url, httpMethod, copy, postDataType, httpHeaderFields, delegate);
}

std::string WBRequest::serializeURL(const std::string& url, const ns::Ref<ns::Dictionary>& params,
                                    const std::string& httpMethod) {
    if (httpMethod != "GET") return url;
    // With the pair count=5, "a/b.json" becomes "a/b.json?count=5" and "a/b.json?x=1" becomes
    // "a/b.json?x=1&count=5". The joiner is added even when no pair follows.
    const char* joiner = url.find('?') == std::string::npos ? "?" : "&";
    return url + joiner + stringFromDictionary(params);
}

std::string WBRequest::stringFromDictionary(const ns::Ref<ns::Dictionary>& dict) {
    std::string out;
    if (!dict) return out;
    dict->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
        const std::string* k = textOf(key);
        const std::string* v = textOf(value);
        // A number is skipped too, so callers must pass it as text. The "&" depends on what is
        // already written, not on position: "a" = "1", a numeric "b" and "c" = "3", met in that
        // order, give "a=1&c=3".
        if (!k || !v) return;
        if (!out.empty()) out += '&';
        out += *k + "=" + URLEncodedString(*v);
    });
    return out;
}

void WBRequest::appendUTF8Body(ns::MutableData& body, const std::string& dataString) {
    body.appendBytes(dataString.data(), dataString.size());
}

WBRequest::~WBRequest() {
    // Neither step tells the delegate. The timer must be invalidated here because the run loop may
    // hold it beyond this object.
    if (timeout_) timeout_->invalidate();
    if (connection_) connection_->cancel();
}

ns::Ref<ns::Data> WBRequest::postBody() const {
    // The same pair text that a GET puts in its address. A type that is neither of the two known
    // ones gives a null body.
    if (postDataType == kWBRequestPostDataTypeNormal) return ns::Data::withString(stringFromDictionary(params));
    if (postDataType != kWBRequestPostDataTypeMultipart) return nullptr;

    auto body = ns::MutableData::make();
    const std::string boundary = kBoundary;
    appendUTF8Body(*body, "--" + boundary + "\r\n");
    // Images and data are set aside during the enumeration, so the text fields come first whatever
    // order the dictionary yields.
    std::vector<std::pair<std::string, ns::Id>> files;
    if (params) {
        params->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
            std::string name = ns::format("%@", key);
            if (ns::as<ui::Image>(value) || ns::as<ns::Data>(value)) {
                files.emplace_back(name, value);
                return;
            }
            // Values go in as their printed text without escaping, so a number is kept here
            // although the form text drops it.
            appendUTF8Body(*body, ns::format("Content-Disposition: form-data; name=\"%@\"\r\n\r\n%@\r\n", key, value));
            appendUTF8Body(*body, "--" + boundary + "\r\n");
        });
    }
    for (const auto& [name, value] : files) {
        ns::Ref<ns::Data> bytes;
        if (auto image = ns::asRef<ui::Image>(value)) {
            bytes = ui::imagePNGRepresentation(image);
            appendUTF8Body(*body, "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"file.png\"\r\n");
            appendUTF8Body(*body, "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n");
        } else {
            bytes = ns::asRef<ns::Data>(value);
            appendUTF8Body(*body, "Content-Disposition: form-data; name=\"" + name + "\"\r\n");
            appendUTF8Body(*body, "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n");
        }
        // An image whose PNG encoding gives null still sends its part headers, with empty content.
        if (bytes) body->appendData(*bytes);
        appendUTF8Body(*body, "\r\n--" + boundary + "--\r\n");
    }
    return body;
}

void WBRequest::connect() {
    // Ends any exchange still running, so the object can be used again; the delegate stays set.
    disconnect();
    auto address = ns::URL::withString(serializeURL(url, params, httpMethod));
    if (!address) {
        // Reported from inside connect(), before it returns, so the caller must be ready for the
        // callback by then.
        failedWithError(ns::Error::make(ns::kURLErrorDomain, ns::URLErrorBadURL));
        return;
    }
    auto request =
        ns::URLRequest::requestWithURL(address, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, gTimeout);
    request->HTTPMethod = httpMethod;
    // A GET has its params in the address already and gets no body.
    if (httpMethod == "POST") {
        if (postDataType == kWBRequestPostDataTypeMultipart)
            request->setValueForHTTPHeaderField(std::string("multipart/form-data; boundary=") + kBoundary,
                                                "Content-Type");
        request->HTTPBody = postBody();
    }
    if (httpHeaderFields) {
        // The caller's fields are set last, so a "Content-Type" among them takes the place of the
        // multipart one and its boundary.
        httpHeaderFields->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
            request->setValueForHTTPHeaderField(ns::format("%@", value), ns::format("%@", key));
        });
    }
    auto receiver = std::make_shared<Receiver>();
    receiver->owner = std::static_pointer_cast<WBRequest>(shared_from_this());
    connection_ = ns::URLConnection::connectionWithRequest(request, receiver);
    connected_ = ns::Activity::begin("microblog requests pending");
    armTimeout();
}

// Replaces the running timer with a fresh one-shot timer, so the limit measures silence, not total
// time. With 180 s, data arriving at second 100 moves the deadline to second 280. The closure
// holds the request weakly, so a waiting timer does not keep it alive.
void WBRequest::armTimeout() {
    if (timeout_) timeout_->invalidate();
    ns::Weak<WBRequest> weak = std::static_pointer_cast<WBRequest>(shared_from_this());
    timeout_ = ns::Timer::scheduledTimerWithTimeInterval(gTimeout, false, [weak](ns::Timer&) {
        if (auto self = weak.lock()) self->timedOut();
    });
}

void WBRequest::timedOut() {
    if (!connection_) return;
    disconnect();
    failedWithError(ns::Error::make(ns::kURLErrorDomain, ns::URLErrorTimedOut));
}

void WBRequest::disconnect() {
    // Keeps the connection alive past release(). Clearing the state before cancel() means that an
    // end or failure delivered during the cancel finds no live exchange.
    auto connection = connection_;
    release();
    if (connection) connection->cancel();
}

void WBRequest::cancelSilently() {
    delegate.reset();
    disconnect();
}

// Only forgets the exchange and does not cancel it: enough once the load has ended by itself. To
// cut a running load short, use disconnect().
void WBRequest::release() {
    connection_ = nullptr;
    connected_.reset();
    responseData_ = nullptr;
    if (timeout_) timeout_->invalidate();
    timeout_ = nullptr;
}

void WBRequest::received(const ns::Ref<ns::Data>& data) {
    if (!connection_ || !data) return;
    if (!responseData_) responseData_ = ns::MutableData::make();
    // Checked before appending, so the buffer does not outgrow the limit: a total of exactly
    // 2,097,152 bytes passes, one more fails.
    if (responseData_->length() + data->length() > kMaximumAnswerLength) {
        // A hostile or broken server could otherwise fill memory with one answer.
        disconnect();
        failedWithError(ns::Error::make(ns::kURLErrorDomain, ns::URLErrorDataLengthExceedsMaximum));
        return;
    }
    responseData_->appendData(*data);
    armTimeout();
}

void WBRequest::handleResponseData(const ns::Ref<ns::Data>& data) {
    // The delegate may drop its last reference to this request during a callback; this one keeps
    // it alive until the method ends.
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->requestDidReceiveRawData(*this, data);
    ns::Ref<ns::Error> error;
    ns::Id result = parseJSONData(data, &error);
    // The error decides, not the result, since an answer carrying a service error yields both.
    if (error) {
        failedWithError(error);
        return;
    }
    // The delegate is locked afresh because the raw data callback may have cleared it through
    // cancelSilently().
    if (auto d = delegate.lock()) d->requestDidFinishLoadingWithResult(*this, result ? result : ns::Id(data));
}

// Tells two failures apart. Unreadable JSON gives null and a kWBErrorCodeSDK error. A dictionary
// such as {"error_code": "500"} is returned, but with a kWBErrorCodeInterface error that carries
// the whole answer as its user info. An answer without error_code, or one that is not a
// dictionary, counts as success. The HTTP status is not looked at here.
ns::Id WBRequest::parseJSONData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error) const {
    ns::Ref<ns::Error> parseError;
    ns::Id result = objectFromJSONData(data, 0, &parseError);
    if (!result) {
        if (error)
            *error = errorWithCode(kWBErrorCodeSDK,
                                   ns::Dictionary::withStringPairs(
                                       {{kWBSDKErrorCodeKey, ns::str(std::to_string(kWBSDKErrorCodeParseError))}}));
        return nullptr;
    }
    if (auto* dict = ns::as<ns::Dictionary>(result)) {
        ns::Id code = dict->objectForKey(ns::str("error_code"));
        // The code may come as a number or as its text; only 200 means success.
        if (code && ns::intValue(code) != 200) {
            if (error) *error = errorWithCode(kWBErrorCodeInterface, ns::asRef<ns::Dictionary>(result));
        }
    }
    return result;
}

ns::Ref<ns::Error> WBRequest::errorWithCode(long code, const ns::Ref<ns::Dictionary>& userInfo) {
    return ns::Error::make(kWBSDKErrorDomain, code, userInfo);
}

void WBRequest::failedWithError(const ns::Ref<ns::Error>& error) {
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->requestDidFailWithError(*this, error);
}
