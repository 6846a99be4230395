// A selector passed as data: the name of a method, carried beside a function so that performs can
// be told apart and cancelled by name. Empty is the nil selector.
#pragma once

#include <optional>
#include <string>

namespace ns {

using Selector = std::string;

}  // namespace ns
