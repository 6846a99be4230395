// Base64 of bytes, the one codec of the app side: the encoder with the caller's alphabet and padding,
// and the tolerant decoder (white space skipped, a zero byte ends the text, padding required or not).
// Callers keep their own names and their own rules on empty or missing input around these cores.
// Pure functions: any thread may call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ns {

/// "+" and "/": the alphabet of headers, property lists and most texts.
inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
/// "-" and "_": safe in URLs and file names.
inline constexpr char kBase64WebSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
/// A decoding table's entry for a byte outside the alphabet.
inline constexpr uint8_t kBase64NotInAlphabet = 99;

/// The length of the text for `length` bytes; unpadded text ends after the last character with bits.
std::size_t base64EncodedLength(std::size_t length, bool padded);

/// Characters written to dest, or 0 when src is empty or the whole text would not fit in destLen
/// (a short buffer gets nothing rather than a cut text). alphabet: 64 characters.
std::size_t base64Encode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                         const char* alphabet, bool padded);
/// The text of `length` bytes; empty for no bytes.
std::string base64Encode(const void* bytes, std::size_t length, const char* alphabet = kBase64Alphabet,
                         bool padded = true);

/// The table base64Decode reads: each alphabet character's value, kBase64NotInAlphabet elsewhere.
std::array<uint8_t, 256> base64DecodingTable(const char* alphabet);

/// Bytes written to dest, or 0 on failure: a byte outside the table (white space aside), "=" where a
/// quantum cannot end, anything but white space after the padding, spare bits set, missing padding when
/// required (a lone character in the last quantum always fails), or more bytes than destLen.
/// Spare bits are checked while the count is below destLen (a text that fills dest exactly passes with
/// them set); with alwaysCheckSpareBits they are checked at any count. Never writes past destLen.
std::size_t base64Decode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                         const uint8_t* table, bool requirePadding, bool alwaysCheckSpareBits = false);

}  // namespace ns
