// The signer of the app-to-app login: Base64 (standard alphabet, padded) of the HMAC-SHA1 of a text
// keyed with a secret, written by the SDK's line-breaking encoder. Stateless: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ZHMAC_SHA1SignatureProvider {
  public:
    static std::string name() { return "HMAC-SHA1"; }
    /// 28 characters ending in "=".
    static std::string signClearText(std::string_view text, std::string_view secret);
};

/// The line-breaking Base64 encoder: a carriage return and a line feed after every 72 characters.
/// Writes nothing and answers false when *destLen is below the output's length; else writes, sets
/// *destLen and answers true.
bool TCBase64EncodeWithLineBreaks(const uint8_t* src, std::size_t srcLen, char* dest, std::size_t* destLen);
/// The output length of srcLen bytes: 4 * ceil(n / 3) characters and 2 more per full 72.
std::size_t TCBase64LineBrokenLength(std::size_t srcLen);
