/*
 * Forwards absolute-form GET and POST requests to the origin they name, with a new client for
 * each. forward checks NTLM, then Basic, then splits the address, and returns early with 407, 400
 * or 502 when a step fails. The credential settings have no lock, so make them before start.
 */
#include "fakes/net/HTTPProxy.h"

#include <httplib.h>

#include "fakes/net/AuthEndpoint.h"

namespace fakes {

HTTPProxy::HTTPProxy() {
    for (const char* method : {"GET", "POST"}) {
        server_.route(method, "*", [this](const RecordedRequest& r) { return forward(r); });
    }
}

void HTTPProxy::requireBasic(std::string user, std::string password) {
    credentials_ = std::make_pair(std::move(user), std::move(password));
}

std::vector<std::string> HTTPProxy::log() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.target);
    return out;
}

// Demand either NTLM or Basic, not both: forward tests both against the same header, and one value
// cannot begin with both scheme names.
void HTTPProxy::requireNTLM(NTLMResponder::Account account) { ntlm_ = std::make_unique<NTLMResponder>(account); }

Response HTTPProxy::forward(const RecordedRequest& r) {
    if (ntlm_) {
        auto outcome = ntlm_->answer(r.connection, r.header("Proxy-Authorization"));
        if (!outcome.accepted) {
            return Response::text("proxy authentication required", 407).header("Proxy-Authenticate", outcome.challenge);
        }
    }
    if (credentials_) {
        std::string h = r.header("Proxy-Authorization");
        if (h.rfind("Basic ", 0) != 0 ||
            base64Decode(h.substr(6)) != credentials_->first + ":" + credentials_->second) {
            return Response::text("proxy authentication required", 407)
                .header("Proxy-Authenticate", "Basic realm=\"fake proxy\"");
        }
    }
    const std::string prefix = "http://";
    if (r.target.rfind(prefix, 0) != 0) return Response::text("not a proxy request", 400);
    std::string rest = r.target.substr(prefix.size());
    auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    auto colon = authority.rfind(':');
    std::string host = authority.substr(0, colon);
    int port = colon == std::string::npos ? 80 : std::stoi(authority.substr(colon + 1));
    httplib::Client client(host, port);
    client.set_connection_timeout(2);
    httplib::Headers headers;
    for (const auto& [k, v] : r.headers) {
        // These fields concern the hop to this proxy, or are set anew by the client for its own
        // request.
        if (k == "Proxy-Authorization" || k == "Proxy-Connection" || k == "Host" || k == "Content-Length") continue;
        headers.emplace(k, v);
    }
    auto result =
        r.method == "POST" ? client.Post(path, headers, r.body, r.header("Content-Type")) : client.Get(path, headers);
    // The result is empty only when no response was obtained; an error status from the origin is
    // relayed as it is.
    if (!result) return Response::text("bad gateway", 502);
    Response out = Response::text(result->body, result->status);
    for (const auto& [k, v] : result->headers) {
        // The body has already been read whole, so the origin's framing and connection fields no
        // longer describe what is sent here.
        if (k == "Content-Length" || k == "Transfer-Encoding" || k == "Connection" || k == "Keep-Alive") continue;
        if (k == "Content-Type") {
            out.contentType = v;
            continue;
        }
        out.header(k, v);
    }
    return out;
}

}  // namespace fakes
