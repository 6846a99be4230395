// String utilities of the microblog client: query strings, URL escaping, reply parsing, the keychain
// service name, and taking the picture out of a parameter dictionary. Stateless: any thread.
#pragma once

#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"

class TCCommon {
  public:
    /// "TC_" + app key.
    static std::string urlSchemeString(const std::string& appKey);
    /// The keychain service of the saved login: urlSchemeString + "_WeiBoServiceName".
    static std::string keychainServiceName(const std::string& appKey);
    static std::string URLEncodedString(const std::string& text);
    /// "key=value" pairs joined by "&" in enumeration order; string values escaped, anything else
    /// written as it prints.
    static std::string stringFromDictionary(const ns::Ref<ns::Dictionary>& dict);
    /// For "GET" the parameters go into the query ("&" when the URL already has one); else the URL as given.
    static std::string serializeURL(const std::string& baseURL, const ns::Ref<ns::Dictionary>& params,
                                    const std::string& httpMethod);
    /// Splits "a=b&c=d" into a dictionary; a piece without "=" is skipped.
    static ns::Ref<ns::MutableDictionary> createDicforAccesstoken(const std::string& text);
    /// Takes the first image (as PNG) or data value out of the dictionary; nil when there is none.
    static ns::Ref<ns::Data> getImageFromDic(const ns::Ref<ns::MutableDictionary>& dict);
};
