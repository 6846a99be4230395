// The microblog SDK's log: a message is written when the shared level is not above the message's level,
// as "[func:NAME][line:N]" followed by the message. Any thread.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/ns/Format.h"

class TCWBLoger {
  public:
    static TCWBLoger& sharedInstance();
    int loglevel() const { return level_.load(); }
    void setLoglevel(int level) { level_.store(level); }
    void log(int level, std::string_view func, int line, std::string_view message);
    template <class... Args>
    void log(int level, std::string_view func, int line, std::string_view fmt, const Args&... args) {
        if (level_.load() > level) return;
        log(level, func, line, std::string_view(ns::format(fmt, args...)));
    }

  private:
    std::atomic<int> level_{0};
};

#define TCWBLOG(fmt, ...) TCWBLoger::sharedInstance().log(2, __func__, __LINE__, fmt __VA_OPT__(, ) __VA_ARGS__)
