// The cipher of the app-to-app login: AES-128 in ECB mode with PKCS#7 padding under the first 16 bytes
// of a key text, carried as web-safe Base64 without padding; and the upper-case MD5 of data.
// Stateless: any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Data.h"

class TMEncryption {
  public:
    static std::optional<std::string> stringEncryption(const std::string& text, const std::string& key);
    /// nullopt for bad Base64, a bad cipher text or a wrong key (bad padding).
    static std::optional<std::string> stringDecryption(const std::string& text, const std::string& key);
    static ns::Ref<ns::Data> AES256EncryptWithKey(const std::string& key, const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Data> AES256DecryptWithKey(const std::string& key, const ns::Ref<ns::Data>& data);
    /// 32 upper-case hexadecimal characters.
    static std::string NSData_MD5(const ns::Ref<ns::Data>& data);
};
