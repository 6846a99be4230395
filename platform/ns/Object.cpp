/*
 * Supplies the root object's defaults: identity for equality and hashing, a printed name taken
 * from the runtime type, and the object itself as its copy. The free functions at the end handle
 * null before they reach the virtual methods, so a nil reference can be compared, printed or
 * hashed.
 */
#include "platform/ns/Object.h"

#include <cxxabi.h>

#include <cstdio>
#include <typeinfo>

#include "platform/ns/Exception.h"
#include "platform/ns/MemoryPolicy.h"

namespace ns {

namespace {
// Every program that uses the platform's objects links this file, so the heap's policy is set before main.
const bool kMemoryPolicyApplied = (applyMemoryPolicy(), true);
}  // namespace

Object::~Object() = default;

std::string Object::className() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Drops the namespaces: in "ns::BlockOperation" the last "::" is at 2, so the name starts at 4
    // and reads "BlockOperation".
    if (auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
    return name;
}

std::string Object::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, ": %p>", static_cast<const void*>(this));
    return "<" + className() + buf;
}

bool Object::isEqual(const Object& other) const { return this == &other; }

// The address agrees with the identity test in isEqual; a class that overrides one must override
// the other.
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
