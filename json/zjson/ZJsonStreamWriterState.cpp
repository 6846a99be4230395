/*
 * Decides what separates two values and which state follows each one. The writer asks its current
 * state for a separator and whitespace before a value and calls transitionState after it, and the
 * state then replaces itself through setState. Arrays move once from start to value, objects
 * alternate between key and value, and the top level accepts one value before it is complete.
 */
#include "json/zjson/ZJsonStreamWriterState.h"

#include <string>

#define ZJSON_SHARED_INSTANCE(Class)                  \
    ZJsonStreamWriterState* Class::sharedInstance() { \
        static Class instance;                        \
        return &instance;                             \
    }

ZJSON_SHARED_INSTANCE(ZJsonStreamWriterStateStart)
ZJSON_SHARED_INSTANCE(ZJsonStreamWriterStateComplete)
ZJSON_SHARED_INSTANCE(ZJsonStreamWriterStateObjectStart)
ZJSON_SHARED_INSTANCE(ZJsonStreamWriterStateObjectKey)
ZJSON_SHARED_INSTANCE(ZJsonStreamWriterStateObjectValue)
ZJSON_SHARED_INSTANCE(ZJsonStreamWriterStateArrayStart)
ZJSON_SHARED_INSTANCE(ZJsonStreamWriterStateArrayValue)

void ZJsonStreamWriterState::appendWhitespace(ZJsonStreamWriter& w) const {
    // The writer pops its stack before a closing bracket, which therefore sits one level further
    // left than the contents: two open containers give four spaces, the bracket closing the inner
    // one two.
    std::string ws = "\n" + std::string(2 * w.stateStack().size(), ' ');
    w.appendBytes(ws.data(), ws.size());
}

void ZJsonStreamWriterStateStart::transitionState(ZJsonStreamWriter& w) const {
    w.setState(ZJsonStreamWriterStateComplete::sharedInstance());
}

bool ZJsonStreamWriterStateComplete::isInvalidState(ZJsonStreamWriter& w) const {
    w.setError("Stream is closed");
    return true;
}

bool ZJsonStreamWriterStateObjectStart::expectingKey(ZJsonStreamWriter& w) const {
    // The key state after a comma inherits this refusal, which also stops an array close inside an
    // object.
    w.setError("JSON object key must be string");
    return true;
}

void ZJsonStreamWriterStateObjectStart::transitionState(ZJsonStreamWriter& w) const {
    w.setState(ZJsonStreamWriterStateObjectValue::sharedInstance());
}

void ZJsonStreamWriterStateObjectKey::appendSeparator(ZJsonStreamWriter& w) const { w.appendBytes(",", 1); }

void ZJsonStreamWriterStateObjectValue::appendSeparator(ZJsonStreamWriter& w) const { w.appendBytes(":", 1); }

void ZJsonStreamWriterStateObjectValue::appendWhitespace(ZJsonStreamWriter& w) const { w.appendBytes(" ", 1); }

void ZJsonStreamWriterStateObjectValue::transitionState(ZJsonStreamWriter& w) const {
    // Going back to the object's start state instead would drop the comma before the next key.
    w.setState(ZJsonStreamWriterStateObjectKey::sharedInstance());
}

void ZJsonStreamWriterStateArrayStart::transitionState(ZJsonStreamWriter& w) const {
    w.setState(ZJsonStreamWriterStateArrayValue::sharedInstance());
}

void ZJsonStreamWriterStateArrayValue::appendSeparator(ZJsonStreamWriter& w) const { w.appendBytes(",", 1); }
