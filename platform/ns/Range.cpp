/*
 * Gives ranges a text form and index paths their value behaviour: extension, ordering, equality
 * and hashing work on the stored index vector, and extending a path leaves the receiver unchanged.
 */
#include "platform/ns/Range.h"

namespace ns {

std::string toString(const Range& r) {
    return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}";
}

Ref<IndexPath> IndexPath::indexPathByAddingIndex(std::size_t i) const {
    auto v = indexes_;
    v.push_back(i);
    return std::make_shared<IndexPath>(std::move(v));
}

int IndexPath::compare(const IndexPath& o) const {
    for (std::size_t i = 0; i < indexes_.size() && i < o.indexes_.size(); ++i)
        if (indexes_[i] != o.indexes_[i]) return indexes_[i] < o.indexes_[i] ? -1 : 1;
    // Reached when the shared positions are equal: {1, 2} against {1, 2, 0} gives -1, and equal
    // lengths give 0.
    return indexes_.size() < o.indexes_.size() ? -1 : indexes_.size() > o.indexes_.size();
}

std::string IndexPath::description() const {
    std::string s = "<IndexPath> {length = " + std::to_string(indexes_.size()) + ", path = ";
    for (std::size_t i = 0; i < indexes_.size(); ++i) s += (i ? " - " : "") + std::to_string(indexes_[i]);
    return s + "}";
}

bool IndexPath::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const IndexPath*>(&other);
    return o && o->indexes_ == indexes_;
}

// Built from the same vector isEqual compares, so equal paths hash alike.
std::size_t IndexPath::hash() const {
    std::size_t h = indexes_.size();
    for (auto i : indexes_) h = h * 31 + i;
    return h;
}

}  // namespace ns
