// The states of the first parser's state machine. Each class has one instance for the whole
// process (made on first use, thread-safe) that holds no per-parse data, so every parser on every
// thread shares them.
#pragma once

#include "json/zjson/ZJsonStreamParser.h"

// The questions the parser asks its current state. The defaults describe a state that accepts
// nothing, never moves on and waits for more input, so a subclass overrides only what differs.
// Methods are const and get the parser passed in, since a change of state has to be made on the
// parser through setState().
class ZJsonStreamParserState {
  public:
    virtual ~ZJsonStreamParserState() = default;
    // The parser also asks this about a token cut off at the end of the input, so the answer must
    // depend on the kind of token alone, not on its value.
    virtual bool parserShouldAcceptToken(ZJsonStreamParser&, int) const { return false; }
    /// The status to report when the input runs out in this state.
    virtual ZJsonStreamParserStatus parserShouldReturn(ZJsonStreamParser&) const {
        // Right for every state inside an unfinished document: the parser keeps its place and the
        // next parse() call carries on from there.
        return ZJsonStreamParserWaitingForData;
    }
    /// Moves the parser on after a token (a closed container counts as a value).
    virtual void parserShouldTransitionTo(ZJsonStreamParser&, int) const {}
    // True where a string is a key; the parser then reports it as a key and not as a string value.
    virtual bool needKey() const { return false; }
    /// The state as error messages name it.
    virtual const char* name() const = 0;
    // Lets parse() refuse further input once it has failed.
    virtual bool isError() const { return false; }
};

// The initial state, and the lowest entry on the parser's stack while a document is open.
class ZJsonStreamParserStateStart final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "before outer-most array or object"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
};

// Keeps the default refusal of every token, so a second value after the document, as in [1][2], is
// an error.
class ZJsonStreamParserStateComplete final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "after outer-most array or object"; }
    ZJsonStreamParserStatus parserShouldReturn(ZJsonStreamParser&) const override { return ZJsonStreamParserComplete; }
};

// Entered on a bad token, an unexpected one or too much depth. It has no transition out, so the
// parser stays failed.
class ZJsonStreamParserStateError final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "in error"; }
    ZJsonStreamParserStatus parserShouldReturn(ZJsonStreamParser&) const override { return ZJsonStreamParserError; }
    bool isError() const override { return true; }
};

// Just after '{': takes a first key or the closing brace.
class ZJsonStreamParserStateObjectStart final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "at beginning of object"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
    bool needKey() const override { return true; }
};

// A key has been read and only the colon may follow; {"a",1} fails here.
class ZJsonStreamParserStateObjectGotKey final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "after object key"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
};

// The colon has been read and a value must follow. This is the state saved on the stack while a
// nested container is read as that value.
class ZJsonStreamParserStateObjectSeparator final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "as object value"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
};

// A member is finished; a comma or the closing brace may follow.
class ZJsonStreamParserStateObjectGotValue final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "after object value"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
};

// After a comma inside an object. It is separate from ObjectStart because a closing brace is
// allowed there but not here.
class ZJsonStreamParserStateObjectNeedKey final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "in place of object key"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
    bool needKey() const override { return true; }
};

// Just after '[': takes a first value or the closing bracket.
class ZJsonStreamParserStateArrayStart final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "at array start"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
};

// An element is finished; a comma or the closing bracket may follow, so [1 2] fails at the 2.
class ZJsonStreamParserStateArrayGotValue final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "after array value"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
};

// After a comma inside an array, where another value is required; kept apart from ArrayStart,
// which also accepts the closing bracket.
class ZJsonStreamParserStateArrayNeedValue final : public ZJsonStreamParserState {
  public:
    static ZJsonStreamParserState* sharedInstance();
    const char* name() const override { return "as array value"; }
    bool parserShouldAcceptToken(ZJsonStreamParser&, int t) const override;
    void parserShouldTransitionTo(ZJsonStreamParser& p, int t) const override;
};
