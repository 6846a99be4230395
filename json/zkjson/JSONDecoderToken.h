// What the JSON decoder's two halves share: the kinds of token and of atom value, and the token being
// read. Internal to the decoder (JSONDecoder.cpp and JSONDecoderTokens.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/zkjson/JSONDecoder.h"

namespace zkjson::decoder {

enum TokenType {
    TokenNone = 0,
    TokenNumber = 1,
    TokenString = 2,
    TokenObjectBegin = 3,
    TokenObjectEnd = 4,
    TokenArrayBegin = 5,
    TokenArrayEnd = 6,
    TokenSeparator = 7,
    TokenComma = 8,
    TokenTrue = 9,
    TokenFalse = 10,
    TokenNull = 11,
};

enum ValueType { ValueString = 5, ValueLongLong = 7, ValueUnsignedLongLong = 11, ValueDouble = 13 };

}  // namespace zkjson::decoder

struct JSONDecoder::Token {
    int type = zkjson::decoder::TokenNone;
    std::size_t start = 0, end = 0;  // the token's bytes
    const uint8_t* value = nullptr;  // a string's decoded bytes or a number's text
    std::size_t valueLength = 0;
    int valueType = 0;
    uint32_t hash = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    double dbl = 0;
};
