// The states of the first writer's state machine: one instance per class for the whole process,
// holding no per-writer data.
#pragma once

#include "json/zjson/ZJsonStreamWriter.h"

class ZJsonStreamWriterState {
  public:
    virtual ~ZJsonStreamWriterState() = default;
    /// True (with the writer's error set) when nothing may be written here.
    virtual bool isInvalidState(ZJsonStreamWriter&) const { return false; }
    virtual void appendSeparator(ZJsonStreamWriter&) const {}
    /// True (with the writer's error set) when only a key may come next.
    virtual bool expectingKey(ZJsonStreamWriter&) const { return false; }
    virtual void transitionState(ZJsonStreamWriter&) const {}
    /// A line feed and two spaces per open container.
    virtual void appendWhitespace(ZJsonStreamWriter& writer) const;
};

class ZJsonStreamWriterStateStart final : public ZJsonStreamWriterState {
  public:
    static ZJsonStreamWriterState* sharedInstance();
    void transitionState(ZJsonStreamWriter& w) const override;
};

class ZJsonStreamWriterStateComplete final : public ZJsonStreamWriterState {
  public:
    static ZJsonStreamWriterState* sharedInstance();
    bool isInvalidState(ZJsonStreamWriter& w) const override;
};

class ZJsonStreamWriterStateObjectStart : public ZJsonStreamWriterState {
  public:
    static ZJsonStreamWriterState* sharedInstance();
    bool expectingKey(ZJsonStreamWriter& w) const override;
    void transitionState(ZJsonStreamWriter& w) const override;
};

class ZJsonStreamWriterStateObjectKey final : public ZJsonStreamWriterStateObjectStart {
  public:
    static ZJsonStreamWriterState* sharedInstance();
    void appendSeparator(ZJsonStreamWriter& w) const override;
};

class ZJsonStreamWriterStateObjectValue final : public ZJsonStreamWriterState {
  public:
    static ZJsonStreamWriterState* sharedInstance();
    void appendSeparator(ZJsonStreamWriter& w) const override;
    void appendWhitespace(ZJsonStreamWriter& w) const override;
    void transitionState(ZJsonStreamWriter& w) const override;
};

class ZJsonStreamWriterStateArrayStart final : public ZJsonStreamWriterState {
  public:
    static ZJsonStreamWriterState* sharedInstance();
    void transitionState(ZJsonStreamWriter& w) const override;
};

class ZJsonStreamWriterStateArrayValue final : public ZJsonStreamWriterState {
  public:
    static ZJsonStreamWriterState* sharedInstance();
    void appendSeparator(ZJsonStreamWriter& w) const override;
};
