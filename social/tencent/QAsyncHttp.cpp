/*
 * Turns an address, a query string and the caller's delegate into a started connection. The three
 * entry points differ only in which QMutableURLRequest builder they call; one helper then wraps
 * the delegate in a forwarder and connects. Callbacks pass through that forwarder to the caller,
 * except the question about caching, which it answers itself.
 */
#include "social/tencent/QAsyncHttp.h"

#include <optional>
#include <utility>

#include "social/tencent/QMutableURLRequest.h"

namespace {

// The caller's delegate, but no answer goes to the disk cache: every call is signed with the user's token
// and carries it in its address or form.
struct Uncached : ns::URLConnectionDelegate {
    explicit Uncached(QAsyncHttp::Delegate inner) : inner(std::move(inner)) {}
    ns::Ref<ns::URLRequest> willSendRequest(ns::URLConnection& c, const ns::Ref<ns::URLRequest>& request,
                                            const ns::Ref<ns::URLResponse>& redirect) override {
        // With no inner delegate the proposed request is handed back unchanged, so the load goes
        // on as it stands.
        return inner ? inner->willSendRequest(c, request, redirect) : request;
    }
    void didReceiveResponse(ns::URLConnection& c, const ns::Ref<ns::URLResponse>& r) override {
        if (inner) inner->didReceiveResponse(c, r);
    }
    void didReceiveData(ns::URLConnection& c, const ns::Ref<ns::Data>& d) override {
        if (inner) inner->didReceiveData(c, d);
    }
    std::optional<ns::CachedURLResponse> willCacheResponse(ns::URLConnection&, const ns::CachedURLResponse&) override {
        // The inner delegate is not asked, so a caller's own willCacheResponse has no effect on
        // these calls.
        return std::nullopt;
    }
    void didFinishLoading(ns::URLConnection& c) override {
        if (inner) inner->didFinishLoading(c);
    }
    void didFailWithError(ns::URLConnection& c, const ns::Ref<ns::Error>& e) override {
        if (inner) inner->didFailWithError(c, e);
    }
    // May be null, so each forwarding method tests it first; the shared pointer keeps the caller's
    // delegate alive as long as this wrapper.
    QAsyncHttp::Delegate inner;
};

// A null request gives a null connection and no callback, so the caller must check the result and
// not wait for didFailWithError.
ns::Ref<ns::URLConnection> start(const ns::Ref<ns::URLRequest>& request, const QAsyncHttp::Delegate& delegate) {
    return request ? ns::URLConnection::connectionWithRequest(request, std::make_shared<Uncached>(delegate)) : nullptr;
}

}  // namespace

ns::Ref<ns::URLConnection> QAsyncHttp::httpGet(const std::string& url, const std::string& queryString,
                                               const Delegate& delegate) {
    return start(QMutableURLRequest::requestGet(url, queryString), delegate);
}

ns::Ref<ns::URLConnection> QAsyncHttp::httpPost(const std::string& url, const std::string& queryString,
                                                const Delegate& delegate) {
    return start(QMutableURLRequest::requestPost(url, queryString), delegate);
}

ns::Ref<ns::URLConnection> QAsyncHttp::httpPostWithFile(const ns::Ref<ns::Dictionary>& files, const std::string& url,
                                                        const std::string& queryString, const Delegate& delegate) {
    return start(QMutableURLRequest::requestPostWithFile(files, url, queryString), delegate);
}
