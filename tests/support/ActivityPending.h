// Whether work of one name holds the process's activity count right now: what a scripted run would be
// waiting for. Tests of the classes that take the count read it through this.
#pragma once

#include <algorithm>
#include <string_view>

#include "platform/ns/Activity.h"

namespace td {

inline bool activityPending(std::string_view what) {
    const auto pending = ns::Activity::pending();
    return std::find(pending.begin(), pending.end(), what) != pending.end();
}

}  // namespace td
