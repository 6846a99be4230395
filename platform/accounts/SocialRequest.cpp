/*
 * Builds an HTTP request from a URL, parameters, optional data parts and an account's credentials,
 * and sends it from a global queue. The caller creates the request, sets the account and adds
 * parts, and then performs it. Performing turns all of that into a finished URL request on the
 * calling thread; the queued block does the blocking send and reports to the handler. A separate
 * function turns status codes into short texts.
 */
#include "platform/accounts/SocialRequest.h"

#include <atomic>

#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/URLConnection.h"

namespace accounts {

namespace {
// Atomic because it is read both on the performing thread and again in the queued block.
std::atomic<double> gTimeout{60.0};
// The Content-Type header names the boundary as it stands here; in the body each part's line puts
// "--" before it, and the closing line has "--" after it as well.
constexpr const char* kBoundary = "----accounts-social-request-7d1f3a";

// Escapes all but unreserved characters, so a "&" or "=" inside a value cannot be taken for a
// separator: "a&b" becomes "a%26b". Text that cannot be escaped becomes empty.
std::string escape(const std::string& text) {
    return ns::stringByAddingPercentEncodingWithAllowedCharacters(text, ns::URLCharacterSet::unreserved()).value_or("");
}

// Lists the caller's parameters first, then the account's three credentials. Names are not
// compared, so a parameter called "openid" would be sent beside the account's own. A value with no
// string form is sent empty rather than dropped.
std::vector<std::pair<std::string, std::string>> pairsOf(const ns::Ref<ns::Dictionary>& parameters,
                                                         const ns::Ref<Account>& account) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (parameters) {
        parameters->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
            pairs.emplace_back(key ? key->description() : "", ns::stringValue(value).value_or(""));
        });
    }
    if (account) {
        pairs.emplace_back("access_token", account->token);
        pairs.emplace_back("openid", account->openid);
        pairs.emplace_back("oauth_consumer_key", account->appKey);
    }
    return pairs;
}
}  // namespace

void SocialRequest::setTimeoutForTesting(double seconds) { gTimeout = seconds; }

// Checks nothing: a missing URL shows up only as URLErrorBadURL in the handler. The parameters are
// shared, not copied, and are read when the request is performed.
ns::Ref<SocialRequest> SocialRequest::requestForServiceType(const std::string& serviceType, RequestMethod method,
                                                            const ns::Ref<ns::URL>& url,
                                                            const ns::Ref<ns::Dictionary>& parameters) {
    auto r = std::make_shared<SocialRequest>();
    r->serviceType_ = serviceType;
    r->method_ = method;
    r->url_ = url;
    r->parameters_ = parameters;
    return r;
}

void SocialRequest::addMultipartData(const ns::Ref<ns::Data>& data, const std::string& name, const std::string& type,
                                     const std::string& filename) {
    // Null data adds no part. This matters beyond the part itself, since a single entry in parts_
    // switches the whole body to multipart.
    if (!data) return;
    parts_.push_back({data, name, type, filename});
}

void SocialRequest::performRequestWithHandler(Handler handler) {
    auto pairs = pairsOf(parameters_, account);
    std::string query;
    // Parameters a=1 and b=2 without an account give "a=1&b=2"; the first pair gets no "&" because
    // the query is still empty.
    for (const auto& [k, v] : pairs) query += (query.empty() ? "" : "&") + escape(k) + "=" + escape(v);

    ns::Ref<ns::URLRequest> request;
    if (url_) {
        std::string address = url_->absoluteString();
        if (method_ == RequestMethod::GET && !query.empty()) {
            // An address that already has a query is extended: "/show?x=1" with "a=1" becomes
            // "/show?x=1&a=1".
            address += (address.find('?') == std::string::npos ? "?" : "&") + query;
        }
        auto target = ns::URL::withString(address);
        // If the address does not parse, the request stays null and the block below reports it, so
        // this failure too arrives through the handler.
        if (target) {
            request = ns::URLRequest::requestWithURL(target, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                                                     gTimeout.load());
        }
    }
    // GET carries its parameters in the address and has no body, so parts are sent only with the
    // other methods.
    if (request && method_ != RequestMethod::GET) {
        request->HTTPMethod = method_ == RequestMethod::POST ? "POST" : "DELETE";
        auto body = ns::MutableData::make();
        if (parts_.empty()) {
            body->appendString(query);
            request->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        } else {
            // Multipart fields are written unescaped, since the boundary lines and not "&" and "="
            // separate them.
            for (const auto& [k, v] : pairs) {
                body->appendString(std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + k +
                                   "\"\r\n\r\n" + v + "\r\n");
            }
            for (const auto& p : parts_) {
                body->appendString(std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
                                   p.name + "\"; filename=\"" + p.filename + "\"\r\nContent-Type: " + p.type +
                                   "\r\n\r\n");
                body->appendData(*p.data);
                body->appendString("\r\n");
            }
            body->appendString(std::string("--") + kBoundary + "--\r\n");
            request->setValueForHTTPHeaderField(std::string("multipart/form-data; boundary=") + kBoundary,
                                                "Content-Type");
        }
        request->HTTPBody = body;
    }

    // The block holds the finished request and not this object, which may be changed or released
    // once this call returns.
    dispatch::async(dispatch::globalQueue(), [request, handler = std::move(handler)] {
        if (!handler) return;
        if (!request) {
            handler(nullptr, nullptr, ns::Error::make(ns::kURLErrorDomain, ns::URLErrorBadURL));
            return;
        }
        ns::Ref<ns::URLResponse> response;
        ns::Ref<ns::Error> error;
        // The account's token goes in the address or the form, and answers are the user's: never on disk.
        auto data = ns::URLConnection::sendSynchronousRequestWithLimits(request, kMaximumBodyLength, gTimeout.load(),
                                                                        &response, &error, false);
        // Null when there was no response or it was not an HTTP one.
        auto http = std::dynamic_pointer_cast<ns::HTTPURLResponse>(response);
        // An error drops whatever was received, so a body cut off at the limit does not reach the
        // handler as if it were whole. The response is still passed on.
        if (error) data = nullptr;
        handler(data, http, error);
    });
}

// Codes with a text of their own are matched first, the rest by their hundred: 404 gives "not
// found", 418 "client error", and 99 or 600 "unknown".
std::string localizedStringForStatusCode(long statusCode) {
    switch (statusCode) {
        case 200:
            return "no error";
        case 201:
            return "created";
        case 204:
            return "no content";
        case 301:
            return "moved permanently";
        case 302:
            return "found";
        case 304:
            return "not modified";
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 408:
            return "request timed out";
        case 413:
            return "request too large";
        case 429:
            return "too many requests";
        case 500:
            return "internal server error";
        case 502:
            return "bad gateway";
        case 503:
            return "service unavailable";
        case 504:
            return "gateway timed out";
        default:
            break;
    }
    if (statusCode >= 100 && statusCode < 200) return "informational";
    if (statusCode >= 200 && statusCode < 300) return "success";
    if (statusCode >= 300 && statusCode < 400) return "redirected";
    if (statusCode >= 400 && statusCode < 500) return "client error";
    if (statusCode >= 500 && statusCode < 600) return "server error";
    return "unknown";
}

}  // namespace accounts
