/*
 * Encodes the fields once and puts the result in the address or in the body, depending on the
 * method. Any method other than exactly "POST" is handled as a query.
 */
#include "platform/ui/web/WebFormRequest.h"

#include <cctype>

namespace ui {

namespace {

void escapeInto(std::string& out, const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    // Taking bytes as unsigned keeps both hex indexes within 0 to 15; "&" is 0x26 and becomes
    // "%26".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

}  // namespace

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        escapeInto(out, name);
        out += '=';
        escapeInto(out, value);
    }
    return out;
}

ns::Ref<ns::URLRequest> makeFormRequest(const WebFormSubmission& submission, double timeoutInterval) {
    std::string body = formEncode(submission.fields);
    std::string address = submission.action;
    if (submission.method != "POST") {
        // The fragment goes first and then the old query, so "/s?q=1#top" becomes "/s" before the
        // new query is added. When neither sign is present, find gives npos and substr keeps the
        // whole text.
        address = address.substr(0, address.find('#'));
        address = address.substr(0, address.find('?'));
        address += "?" + body;
    }
    auto url = ns::URL::withString(address);
    if (!url) return nullptr;
    auto request =
        ns::URLRequest::requestWithURL(url, ns::URLRequestCachePolicy::UseProtocolCachePolicy, timeoutInterval);
    if (submission.method == "POST") {
        request->HTTPMethod = "POST";
        request->HTTPBody = ns::Data::make(std::vector<uint8_t>(body.begin(), body.end()));
        request->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    }
    return request;
}

}  // namespace ui
