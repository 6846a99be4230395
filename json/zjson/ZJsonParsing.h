// JSONValue on text and on data: a new parser per call; on failure the parser's error is logged
// and the result is nil, which callers read as an empty answer.
#pragma once

#include <string_view>

#include "platform/ns/Data.h"

ns::Id JSONValue(std::string_view text);
ns::Id JSONValue(const ns::Ref<ns::Data>& data);
