// An X server of our own for one test: started with -displayfd (it picks a free display and says
// which), stopped when the object goes. Tests that open windows set DISPLAY to display().
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// Finds an Xvfb executable on the search path, spawns it holding the write end of a pipe, and
// reads the display number it picked from the read end. A caller runs start() once, uses display()
// only after start() returned true, and keeps the object alive while its windows need the server,
// since the destructor ends the child and reaps it.
extern char** environ;

namespace td {

class Xvfb {
  public:
    // Takes the first executable match in PATH order; an empty string means there is none.
    static std::string binary() {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; start <= dirs.size();) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            start = end + 1;
        }
        return {};
    }
    /// screen: WIDTHxHEIGHTxDEPTH of the server's one screen.
    bool start(const std::string& screen, std::string* error) {
        int fds[2];
        if (::pipe(fds) != 0) return fail(error, "pipe");
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string bin = binary(), fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                         screen, "-nolisten",  "tcp", "-noreset"};
        // argv points into the strings of args, so args must not change until the spawn is done.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            // A failed spawn leaves pid_ unspecified, and the destructor signals whatever positive
            // pid it finds there.
            pid_ = -1;
            return fail(error, "spawn");
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // The 20 seconds bound each wait, not the whole loop. If the server dies early, read
        // returns 0 and ends the loop, which works only because our copy of the write end is
        // closed above.
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
            char buf[16];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, std::size_t(n));
        }
        ::close(fds[0]);
        // pid_ stays set on this path, so the destructor still stops the server.
        if (number.find('\n') == std::string::npos) return fail(error, "no display number from Xvfb");
        // "99\n" becomes ":99".
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    const std::string& display() const { return display_; }
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

  private:
    bool fail(std::string* error, const char* what) {
        *error = what;
        return false;
    }
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace td
