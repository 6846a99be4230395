// The program after its arguments are read: what comes before its environment (the demo's scenes and
// the app's screens registered, a script read, the time pinned, the pictures' folder made), the
// environment it runs in (its home and "Configuration", the demo tenant's without --config), and the run
// itself (the tour, a scripted run, a scene or the app; in a window or headless). Main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/Environment.h"
#include "app/shell/Shell.h"
#include "demo/StandIns.h"
#include "demo/desktop/PinnedTime.h"
#include "demo/desktop/ScriptFile.h"

class Program {
  public:
    /// noArguments: the command line was empty (with nowhere to show a window, the program takes the tour).
    Program(shell::Options options, std::string executablePath, bool noArguments);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// Everything that needs no environment: an exit code when the run ends here (a scene listing, a
    /// script, time or folder that does not do), else nullopt.
    std::optional<int> prepare();
    /// The home made and prepared and the "Configuration" read and checked (written first by the demo
    /// tenant without --config). Null, with exitCode() set and one line on stderr, when either fails.
    std::unique_ptr<shell::Environment> makeEnvironment();
    /// The exit code of a makeEnvironment that failed.
    int exitCode() const { return exitCode_; }
    /// The run in the installed environment; the program's exit code.
    int run();

  private:
    /// One line on stderr (the error), and the exit code kept.
    int fail(int code);
    std::nullptr_t failed(int code);

    shell::Options options_;
    std::string executablePath_;
    bool noArguments_;
    std::string error_;
    int exitCode_ = 0;
    demo::StandIns standIns_;
    std::optional<desktop::Script> script_;
    std::optional<std::string> tourDir_;
    std::optional<desktop::PinnedTime> pinned_;
    bool display_ = false;
    bool demo_ = true;
    // Declared after the stand-ins: it goes first, as the temporary home goes before the tenant writing into it.
    std::unique_ptr<shell::TemporaryHome> temporaryHome_;
};
