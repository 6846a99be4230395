// An object that the JSON writers cannot write itself but can stand in for with one they can
// (a dictionary, an array, a string, a number or the null object).
#pragma once

#include "platform/ns/Object.h"

class ZJsonProxy {
  public:
    virtual ~ZJsonProxy() = default;
    virtual ns::Id proxyForJson() const = 0;
};
