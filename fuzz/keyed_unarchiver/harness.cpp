// Archives to objects: hostile archives (cycles, wrong types, unknown classes, deep nesting) must
// give nil, never a crash. One coded class is registered so that decode constructors run too.
#include <cstdint>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/KeyedArchiver.h"
#include "platform/ns/String.h"

namespace {

class Node : public ns::Object, public ns::Coding {
  public:
    std::string codingClassName() const override { return "Node"; }
    void encodeWithCoder(ns::KeyedArchiver& c) const override {
        c.encodeString(name, "name");
        c.encodeInt(count, "count");
        c.encodeObject(next, "next");
        c.encodeObject(value, "value");
    }
    std::string name;
    int count = 0;
    ns::Ref<Node> next;
    ns::Id value;
};

const bool registered = [] {
    ns::KeyedUnarchiver::registerClass("Node", [](ns::KeyedUnarchiver& c) -> ns::Id {
        auto n = std::make_shared<Node>();
        n->name = c.decodeStringForKey("name").value_or("");
        n->count = c.decodeIntForKey("count");
        n->next = ns::asRef<Node>(c.decodeObjectForKey("next"));
        n->value = c.decodeObjectForKey("value");
        (void)c.decodeDoubleForKey("count");
        (void)c.decodeBoolForKey("name");
        (void)c.decodeDataForKey("value");
        return n;
    });
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ns::Data bytes(data, size);
    ns::Id root = ns::KeyedUnarchiver::unarchiveObjectWithData(bytes);
    if (root) (void)ns::description(root);
    return 0;
}
