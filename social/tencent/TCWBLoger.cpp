/*
 * One instance, built on first use, holds the atomic level that is checked before the line is put
 * together.
 */
#include "social/tencent/TCWBLoger.h"

#include "platform/ns/Log.h"

TCWBLoger& TCWBLoger::sharedInstance() {
    static TCWBLoger instance;
    return instance;
}

void TCWBLoger::log(int level, std::string_view func, int line, std::string_view message) {
    if (level_.load() > level) return;
    ns::log(ns::format("[func:%s][line:%d]", std::string(func), line) + std::string(message));
}
