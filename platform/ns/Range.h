// Ranges of UTF-16 units or indexes, and index paths (section, row) of table views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ns/Object.h"

namespace ns {

/// The platform's "not found" location (the largest signed integer).
inline constexpr std::size_t NotFound = static_cast<std::size_t>(INTPTR_MAX);

struct Range {
    std::size_t location = NotFound;
    std::size_t length = 0;

    std::size_t max() const { return location + length; }
    bool found() const { return location != NotFound; }
    bool contains(std::size_t i) const { return i >= location && i < max(); }
    bool operator==(const Range&) const = default;
};

inline Range makeRange(std::size_t loc, std::size_t len) { return {loc, len}; }
/// "{location, length}"
std::string toString(const Range& r);

class IndexPath final : public Object {
  public:
    explicit IndexPath(std::vector<std::size_t> indexes) : indexes_(std::move(indexes)) {}
    static Ref<IndexPath> forRow(std::size_t row, std::size_t section) {
        return std::make_shared<IndexPath>(std::vector<std::size_t>{section, row});
    }
    static Ref<IndexPath> withIndex(std::size_t i) { return std::make_shared<IndexPath>(std::vector<std::size_t>{i}); }

    std::size_t section() const { return indexAtPosition(0); }
    std::size_t row() const { return indexAtPosition(1); }
    std::size_t length() const { return indexes_.size(); }
    std::size_t indexAtPosition(std::size_t p) const { return p < indexes_.size() ? indexes_[p] : NotFound; }
    Ref<IndexPath> indexPathByAddingIndex(std::size_t i) const;
    /// Orders position by position; a shorter path that is a prefix comes first.
    int compare(const IndexPath& o) const;

    std::string description() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;

  private:
    std::vector<std::size_t> indexes_;
};

}  // namespace ns
