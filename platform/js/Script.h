// A script context for short, untrusted scripts (proxy auto-configuration): evaluate a text, call a
// global function with string arguments, define native functions. Every evaluation and call runs
// within a wall-clock budget (native helpers that block count against it), and within a memory cap;
// a script that throws, loops or allocates without end gives an error text, never a hang or a crash.
// One thread uses a context at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace js {

/// A native function: string arguments in; a string, or nullopt for null, out.
using NativeFunction = std::function<std::optional<std::string>(const std::vector<std::string>& args)>;

/// What a call answered: a string (other values are turned into text), or an error.
struct Result {
    bool ok = false;
    bool isNullOrUndefined = false;
    std::string value;  // the answer as text, or the error message
};

class Script {
  public:
    /// `budgetSeconds`: wall-clock time each eval or call may take; `memoryLimit`: bytes the heap may hold.
    explicit Script(double budgetSeconds, std::size_t memoryLimit = 32u << 20);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    /// False when the heap could not be made.
    bool isUsable() const;
    Result evaluate(const std::string& source);
    /// Calls the global function `name`; an error when there is none.
    Result call(const std::string& name, const std::vector<std::string>& args);
    void defineFunction(const std::string& name, NativeFunction fn);
    /// True once the current eval or call is past its budget (natives check it before blocking).
    bool pastBudget() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace js
