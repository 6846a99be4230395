/*
 * Builds the three kinds of request that the synchronous and asynchronous senders share. Each
 * starts from one helper that makes the URL and sets the method and time-out, and stops with null
 * if that fails; the POST builders then add the content type and the body. The multipart builder
 * takes the query string apart again and writes the whole body, files included, in memory.
 */
#include "social/tencent/QMutableURLRequest.h"

#include <fstream>
#include <iterator>

#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/UUID.h"
#include "social/sina/NSString+WBEncode.h"

namespace {

ns::Ref<ns::URLRequest> makeRequest(const std::string& address, const char* method) {
    auto url = smartURLForString(address);
    if (!url) return nullptr;
    auto request = ns::URLRequest::requestWithURL(url, ns::URLRequestCachePolicy::UseProtocolCachePolicy,
                                                  QMutableURLRequest::kTimeoutInterval);
    request->HTTPMethod = method;
    return request;
}

// Reads the whole file in binary mode, so no byte is translated and the body holds exactly what is
// on disk.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ns::log("QMutableURLRequest: cannot read " + path + "; its part goes empty");
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps only the text after the last slash, so the local directories are not sent as part of the
// file name: "/tmp/a.png" gives "a.png", and "a.png" stays as it is.
std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The query string goes in as it is, so it must already be encoded. An empty one adds no "?".
ns::Ref<ns::URLRequest> QMutableURLRequest::requestGet(const std::string& url, const std::string& queryString) {
    return makeRequest(queryString.empty() ? url : url + "?" + queryString, "GET");
}

ns::Ref<ns::URLRequest> QMutableURLRequest::requestPost(const std::string& url, const std::string& queryString) {
    auto request = makeRequest(url, "POST");
    if (!request) return nullptr;
    request->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    request->HTTPBody = ns::Data::withString(queryString);
    return request;
}

ns::Ref<ns::URLRequest> QMutableURLRequest::requestPostWithFile(const ns::Ref<ns::Dictionary>& files,
                                                                const std::string& url,
                                                                const std::string& queryString) {
    auto request = makeRequest(url, "POST");
    if (!request) return nullptr;
    // A new UUID for each request makes it practically impossible for the delimiter to turn up
    // inside a file's bytes, which would cut that part short.
    const std::string boundary = "Boundary-" + ns::UUID::uuid()->UUIDString();
    request->setValueForHTTPHeaderField("multipart/form-data; boundary=" + boundary, "Content-Type");

    std::string body;
    // Each pair of the query, the OAuth fields among them, becomes a form part of its own. The
    // line break before "--" belongs to the delimiter and ends the previous part's data, so no
    // part adds one after its value.
    parseURLQueryString(queryString)->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
        body += "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                ns::stringValue(key).value_or("") + "\"\r\n\r\n" + ns::stringValue(value).value_or("");
    });
    if (files) {
        files->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
            const std::string path = ns::stringValue(value).value_or("");
            body += "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                    ns::stringValue(key).value_or("") + "\"; filename=\"" + lastComponent(path) +
                    "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + fileBytes(path);
        });
    }
    // The body ends with the closing delimiter and each file part names its type plainly: without
    // them a server may wait for more parts or refuse the upload's type.
    body += "\r\n--" + boundary + "--\r\n";
    // Must come after the last append, since it counts the closing delimiter too. The size is in
    // bytes, not characters.
    request->setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request->HTTPBody = ns::Data::withString(body);
    return request;
}
