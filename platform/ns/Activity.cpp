/*
 * Keeps a process-wide table of running work, one entry per held token, behind one mutex. begin()
 * adds an entry under a fresh id and hands that id out in a token; resetting, replacing or
 * destroying the token erases the entry, and the questions read the table under the same lock.
 */
#include "platform/ns/Activity.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace ns {

namespace {
struct Registry {
    std::mutex mutex;
    std::uint64_t next = 1;
    struct Work {
        const char* what;
        Activity::Pace pace;
    };
    std::map<std::uint64_t, Work> work;  // by id: in the order begun
};
// Never destroyed: tokens held by objects that outlive main's end (a worker's request) still find it.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}
}  // namespace

Activity::Token& Activity::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        reset();
        id_ = other.id_;
        // Left in place, the id would let the source's destructor end the work early.
        other.id_ = 0;
    }
    return *this;
}

void Activity::Token::reset() {
    // Ids start at 1, so 0 marks an empty token and a second reset does nothing.
    if (!id_) return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.work.erase(id_);
    id_ = 0;
}

Activity::Token Activity::begin(const char* what, Pace pace) {
    auto& r = registry();
    // Declared before the lock so that it is destroyed after it: if emplace throws, the token's
    // reset() locks this mutex again, which must be free by then.
    Token t;
    std::lock_guard lock(r.mutex);
    t.id_ = r.next++;
    r.work.emplace(t.id_, Registry::Work{what, pace});
    return t;
}

std::vector<std::string> Activity::pending() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (auto& [id, work] : r.work)
        if (std::find(names.begin(), names.end(), work.what) == names.end()) names.push_back(work.what);
    return names;
}

bool Activity::isPending() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return !r.work.empty();
}

bool Activity::isPending(Pace pace) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return std::any_of(r.work.begin(), r.work.end(), [pace](const auto& w) { return w.second.pace == pace; });
}

std::size_t Activity::count() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.work.size();
}

}  // namespace ns
