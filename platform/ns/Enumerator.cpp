/*
 * Drains an enumerator into an array and raises the exception for a collection changed during a
 * walk.
 */
#include "platform/ns/Enumerator.h"

#include "platform/ns/Array.h"
#include "platform/ns/Exception.h"

namespace ns {

// Advances the enumerator itself, so a second call finds nothing left and gives an empty array.
Ref<Array> Enumerator::allObjects() {
    std::vector<Id> v;
    while (Id o = nextObject()) v.push_back(std::move(o));
    return Array::withVector(std::move(v));
}

// The message gives the collection's address in decimal.
void throwMutatedWhileEnumerating(const Object& collection) {
    throw Exception(kGenericException, "*** Collection <" + collection.className() + ": " +
                                           std::to_string(reinterpret_cast<std::uintptr_t>(&collection)) +
                                           "> was mutated while being enumerated.");
}

}  // namespace ns
