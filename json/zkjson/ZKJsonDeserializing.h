// Decoding categories of the second codec: each call makes its own decoder, so concurrent calls
// share nothing. Nil data gives nil.
#pragma once

#include <string_view>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"

ns::Id objectFromJSONData(const ns::Ref<ns::Data>& data, unsigned parseOptions = 0,
                          ns::Ref<ns::Error>* error = nullptr);
ns::Id mutableObjectFromJSONData(const ns::Ref<ns::Data>& data, unsigned parseOptions = 0,
                                 ns::Ref<ns::Error>* error = nullptr);
ns::Id objectFromJSONString(std::string_view text, unsigned parseOptions = 0, ns::Ref<ns::Error>* error = nullptr);
ns::Id mutableObjectFromJSONString(std::string_view text, unsigned parseOptions = 0,
                                   ns::Ref<ns::Error>* error = nullptr);
