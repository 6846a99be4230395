// The first parser's state machine over tokens: one shared object per state class, a stack of the
// states to return to when a container closes, and a depth limit. Events go to the delegate, which
// is not owned and must outlive the parse. Input may arrive in pieces; one thread.
#pragma once

#include <string>
#include <vector>

#include "json/zjson/ZJsonTokeniser.h"
#include "platform/ns/Object.h"

class ZJsonStreamParser;
class ZJsonStreamParserState;

enum ZJsonStreamParserStatus : int {
    ZJsonStreamParserComplete = 0,
    ZJsonStreamParserWaitingForData = 1,
    ZJsonStreamParserError = 2,
};

class ZJsonStreamParserDelegate {
  public:
    virtual ~ZJsonStreamParserDelegate() = default;
    virtual void parserFoundObjectStart(ZJsonStreamParser& parser) = 0;
    virtual void parserFoundObjectKey(ZJsonStreamParser& parser, const ns::Id& key) = 0;
    virtual void parserFoundObjectEnd(ZJsonStreamParser& parser) = 0;
    virtual void parserFoundArrayStart(ZJsonStreamParser& parser) = 0;
    virtual void parserFoundArrayEnd(ZJsonStreamParser& parser) = 0;
    virtual void parserFoundBoolean(ZJsonStreamParser& parser, bool value) = 0;
    virtual void parserFoundNull(ZJsonStreamParser& parser) = 0;
    virtual void parserFoundNumber(ZJsonStreamParser& parser, const ns::Id& number) = 0;
    virtual void parserFoundString(ZJsonStreamParser& parser, const ns::Id& string) = 0;
};

class ZJsonStreamParser {
  public:
    ZJsonStreamParser();

    /// Appends the bytes and consumes every complete token.
    ZJsonStreamParserStatus parse(const uint8_t* bytes, std::size_t length);

    ZJsonStreamParserDelegate* delegate() const { return delegate_; }
    void setDelegate(ZJsonStreamParserDelegate* d) { delegate_ = d; }
    unsigned maxDepth() const { return maxDepth_; }
    void setMaxDepth(unsigned d) { maxDepth_ = d; }
    bool supportMultipleDocuments() const { return supportMultipleDocuments_; }
    void setSupportMultipleDocuments(bool v) { supportMultipleDocuments_ = v; }
    const std::string& error() const { return error_; }
    void setError(std::string e) { error_ = std::move(e); }
    ZJsonStreamParserState* state() const { return state_; }
    void setState(ZJsonStreamParserState* s) { state_ = s; }
    const std::vector<ZJsonStreamParserState*>& stateStack() const { return stateStack_; }

  private:
    ZJsonStreamParserStatus parseTokens();
    void openContainer(int token);
    void closeContainer(int token);

    ZJsonStreamParserDelegate* delegate_ = nullptr;
    unsigned maxDepth_ = 32;
    bool supportMultipleDocuments_ = false;
    std::string error_;
    ZJsonStreamParserState* state_;
    std::vector<ZJsonStreamParserState*> stateStack_;
    ZJsonTokeniser tokeniser_;
};
