#include "platform/ns/Object.h"

#include <cstdio>
#include <cxxabi.h>
#include <typeinfo>

#include "platform/ns/Exception.h"

namespace ns {

Object::~Object() = default;

namespace {
// The objects the outermost queue of this thread still has to destroy.
thread_local std::vector<Id>* tReleasing = nullptr;
}  // namespace

ReleaseQueue::ReleaseQueue() : outer_(tReleasing == nullptr) {
    if (outer_) tReleasing = &own_;
}

void ReleaseQueue::add(Id& o) {
    if (!o) return;
    // A shared object outlives this reference; dropping it here destroys nothing.
    if (o.use_count() > 1) return o.reset();
    try {
        tReleasing->push_back(std::move(o));
    } catch (...) {
        o.reset();  // out of memory: release it at once rather than lose it
    }
}

ReleaseQueue::~ReleaseQueue() {
    if (!outer_) return;
    // Destroying one may add its contents to own_; they are taken in the next rounds.
    while (!own_.empty()) {
        Id last = std::move(own_.back());
        own_.pop_back();
    }
    tReleasing = nullptr;
}

std::string Object::className() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
    return name;
}

std::string Object::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, ": %p>", static_cast<const void*>(this));
    return "<" + className() + buf;
}

bool Object::isEqual(const Object& other) const { return this == &other; }

std::size_t Object::hash() const { return reinterpret_cast<std::uintptr_t>(this); }

Id Object::copy() const { return std::const_pointer_cast<Object>(shared_from_this()); }

Id Object::mutableCopy() const {
    throw Exception(kInvalidArgumentException,
                    "-[" + className() + " mutableCopyWithZone:]: unrecognized selector sent to instance");
}

bool isEqual(const Id& a, const Id& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(*b);
}

std::string description(const Id& o) { return o ? o->description() : "(null)"; }

std::size_t hash(const Id& o) { return o ? o->hash() : 0; }

}  // namespace ns
