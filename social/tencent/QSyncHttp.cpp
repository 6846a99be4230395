/*
 * Sends a built request and blocks until its body has come or the call has failed. The three entry
 * points only pick a request builder; the common method applies the time limit, sends, and accepts
 * the body only if it is well-formed UTF-8.
 */
#include "social/tencent/QSyncHttp.h"

#include <atomic>

#include "platform/ns/URLConnection.h"
#include "platform/ns/Unicode.h"
#include "social/tencent/QMutableURLRequest.h"

namespace {
// Atomic because calls on several threads may read it while another sets it.
std::atomic<double> gTotalTimeout{QMutableURLRequest::kTimeoutInterval};
}

void QSyncHttp::setTotalTimeoutForTesting(double seconds) { gTotalTimeout = seconds; }

std::optional<std::string> QSyncHttp::httpGet(const std::string& url, const std::string& queryString) {
    return getResponseWithRequest(QMutableURLRequest::requestGet(url, queryString));
}

std::optional<std::string> QSyncHttp::httpPost(const std::string& url, const std::string& queryString) {
    return getResponseWithRequest(QMutableURLRequest::requestPost(url, queryString));
}

std::optional<std::string> QSyncHttp::httpPostWithFile(const ns::Ref<ns::Dictionary>& files, const std::string& url,
                                                       const std::string& queryString) {
    return getResponseWithRequest(QMutableURLRequest::requestPostWithFile(files, url, queryString));
}

std::optional<std::string> QSyncHttp::getResponseWithRequest(const ns::Ref<ns::URLRequest>& request) {
    if (!request) return std::nullopt;
    const double total = gTotalTimeout.load();
    auto send = request;
    // The limit can only shorten the request's own time-out, and does so on a copy, leaving the
    // caller's request as it was. With both at 20 nothing is copied; a limit of 0.5 sends a copy
    // with 0.5.
    if (total < request->timeoutInterval) {
        send = request->copyRequest();
        send->timeoutInterval = total;
    }
    // Every call here is signed with the user's token and carries it in its address: none is cached.
    auto data =
        ns::URLConnection::sendSynchronousRequestWithLimits(send, kMaxBodyBytes, total, nullptr, nullptr, false);
    if (!data) return std::nullopt;
    std::string text(data->view());
    // Bytes that are not UTF-8 make no text.
    std::size_t units = 0;
    // Only the verdict matters here; the unit count is required by the call and then dropped.
    if (!ns::utf16LengthIfWellFormed(text, units)) return std::nullopt;
    return text;
}
