/*
 * Pulls tokens from the tokeniser in a loop, asks the current state whether each one may stand
 * there, reports it to the delegate and lets the state choose its successor. Opening a container
 * saves the surrounding state on stateStack_, and closing one restores it, so nesting uses no
 * recursion. State, stack and tokeniser persist between calls to parse(), which lets a document
 * arrive in pieces. The delegate must be set before the first token is reported, as it is called
 * without a null test.
 */
#include "json/zjson/ZJsonStreamParser.h"

#include <cstdio>

#include "json/zjson/ZJsonStreamParserState.h"

ZJsonStreamParser::ZJsonStreamParser() : state_(ZJsonStreamParserStateStart::sharedInstance()) {
    // Reserves for the default limit of 32; a larger setMaxDepth() only raises the limit, and the
    // vector grows when needed.
    stateStack_.reserve(maxDepth_);
}

void ZJsonStreamParser::openContainer(int token) {
    // The stack holds one entry per open container, so with a limit of 32 the 33rd nested one
    // fails. The test comes before the delegate call, so a refused container is never announced.
    if (stateStack_.size() >= maxDepth_) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Input depth exceeds max depth of %lu", static_cast<unsigned long>(maxDepth_));
        error_ = buf;
        state_ = ZJsonStreamParserStateError::sharedInstance();
        return;
    }
    if (token == ZJsonTokenArrayStart)
        delegate_->parserFoundArrayStart(*this);
    else
        delegate_->parserFoundObjectStart(*this);
    // The outer state is saved before it moves on; its transition waits until this container
    // closes.
    stateStack_.push_back(state_);
    state_ = token == ZJsonTokenArrayStart ? ZJsonStreamParserStateArrayStart::sharedInstance()
                                           : ZJsonStreamParserStateObjectStart::sharedInstance();
}

void ZJsonStreamParser::closeContainer(int token) {
    // The stack cannot be empty here: the states that accept an end token are entered only after
    // openContainer() has pushed.
    state_ = stateStack_.back();
    stateStack_.pop_back();
    // The restored state now treats the whole container as its value. In {"a":[1]} the state saved
    // at '[' is ObjectSeparator, and the ']' moves it to ObjectGotValue.
    state_->parserShouldTransitionTo(*this, token);
    if (token == ZJsonTokenArrayEnd)
        delegate_->parserFoundArrayEnd(*this);
    else
        delegate_->parserFoundObjectEnd(*this);
}

ZJsonStreamParserStatus ZJsonStreamParser::parse(const uint8_t* bytes, std::size_t length) {
    tokeniser_.appendData(bytes, length);
    ZJsonStreamParserStatus status = parseTokens();
    // The bytes were read in place: what the next call needs must outlive the caller's buffer.
    tokeniser_.stream().keepUnread();
    return status;
}

ZJsonStreamParserStatus ZJsonStreamParser::parseTokens() {
    // An error is final: later calls fail at once and error_ keeps the first message.
    if (state_->isError()) return ZJsonStreamParserError;
    // Compared by address on every token: the error state is one shared instance.
    const ZJsonStreamParserState* const errorState = ZJsonStreamParserStateError::sharedInstance();
    for (;;) {
        ns::Id value;
        int token = tokeniser_.getToken(&value);
        if (token == ZJsonTokenError) {
            state_ = ZJsonStreamParserStateError::sharedInstance();
            error_ = tokeniser_.error();
            return ZJsonStreamParserError;
        }
        if (token == ZJsonTokenEOF) {
            // A token cut short by the end of the input that this state could never accept fails
            // now: more bytes would not change that (a lone top-level number is refused, not awaited).
            int pending = tokeniser_.pendingTokenKind();
            if (pending == ZJsonTokenEOF || state_->parserShouldAcceptToken(*this, pending))
                return state_->parserShouldReturn(*this);
            token = pending;
        }
        if (!state_->parserShouldAcceptToken(*this, token)) {
            error_ = std::string("Token '") + ZJsonTokenName(token) + "' not expected " + state_->name();
            state_ = ZJsonStreamParserStateError::sharedInstance();
            return ZJsonStreamParserError;
        }
        switch (token) {
            case ZJsonTokenArrayStart:
            case ZJsonTokenObjectStart:
                openContainer(token);
                break;
            case ZJsonTokenArrayEnd:
            case ZJsonTokenObjectEnd:
                closeContainer(token);
                break;
            case ZJsonTokenValueSeparator:
            case ZJsonTokenKeyValueSeparator:
                state_->parserShouldTransitionTo(*this, token);
                break;
            case ZJsonTokenString:
                // needKey() must be asked before the transition below, which replaces the state
                // that knows whether this string is a key.
                if (state_->needKey())
                    delegate_->parserFoundObjectKey(*this, value);
                else
                    delegate_->parserFoundString(*this, value);
                state_->parserShouldTransitionTo(*this, token);
                break;
            case ZJsonTokenNumber:
                delegate_->parserFoundNumber(*this, value);
                state_->parserShouldTransitionTo(*this, token);
                break;
            case ZJsonTokenTrue:
            case ZJsonTokenFalse:
                delegate_->parserFoundBoolean(*this, token == ZJsonTokenTrue);
                state_->parserShouldTransitionTo(*this, token);
                break;
            case ZJsonTokenNull:
                delegate_->parserFoundNull(*this);
                state_->parserShouldTransitionTo(*this, token);
                break;
        }
        // Catches the depth failure from openContainer(), which has no return value, and an error
        // state set by a delegate through setState().
        if (state_ == errorState) return ZJsonStreamParserError;
    }
}
