/*
 * Turns a URL and the client's settings into the bytes of one HTTP request and pushes them through
 * the record's socket. parseUrl fills scheme, host, path and port; buildHeaderMap brings the
 * record's header map up to date; buildRequest joins request line, headers and form body into one
 * buffer. sendRequest builds that buffer when the record has none and continues at the first
 * unsent byte, so a partly sent request is resumed by calling it again.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/UrlEncode.h"
#include "engine/base/VMem.h"
#include "engine/platform/net/CHttpClient.h"
#include "engine/platform/net/HttpText.h"

// The request's bytes: the URL taken apart, the header map, the request line and form body, and sending
// them. Everything here runs under the request lock (and the buffer lock where the record is touched).

namespace zazengine {

namespace {

const char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)";

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int CHttpClient::IsHostChar(char c) {
    // The colon is accepted so that m_host keeps its port for the Host header; GetHostPort later
    // reads 8080 out of "host:8080".
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' ? 1 : 0;
}

void CHttpClient::GetHostName(const std::string& hostText, std::string& out) {
    size_t colon = hostText.find(':');
    out = colon == std::string::npos ? hostText : hostText.substr(0, colon);
}

void CHttpClient::GetHostPort(const std::string& hostText, uint16_t* port) {
    if (!port) return;
    size_t colon = hostText.find(':');
    *port = colon == std::string::npos ? 80 : uint16_t(std::atoi(hostText.c_str() + colon + 1));
}

void CHttpClient::parseUrl(const std::string& url) {
    // The first colon ends the scheme, so a URL that names a port has to carry its scheme too.
    size_t colon = url.find(':');
    size_t at = 0;
    if (colon == std::string::npos) {
        m_scheme = "HTTP";
    } else {
        m_scheme = upper(url.substr(0, colon));
        at = colon + 1;
        for (int i = 0; i < 2 && at < url.size() && url[at] == '/'; ++i) ++at;
    }
    size_t end = at;
    while (end < url.size() && IsHostChar(url[end])) ++end;
    m_host = url.substr(at, end - at);
    m_path = url.substr(end);
    // The request line needs a rooted path: a URL going straight from host to query leaves "?a=1"
    // here, which becomes "/?a=1".
    if (m_path.empty() || m_path[0] != '/') m_path = "/" + m_path;
    uint16_t port = 80;
    GetHostPort(m_host, &port);
    m_nPort = port;
}

void CHttpClient::buildHeaderMap(tagHttpConnection* rec, bool withRange) {
    CVMapStringToString& h = rec->reqHeaders;
    auto setIfAbsent = [&](const char* name, const std::string& value) {
        CVString existing;
        if (!h.Lookup(HttpWiden(name), existing)) h.SetAt(HttpWiden(name), HttpWiden(value));
    };
    h.SetAt(HttpWiden("Host"), HttpWiden(m_host));
    setIfAbsent("Accept", "*/*");
    setIfAbsent("Cache-Control", "no-cache");
    setIfAbsent("User-Agent", kUserAgent);
    setIfAbsent("Connection", "Keep-Alive");
    // The range changes with every request on the record: it is always rewritten.
    if (withRange) {
        // Rounds down to the block's start and asks up to its last byte: with a block size of 100,
        // an nBlockStart of 250 gives 299. The range begins at nWritePos, so bytes already written
        // are not asked for again.
        int end = int((unsigned(rec->nBlockStart) / kHttpBlockSize) * kHttpBlockSize + kHttpBlockSize - 1);
        h.SetAt(HttpWiden("Range"), HttpWiden("bytes=" + std::to_string(rec->nWritePos) + "-" + std::to_string(end)));
    } else {
        h.RemoveKey(HttpWiden("Range"));
    }
    // The map outlives a single request, so an option that is now off has to be removed or its old
    // header would be sent again.
    if (m_bUseGzip)
        h.SetAt(HttpWiden("Accept-Encoding"), HttpWiden("gzip"));
    else
        h.RemoveKey(HttpWiden("Accept-Encoding"));
    if (!m_strProxy.IsEmpty())
        h.SetAt(HttpWiden("X-Online-Host"), HttpWiden(m_forwardedHost));
    else
        h.RemoveKey(HttpWiden("X-Online-Host"));
}

int CHttpClient::buildRequest(tagHttpConnection* rec) {
    CVMapStringToString& h = rec->reqHeaders;
    // Left over from an earlier form post, these would describe a body that this request may not
    // have.
    h.RemoveKey(HttpWiden("Content-Length"));
    h.RemoveKey(HttpWiden("Content-Type"));
    std::string text = m_method + " " + m_path + " " + m_scheme + "/" + m_version + "\r\n";
    std::string body;
    if (m_nMethod == 1) {
        VPOSITION pos = m_postFields.GetStartPosition();
        while (pos) {
            CVString name, value;
            m_postFields.GetNextAssoc(pos, name, value);
            body += "&" + HttpNarrow(UrlEncode(name)) + "=" + HttpNarrow(UrlEncode(value));
        }
        // Each field was added with a leading "&": "&a=1&b=2" becomes "a=1&b=2", and
        // Content-Length is then 7.
        if (!body.empty()) body.erase(0, 1);
        h.SetAt(HttpWiden("Content-Length"), HttpWiden(std::to_string(body.size())));
        h.SetAt(HttpWiden("Content-Type"), HttpWiden("application/x-www-form-urlencoded"));
    }
    VPOSITION pos = h.GetStartPosition();
    while (pos) {
        CVString name, value;
        h.GetNextAssoc(pos, name, value);
        text += HttpNarrow(name) + ": " + HttpNarrow(value) + "\r\n";
    }
    text += "\r\n";
    text += body;
    VFree(rec->pRequest);
    rec->pRequest = static_cast<char*>(VMalloc(text.size() + 1));
    if (!rec->pRequest) {
        rec->nRequestLen = 0;
        return -2;
    }
    std::memcpy(rec->pRequest, text.c_str(), text.size() + 1);
    // The length leaves out the terminating zero that was copied along, so it never goes onto the
    // wire.
    rec->nRequestLen = int(text.size());
    rec->nSent = 0;
    return 1;
}

int CHttpClient::sendRequest(tagHttpConnection* rec) {
    m_bufferLock.Lock();
    if (!rec->pRequest && buildRequest(rec) < 0) {
        m_bufferLock.Unlock();
        return -2;
    }
    // If 400 of 1000 bytes were taken before, this offers the 600 from offset 400. A result of 0
    // or -1 leaves nSent as it is.
    int n = rec->socket.Send(rec->pRequest + rec->nSent, rec->nRequestLen - rec->nSent);
    if (n > 0) rec->nSent += n;
    m_bufferLock.Unlock();
    return n;
}

}  // namespace zazengine
