/*
 * Holds the grammar as two answers per state: which tokens it accepts and which state follows. An
 * object runs ObjectStart, GotKey, Separator, GotValue, then NeedKey after a comma and back to
 * GotKey; an array runs ArrayStart, GotValue, then NeedValue after a comma and back to GotValue.
 * The parser asks for acceptance first, so transitions do not check the token again. End tokens
 * never reach the transition of the container's own state, but that of the state saved when it
 * opened.
 */
#include "json/zjson/ZJsonStreamParserState.h"

namespace {
// The tokens that can begin a value; separators, end tokens and the tokeniser's EOF and error
// results are not among them.
bool isValueStart(int t) {
    switch (t) {
        case ZJsonTokenArrayStart:
        case ZJsonTokenObjectStart:
        case ZJsonTokenNumber:
        case ZJsonTokenString:
        case ZJsonTokenTrue:
        case ZJsonTokenFalse:
        case ZJsonTokenNull:
            return true;
        default:
            return false;
    }
}
}  // namespace

ZJsonStreamParserState* ZJsonStreamParserStateStart::sharedInstance() {
    static ZJsonStreamParserStateStart instance;
    return &instance;
}

// Scalars are refused here, which is what limits the top level to an array or an object.
bool ZJsonStreamParserStateStart::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return t == ZJsonTokenArrayStart || t == ZJsonTokenObjectStart;
}

// Start waits on the parser's stack while the outermost container is open and gets this call when
// it closes. With multiple documents it stays in Start, so running out of input then reports
// waiting, not complete.
void ZJsonStreamParserStateStart::parserShouldTransitionTo(ZJsonStreamParser& p, int t) const {
    if (t == ZJsonTokenArrayEnd || t == ZJsonTokenObjectEnd)
        p.setState(p.supportMultipleDocuments() ? sharedInstance() : ZJsonStreamParserStateComplete::sharedInstance());
}

ZJsonStreamParserState* ZJsonStreamParserStateComplete::sharedInstance() {
    static ZJsonStreamParserStateComplete instance;
    return &instance;
}

ZJsonStreamParserState* ZJsonStreamParserStateError::sharedInstance() {
    static ZJsonStreamParserStateError instance;
    return &instance;
}

ZJsonStreamParserState* ZJsonStreamParserStateObjectStart::sharedInstance() {
    static ZJsonStreamParserStateObjectStart instance;
    return &instance;
}

// Accepting the end token here is what allows {}.
bool ZJsonStreamParserStateObjectStart::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return t == ZJsonTokenObjectEnd || t == ZJsonTokenString;
}

// Only a string arrives here, since closeContainer() discards this state on '}'.
void ZJsonStreamParserStateObjectStart::parserShouldTransitionTo(ZJsonStreamParser& p, int) const {
    p.setState(ZJsonStreamParserStateObjectGotKey::sharedInstance());
}

ZJsonStreamParserState* ZJsonStreamParserStateObjectGotKey::sharedInstance() {
    static ZJsonStreamParserStateObjectGotKey instance;
    return &instance;
}

bool ZJsonStreamParserStateObjectGotKey::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return t == ZJsonTokenKeyValueSeparator;
}

void ZJsonStreamParserStateObjectGotKey::parserShouldTransitionTo(ZJsonStreamParser& p, int) const {
    p.setState(ZJsonStreamParserStateObjectSeparator::sharedInstance());
}

ZJsonStreamParserState* ZJsonStreamParserStateObjectSeparator::sharedInstance() {
    static ZJsonStreamParserStateObjectSeparator instance;
    return &instance;
}

bool ZJsonStreamParserStateObjectSeparator::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return isValueStart(t);
}

// Reached at once after a scalar, but for a nested container only when that container has closed.
void ZJsonStreamParserStateObjectSeparator::parserShouldTransitionTo(ZJsonStreamParser& p, int) const {
    p.setState(ZJsonStreamParserStateObjectGotValue::sharedInstance());
}

ZJsonStreamParserState* ZJsonStreamParserStateObjectGotValue::sharedInstance() {
    static ZJsonStreamParserStateObjectGotValue instance;
    return &instance;
}

bool ZJsonStreamParserStateObjectGotValue::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return t == ZJsonTokenObjectEnd || t == ZJsonTokenValueSeparator;
}

// The token can only be the comma, as '}' goes to closeContainer().
void ZJsonStreamParserStateObjectGotValue::parserShouldTransitionTo(ZJsonStreamParser& p, int) const {
    p.setState(ZJsonStreamParserStateObjectNeedKey::sharedInstance());
}

ZJsonStreamParserState* ZJsonStreamParserStateObjectNeedKey::sharedInstance() {
    static ZJsonStreamParserStateObjectNeedKey instance;
    return &instance;
}

// Unlike ObjectStart this refuses '}', so {"a":1,} fails.
bool ZJsonStreamParserStateObjectNeedKey::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return t == ZJsonTokenString;
}

void ZJsonStreamParserStateObjectNeedKey::parserShouldTransitionTo(ZJsonStreamParser& p, int) const {
    p.setState(ZJsonStreamParserStateObjectGotKey::sharedInstance());
}

ZJsonStreamParserState* ZJsonStreamParserStateArrayStart::sharedInstance() {
    static ZJsonStreamParserStateArrayStart instance;
    return &instance;
}

// The end token is accepted for the sake of [].
bool ZJsonStreamParserStateArrayStart::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return isValueStart(t) || t == ZJsonTokenArrayEnd;
}

void ZJsonStreamParserStateArrayStart::parserShouldTransitionTo(ZJsonStreamParser& p, int) const {
    p.setState(ZJsonStreamParserStateArrayGotValue::sharedInstance());
}

ZJsonStreamParserState* ZJsonStreamParserStateArrayGotValue::sharedInstance() {
    static ZJsonStreamParserStateArrayGotValue instance;
    return &instance;
}

bool ZJsonStreamParserStateArrayGotValue::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return t == ZJsonTokenArrayEnd || t == ZJsonTokenValueSeparator;
}

// An accepted ']' is handled by closeContainer(), so the comma is the token that matters here.
void ZJsonStreamParserStateArrayGotValue::parserShouldTransitionTo(ZJsonStreamParser& p, int t) const {
    if (t == ZJsonTokenValueSeparator) p.setState(ZJsonStreamParserStateArrayNeedValue::sharedInstance());
}

ZJsonStreamParserState* ZJsonStreamParserStateArrayNeedValue::sharedInstance() {
    static ZJsonStreamParserStateArrayNeedValue instance;
    return &instance;
}

// Refusing ']' after a comma makes [1,] fail.
bool ZJsonStreamParserStateArrayNeedValue::parserShouldAcceptToken(ZJsonStreamParser&, int t) const {
    return isValueStart(t);
}

// Returns to GotValue, so a list of any length alternates between these two states.
void ZJsonStreamParserStateArrayNeedValue::parserShouldTransitionTo(ZJsonStreamParser& p, int) const {
    p.setState(ZJsonStreamParserStateArrayGotValue::sharedInstance());
}
