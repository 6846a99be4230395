// Facts about the running process: its name, arguments, environment, identifier and uptime, and
// identifiers unique across processes. Any thread may call it.
#pragma once

#include <string>

#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"

namespace ns {

class ProcessInfo final : public Object {
  public:
    static Ref<ProcessInfo> processInfo();

    std::string processName() const;
    int processIdentifier() const;
    /// "<UUID>-<pid>-<counter in 16 hex digits>": unique across processes and calls.
    std::string globallyUniqueString() const;
    /// The environment variables as strings.
    Ref<Dictionary> environment() const;
    /// The command line, the program first.
    Ref<Array> arguments() const;
    /// Seconds since the machine started.
    double systemUptime() const;
};

/// The version numbers this build stands for (the Foundation 1141.1, CoreFoundation 1141.14).
/// Set at start-up from the system facts (ui::setSystemFacts) or by tests.
double foundationVersionNumber();
double coreFoundationVersionNumber();
void setVersionNumbers(double foundation, double coreFoundation);

}  // namespace ns
