// Turns the stream parser's events into mutable dictionaries and arrays and hands each finished
// top-level value (or, with levelsToSkip, each value at that level) to its delegate, which is not
// owned. One thread.
#pragma once

#include <vector>

#include "json/zjson/ZJsonStreamParser.h"
#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"

class ZJsonStreamParserAdapter;

class ZJsonStreamParserAdapterDelegate {
  public:
    virtual ~ZJsonStreamParserAdapterDelegate() = default;
    virtual void parserFoundArray(ZJsonStreamParser& parser, const ns::Ref<ns::MutableArray>& array) = 0;
    /// Any other finished value.
    virtual void parserFoundObject(ZJsonStreamParser& parser, const ns::Id& object) = 0;
};

class ZJsonStreamParserAdapter final : public ZJsonStreamParserDelegate {
  public:
    ZJsonStreamParserAdapter();

    ZJsonStreamParserAdapterDelegate* delegate() const { return delegate_; }
    void setDelegate(ZJsonStreamParserAdapterDelegate* d) { delegate_ = d; }
    unsigned levelsToSkip() const { return levelsToSkip_; }
    void setLevelsToSkip(unsigned n) { levelsToSkip_ = n; }

    void parserFoundObjectStart(ZJsonStreamParser& parser) override;
    void parserFoundObjectKey(ZJsonStreamParser& parser, const ns::Id& key) override;
    void parserFoundObjectEnd(ZJsonStreamParser& parser) override;
    void parserFoundArrayStart(ZJsonStreamParser& parser) override;
    void parserFoundArrayEnd(ZJsonStreamParser& parser) override;
    void parserFoundBoolean(ZJsonStreamParser& parser, bool value) override;
    void parserFoundNull(ZJsonStreamParser& parser) override;
    void parserFoundNumber(ZJsonStreamParser& parser, const ns::Id& number) override;
    void parserFoundString(ZJsonStreamParser& parser, const ns::Id& string) override;

  private:
    enum Type { None = 0, ArrayType = 1, ObjectType = 2 };
    void parserFoundValue(ZJsonStreamParser& parser, const ns::Id& value);
    void pop();

    ZJsonStreamParserAdapterDelegate* delegate_ = nullptr;
    unsigned levelsToSkip_ = 0;
    std::vector<ns::Id> stack_;
    std::vector<Type> types_;  // what each of stack_ is, so that closing one needs no type test
    // How many keys the last object closed at each depth had: the next one there is made that
    // large (up to 64), as records in a list mostly have the same keys.
    std::vector<std::size_t> lastKeyCount_;
    std::vector<ns::Id> keyStack_;
    Type currentType_ = None;
    ns::MutableArray* array_ = nullptr;
    ns::MutableDictionary* dict_ = nullptr;
    unsigned depth_ = 0;
};
