// Cuts the first parser's input into tokens and decodes strings and numbers. A token that the
// input cuts short is reported as "end of input" with the cursor put back on its first byte, so
// it is read again whole once more bytes arrive. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/zjson/ZJsonUTF8Stream.h"
#include "platform/ns/Object.h"
#include "platform/ns/String.h"

enum ZJsonToken : int {
    ZJsonTokenError = -1,
    ZJsonTokenEOF = 0,
    ZJsonTokenArrayStart = 1,
    ZJsonTokenArrayEnd = 2,
    ZJsonTokenObjectStart = 3,
    ZJsonTokenObjectEnd = 4,
    ZJsonTokenValueSeparator = 5,
    ZJsonTokenKeyValueSeparator = 6,
    ZJsonTokenNumber = 7,
    ZJsonTokenString = 8,
    ZJsonTokenTrue = 9,
    ZJsonTokenFalse = 10,
    ZJsonTokenNull = 11,
};

/// The token's name as error messages show it.
const char* ZJsonTokenName(int token);

class ZJsonTokeniser {
  public:
    void appendData(const uint8_t* bytes, std::size_t length) { stream_.appendData(bytes, length); }
    /// A token code; strings and numbers store their decoded object through the argument.
    int getToken(ns::Id* token);

    /// After getToken answered end of input: the kind of the token that the input cut short, or 0
    /// when nothing but whitespace was left.
    int pendingTokenKind() const;

    ZJsonUTF8Stream& stream() { return stream_; }
    const std::string& error() const { return error_; }
    void setError(std::string e) { error_ = std::move(e); }

  private:
    int getStringToken(ns::Id* token);
    int getNumberToken(ns::Id* token);
    int decodeEscape(std::string& out);
    bool decodeHexQuad(uint16_t& unit);
    ns::Ref<ns::String> shortString(std::string_view text);

    ZJsonUTF8Stream stream_;
    std::string error_;
    // Short strings without escapes made during this parse: record keys repeat in every record, and
    // sharing one immutable object saves an allocation and a hash per repetition.
    static constexpr std::size_t kShortCacheSize = 256;
    static constexpr std::size_t kShortLength = 24;
    std::vector<ns::Ref<ns::String>> shortCache_;
};
