#include "social/tencent/QAsyncHttp.h"

#include "social/tencent/QMutableURLRequest.h"

namespace {
ns::Ref<ns::URLConnection> start(const ns::Ref<ns::URLRequest>& request, const QAsyncHttp::Delegate& delegate) {
    return request ? ns::URLConnection::connectionWithRequest(request, delegate) : nullptr;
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
