#include "platform/ui/ClockWork.h"

#include <algorithm>
#include <map>

namespace ui {

namespace {
struct Registry {
    std::uint64_t next = 1;
    std::map<std::uint64_t, const char*> work;  // by id: in the order begun
};
// Never destroyed: tokens held by objects that outlive main's end still find it.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}
}  // namespace

ClockWork::Token& ClockWork::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        reset();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void ClockWork::Token::reset() {
    if (id_) registry().work.erase(id_);
    id_ = 0;
}

ClockWork::Token ClockWork::begin(const char* what) {
    Token t;
    t.id_ = registry().next++;
    registry().work[t.id_] = what;
    return t;
}

std::vector<std::string> ClockWork::pending() {
    std::vector<std::string> names;
    for (auto& [id, what] : registry().work)
        if (std::find(names.begin(), names.end(), what) == names.end()) names.push_back(what);
    return names;
}

bool ClockWork::isPending() { return !registry().work.empty(); }

}  // namespace ui
