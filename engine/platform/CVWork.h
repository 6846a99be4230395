// The engine's side of the process's work count (ns::Activity): a holder that marks a piece of engine work
// (a request on the wire, messages waiting for the main thread) as going on, so that a scripted run waits
// for it instead of asking the engine's insides. Begin and End are idempotent; the holder ends its work
// when destroyed.
//
// Thread-safe: one holder may be begun on one thread and ended on another (a request started on the main
// thread ends on the socket thread).
#pragma once

#include <mutex>

#include "platform/ns/Activity.h"

namespace zazengine {

class CVWork {
  public:
    /// `what` names the work in a run's messages and must outlive the holder (a string literal).
    explicit CVWork(const char* what) : m_what(what) {}
    ~CVWork();
    CVWork(const CVWork&) = delete;
    CVWork& operator=(const CVWork&) = delete;

    /// The work goes on (nothing when it already does).
    void Begin();
    /// The work is over (nothing when it was not going on).
    void End();
    bool IsGoingOn() const;

  private:
    const char* m_what;
    mutable std::mutex m_mutex;
    ns::Activity::Token m_token;  // held while the work goes on
};

}  // namespace zazengine
