// The run-loop mode the main thread's event loop runs in next: the default mode, or the mode on top
// of a stack that input pushes while it needs one (a scroll view pushes the tracking mode while a
// finger it follows is down, so that default-mode timers and performs wait). The program's loop and
// SyntheticInput::advance read current() before each turn. Main thread only.
#pragma once
#include <string>

namespace ui {

class EventLoopMode {
  public:
    /// The top of the stack, or the default mode when it is empty.
    static std::string current();
    static void push(const std::string& mode);
    /// Removes the latest push of `mode`; a mode that was not pushed is ignored with a log line.
    static void pop(const std::string& mode);
    static void resetForTesting();
};

}  // namespace ui
