// JSONRepresentation of any value: a new writer per call; on failure the writer's error is logged
// and the result is nil.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Object.h"

std::optional<std::string> JSONRepresentation(const ns::Id& value);
