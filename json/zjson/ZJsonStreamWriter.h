// Writes JSON values and brackets as UTF-8 bytes to its delegate (not owned), driven by a state
// machine with one shared object per state class and a stack of the states to return to. Each
// distinct string is escaped once per writer. One thread; failures leave a message in error().
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

class ZJsonStreamWriter;
class ZJsonStreamWriterState;

class ZJsonStreamWriterDelegate {
  public:
    virtual ~ZJsonStreamWriterDelegate() = default;
    virtual void writerAppendBytes(ZJsonStreamWriter& writer, const char* bytes, std::size_t length) = 0;
};

class ZJsonStreamWriter {
  public:
    /// Containers never nest deeper than this, whatever maxDepth says (0 included): a collection
    /// that contains itself would otherwise recurse until the stack runs out.
    static constexpr unsigned kDepthCeiling = 512;

    ZJsonStreamWriter();

    bool writeObject(const ns::Dictionary& dict);
    bool writeArray(const ns::Array& array);
    bool writeObjectOpen();
    bool writeObjectClose();
    bool writeArrayOpen();
    bool writeArrayClose();
    bool writeString(const ns::String& string);
    bool writeNumber(const ns::Number& number);
    bool writeBool(bool value);
    bool writeNull();
    bool writeValue(const ns::Id& value);
    void appendBytes(const char* bytes, std::size_t length);

    ZJsonStreamWriterDelegate* delegate() const { return delegate_; }
    void setDelegate(ZJsonStreamWriterDelegate* d) { delegate_ = d; }
    /// 0 means no limit of the caller's own (the ceiling still holds).
    unsigned maxDepth() const { return maxDepth_; }
    void setMaxDepth(unsigned d) { maxDepth_ = d; }
    bool humanReadable() const { return humanReadable_; }
    void setHumanReadable(bool v) { humanReadable_ = v; }
    bool sortKeys() const { return sortKeys_; }
    void setSortKeys(bool v) { sortKeys_ = v; }
    const ns::Comparator& sortKeysComparator() const { return sortKeysComparator_; }
    void setSortKeysComparator(ns::Comparator c) { sortKeysComparator_ = std::move(c); }
    const std::string& error() const { return error_; }
    void setError(std::string e) { error_ = std::move(e); }
    ZJsonStreamWriterState* state() const { return state_; }
    void setState(ZJsonStreamWriterState* s) { state_ = s; }
    const std::vector<ZJsonStreamWriterState*>& stateStack() const { return stateStack_; }

  private:
    bool beginValue(bool isString, bool isOpening);
    bool open(bool object);
    bool close(bool object);
    /// Whether the string is UTF-8; otherwise sets the error.
    bool isText(const std::string& s);

    ZJsonStreamWriterDelegate* delegate_ = nullptr;
    unsigned maxDepth_ = 32;
    bool humanReadable_ = false;
    bool sortKeys_ = false;
    ns::Comparator sortKeysComparator_;
    std::string error_;
    ZJsonStreamWriterState* state_;
    std::vector<ZJsonStreamWriterState*> stateStack_;
    std::unordered_map<std::string, std::string> cache_;
};
