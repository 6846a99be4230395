#include "json/zjson/ZJsonStreamParserAdapter.h"

#include "platform/ns/Null.h"
#include "platform/ns/Number.h"

ZJsonStreamParserAdapter::ZJsonStreamParserAdapter() {
    stack_.reserve(32);
    keyStack_.reserve(32);
}

void ZJsonStreamParserAdapter::pop() {
    stack_.pop_back();
    array_ = nullptr;
    dict_ = nullptr;
    currentType_ = None;
    if (stack_.empty()) return;
    if (auto* a = ns::as<ns::MutableArray>(stack_.back())) {
        array_ = a;
        currentType_ = ArrayType;
    } else {
        dict_ = ns::as<ns::MutableDictionary>(stack_.back());
        currentType_ = ObjectType;
    }
}

void ZJsonStreamParserAdapter::parserFoundValue(ZJsonStreamParser& parser, const ns::Id& value) {
    switch (currentType_) {
        case ArrayType:
            array_->addObject(value);
            break;
        case ObjectType:
            dict_->setObject(value, keyStack_.back());
            keyStack_.pop_back();
            break;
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
        auto d = ns::MutableDictionary::dictionary(8);  // room for a typical record without regrowing
        dict_ = d.get();
        array_ = nullptr;
        currentType_ = ObjectType;
        stack_.push_back(std::move(d));
    }
}

void ZJsonStreamParserAdapter::parserFoundObjectKey(ZJsonStreamParser&, const ns::Id& key) { keyStack_.push_back(key); }

void ZJsonStreamParserAdapter::parserFoundObjectEnd(ZJsonStreamParser& parser) {
    if (depth_-- > levelsToSkip_) {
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
