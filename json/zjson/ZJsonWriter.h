// The first JSON writer's front end: a dictionary or an array (or a proxy for one) to UTF-8 JSON,
// compact or indented, keys optionally sorted; nil with a message in error() on failure. A writer
// object serves one thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Error.h"

/// The domain of the error objects made by stringWithObject(value, &error).
inline constexpr const char* kZJsonWriterErrorDomain = "ZJsonWriterErrorDomain";

class ZJsonWriter {
  public:
    ns::Ref<ns::Data> dataWithObject(const ns::Id& value);
    std::optional<std::string> stringWithObject(const ns::Id& value);
    /// On nil, stores an error of code 0 whose localized description is error().
    std::optional<std::string> stringWithObject(const ns::Id& value, ns::Ref<ns::Error>* error);

    unsigned maxDepth() const { return maxDepth_; }
    void setMaxDepth(unsigned d) { maxDepth_ = d; }
    bool sortKeys() const { return sortKeys_; }
    void setSortKeys(bool v) { sortKeys_ = v; }
    bool humanReadable() const { return humanReadable_; }
    void setHumanReadable(bool v) { humanReadable_ = v; }
    const ns::Comparator& sortKeysComparator() const { return sortKeysComparator_; }
    void setSortKeysComparator(ns::Comparator c) { sortKeysComparator_ = std::move(c); }
    const std::string& error() const { return error_; }

  private:
    unsigned maxDepth_ = 32;
    bool sortKeys_ = false;
    bool humanReadable_ = false;
    ns::Comparator sortKeysComparator_;
    std::string error_;
};
