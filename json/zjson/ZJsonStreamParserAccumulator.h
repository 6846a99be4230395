// Keeps the last value the adapter hands over (a strong reference, not a copy).
#pragma once

#include "json/zjson/ZJsonStreamParserAdapter.h"

class ZJsonStreamParserAccumulator final : public ZJsonStreamParserAdapterDelegate {
  public:
    void parserFoundArray(ZJsonStreamParser&, const ns::Ref<ns::MutableArray>& array) override { value_ = array; }
    void parserFoundObject(ZJsonStreamParser&, const ns::Id& object) override { value_ = object; }
    const ns::Id& value() const { return value_; }

  private:
    ns::Id value_;
};
