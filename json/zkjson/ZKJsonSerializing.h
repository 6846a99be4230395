// Encoding categories of the second codec: arrays and dictionaries to JSON data or text (encode
// options 9 and 10), strings alone with or without their quotes (17/18, 49/50), and the forms that
// replace unsupported objects through a block or a delegate's method.
#pragma once

#include <optional>
#include <string>

#include "json/zkjson/ZKSerializer.h"
#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/String.h"

// The options are ZKSerializeOption flags joined by or: 1 | 16 indents, sorts keys and escapes
// slashes. A non-null error pointer is reset on entry, so after a success it holds null.
ns::Ref<ns::Data> JSONData(const ns::Ref<ns::Array>& array, unsigned options = 0, ns::Ref<ns::Error>* error = nullptr);
ns::Ref<ns::Data> JSONData(const ns::Ref<ns::Dictionary>& dict, unsigned options = 0,
                           ns::Ref<ns::Error>* error = nullptr);
std::optional<std::string> JSONString(const ns::Ref<ns::Array>& array, unsigned options = 0,
                                      ns::Ref<ns::Error>* error = nullptr);
std::optional<std::string> JSONString(const ns::Ref<ns::Dictionary>& dict, unsigned options = 0,
                                      ns::Ref<ns::Error>* error = nullptr);

// The block is asked again at each occurrence of an unsupported object, even a repeated one. Its
// answer must be a string, number, array, dictionary or null object; nil fails the whole call.
ns::Ref<ns::Data> JSONDataWithBlock(const ns::Id& collection, unsigned options, const ZKSerializer::Block& block,
                                    ns::Ref<ns::Error>* error = nullptr);
std::optional<std::string> JSONStringWithBlock(const ns::Id& collection, unsigned options,
                                               const ZKSerializer::Block& block, ns::Ref<ns::Error>* error = nullptr);
// With a nil delegate the selector is not used, and unsupported objects fail. A delegate with an
// empty selector throws instead of filling the error.
ns::Ref<ns::Data> JSONDataWithDelegate(const ns::Id& collection, unsigned options, const ns::Id& delegate,
                                       const ZKSerializer::Selector& selector, ns::Ref<ns::Error>* error = nullptr);
std::optional<std::string> JSONStringWithDelegate(const ns::Id& collection, unsigned options, const ns::Id& delegate,
                                                  const ZKSerializer::Selector& selector,
                                                  ns::Ref<ns::Error>* error = nullptr);

// Without quotes the text still carries its escapes, ready to be placed between quotes the caller
// writes.
ns::Ref<ns::Data> JSONData(const ns::Ref<ns::String>& string, unsigned options = 0, bool includeQuotes = true,
                           ns::Ref<ns::Error>* error = nullptr);
std::optional<std::string> JSONString(const ns::Ref<ns::String>& string, unsigned options = 0,
                                      bool includeQuotes = true, ns::Ref<ns::Error>* error = nullptr);
