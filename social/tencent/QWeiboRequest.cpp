/*
 * Signs a call and passes it to the matching sender. Both entry points run the same signing step,
 * which yields the normalised address, the signed query and the method; they then choose between
 * GET, multipart POST and form POST by the same rules. They differ in the sender: one waits for
 * the text of the answer, the other returns a connection.
 */
#include "social/tencent/QWeiboRequest.h"

#include "social/tencent/QOauth.h"
#include "social/tencent/QSyncHttp.h"

namespace {

// The result of signing. The files are only noted as a flag; the dictionary itself goes to the
// sender straight from the caller.
struct Signed {
    std::string url, query, method;
    bool withFiles = false;
};

// Yields nothing when the address or method is missing or empty, or when the address makes no URL,
// so nothing is sent in those cases.
std::optional<Signed> sign(const std::optional<std::string>& url, const std::optional<std::string>& method,
                           const ns::Ref<QOauthKey>& key, const ns::Ref<ns::Dictionary>& parameters,
                           const ns::Ref<ns::Dictionary>& files) {
    if (!url || url->empty() || !method || method->empty()) return std::nullopt;
    // Stands in for a null key and must outlive the reference below. The call is then signed with
    // an empty consumer key and with "&" alone as the signing key.
    QOauthKey none;
    const QOauthKey& k = key ? *key : none;
    Signed out;
    auto normalized = QOauth::getOauthUrl(*url, *method, k.consumerKey, k.consumerSecret, k.tokenKey, k.tokenSecret,
                                          k.verify, k.callbackUrl, parameters, &out.query);
    if (!normalized) return std::nullopt;
    out.url = *normalized;
    out.method = *method;
    // A null or an empty dictionary both mean no files, so the multipart branch can rely on at
    // least one entry.
    out.withFiles = files && files->count() > 0;
    return out;
}

}  // namespace

std::optional<std::string> QWeiboRequest::syncRequestWithUrl(const std::optional<std::string>& url,
                                                             const std::optional<std::string>& httpMethod,
                                                             const ns::Ref<QOauthKey>& oauthKey,
                                                             const ns::Ref<ns::Dictionary>& parameters,
                                                             const ns::Ref<ns::Dictionary>& files) {
    auto call = sign(url, httpMethod, oauthKey, parameters, files);
    if (!call) return std::nullopt;
    // GET is tested first, so files passed with a GET are not sent. The method must be spelled
    // exactly "GET" to get here.
    if (call->method == "GET") return QSyncHttp::httpGet(call->url, call->query);
    if (call->withFiles) return QSyncHttp::httpPostWithFile(files, call->url, call->query);
    return QSyncHttp::httpPost(call->url, call->query);
}

ns::Ref<ns::URLConnection> QWeiboRequest::asyncRequestWithUrl(const std::optional<std::string>& url,
                                                              const std::optional<std::string>& httpMethod,
                                                              const ns::Ref<QOauthKey>& oauthKey,
                                                              const ns::Ref<ns::Dictionary>& parameters,
                                                              const ns::Ref<ns::Dictionary>& files,
                                                              const QAsyncHttp::Delegate& delegate) {
    auto call = sign(url, httpMethod, oauthKey, parameters, files);
    // Nothing was started, so the delegate hears nothing; the null result is the only sign of
    // failure.
    if (!call) return nullptr;
    if (call->method == "GET") return QAsyncHttp::httpGet(call->url, call->query, delegate);
    if (call->withFiles) return QAsyncHttp::httpPostWithFile(files, call->url, call->query, delegate);
    return QAsyncHttp::httpPost(call->url, call->query, delegate);
}
