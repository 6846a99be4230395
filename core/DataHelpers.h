// Data helpers of the app: lower-case hex text and AES with PKCS#7 padding (AES-256 in CBC mode with
// a zero IV, AES-128 in ECB mode) keyed by a text. Pure functions: any thread may call.
#pragma once

#include <string>

#include "platform/ns/Data.h"

// NSData(Hexadecimal)
/// Two lower-case hex digits per byte; "" for no bytes.
std::string hexadecimalString(const ns::Data& data);

// NSData(AES). The key text's UTF-8 bytes fill a zero-padded key of 32 (16) bytes; a longer key text
// uses its first 32 (16) bytes. Nil when the cipher fails (a decryption with bad padding).
ns::Ref<ns::Data> AES256EncryptWithKey(const ns::Data& data, const std::string& key);
ns::Ref<ns::Data> AES256DecryptWithKey(const ns::Data& data, const std::string& key);
ns::Ref<ns::Data> AES128EncryptWithKey(const ns::Data& data, const std::string& key);
ns::Ref<ns::Data> AES128DecryptWithKey(const ns::Data& data, const std::string& key);
