// The fake platform's own OAuth 1.0 signing, written from the protocol and not from the app's code,
// so that a fault on either side shows: RFC 3986 escaping (letters, digits and "-._~" stay), the base
// string "METHOD&url&params" over the sorted pairs, HMAC-SHA1 (libcrypto) in Base64.
#pragma once

#include <map>
#include <string>

namespace fakes::oauth1 {

std::string encode(const std::string& text);
/// The base string; `params` holds every parameter of the call but the signature.
std::string baseString(const std::string& method, const std::string& url,
                       const std::map<std::string, std::string>& params);
std::string signature(const std::string& method, const std::string& url,
                      const std::map<std::string, std::string>& params, const std::string& consumerSecret,
                      const std::string& tokenSecret);

}  // namespace fakes::oauth1
