/*
 * Builds the tree bottom up from parser events. stack_ owns the containers still open, while
 * array_, dict_ and currentType_ cache its top so that adding a value needs no lookup. A closed
 * container is popped first and then added to its parent like any scalar, or given to the delegate
 * when nothing is left on the stack. depth_ counts all open containers, stack_ only those deeper
 * than levelsToSkip_.
 */
#include "json/zjson/ZJsonStreamParserAdapter.h"

#include <algorithm>

#include "platform/ns/Null.h"
#include "platform/ns/Number.h"

ZJsonStreamParserAdapter::ZJsonStreamParserAdapter() {
    stack_.reserve(32);
    types_.reserve(32);
    keyStack_.reserve(32);
}

// Drops the top container and points the cached type and raw pointer at its parent, or clears them
// if there is none.
void ZJsonStreamParserAdapter::pop() {
    stack_.pop_back();
    types_.pop_back();
    array_ = nullptr;
    dict_ = nullptr;
    currentType_ = None;
    if (stack_.empty()) return;
    currentType_ = types_.back();
    if (currentType_ == ArrayType)
        array_ = static_cast<ns::MutableArray*>(stack_.back().get());
    else
        dict_ = static_cast<ns::MutableDictionary*>(stack_.back().get());
}

void ZJsonStreamParserAdapter::parserFoundValue(ZJsonStreamParser& parser, const ns::Id& value) {
    switch (currentType_) {
        case ArrayType:
            array_->addObject(value);
            break;
        case ObjectType:
            // The newest key belongs to the innermost object. In {"a":{"b":1}} the 1 takes "b",
            // and "a" stays on the stack until the inner dictionary closes.
            dict_->setObject(value, keyStack_.back());
            keyStack_.pop_back();
            break;
        // No container is being built, so the value is finished. With levelsToSkip_ at 1, [[1],5]
        // delivers the inner array and then the 5 separately.
        case None:
            if (auto a = ns::asRef<ns::MutableArray>(value))
                delegate_->parserFoundArray(parser, a);
            else
                delegate_->parserFoundObject(parser, value);
            break;
    }
}

void ZJsonStreamParserAdapter::parserFoundObjectStart(ZJsonStreamParser&) {
    if (++depth_ > levelsToSkip_) {
        std::size_t level = stack_.size();
        // A level with no count yet, or whose last object was empty, starts at 8. A last count of
        // 3 gives room for 3, and 200 is cut to 64.
        std::size_t room = level < lastKeyCount_.size() && lastKeyCount_[level] ? lastKeyCount_[level] : 8;
        auto d = ns::MutableDictionary::dictionary(std::min<std::size_t>(room, 64));
        // Taken before the move below empties d; stack_ then keeps the dictionary alive for this
        // raw pointer.
        dict_ = d.get();
        array_ = nullptr;
        currentType_ = ObjectType;
        stack_.push_back(std::move(d));
        types_.push_back(ObjectType);
    }
}

void ZJsonStreamParserAdapter::parserFoundObjectKey(ZJsonStreamParser&, const ns::Id& key) { keyStack_.push_back(key); }

void ZJsonStreamParserAdapter::parserFoundObjectEnd(ZJsonStreamParser& parser) {
    // Compares the depth before the decrement, the same number that the matching start compared
    // after its increment, so both make the same choice.
    if (depth_-- > levelsToSkip_) {
        std::size_t level = stack_.size() - 1;
        if (lastKeyCount_.size() <= level) lastKeyCount_.resize(level + 1);
        // Must precede pop(), which points dict_ at the parent or clears it.
        lastKeyCount_[level] = dict_->count();
        // Holds the container while pop() drops the stack's reference; the pop has to come first
        // so that the value lands in the parent and not in itself.
        ns::Id value = stack_.back();
        pop();
        parserFoundValue(parser, value);
    }
}

void ZJsonStreamParserAdapter::parserFoundArrayStart(ZJsonStreamParser&) {
    if (++depth_ > levelsToSkip_) {
        auto a = ns::MutableArray::array(4);  // pairs and short lists without regrowing
        array_ = a.get();
        dict_ = nullptr;
        currentType_ = ArrayType;
        stack_.push_back(std::move(a));
        types_.push_back(ArrayType);
    }
}

void ZJsonStreamParserAdapter::parserFoundArrayEnd(ZJsonStreamParser& parser) {
    if (depth_-- > levelsToSkip_) {
        ns::Id value = stack_.back();
        pop();
        parserFoundValue(parser, value);
    }
}

void ZJsonStreamParserAdapter::parserFoundBoolean(ZJsonStreamParser& parser, bool value) {
    parserFoundValue(parser, ns::Number::numberWithBool(value));
}

void ZJsonStreamParserAdapter::parserFoundNull(ZJsonStreamParser& parser) {
    parserFoundValue(parser, ns::Null::null());
}

void ZJsonStreamParserAdapter::parserFoundNumber(ZJsonStreamParser& parser, const ns::Id& number) {
    parserFoundValue(parser, number);
}

void ZJsonStreamParserAdapter::parserFoundString(ZJsonStreamParser& parser, const ns::Id& string) {
    parserFoundValue(parser, string);
}
