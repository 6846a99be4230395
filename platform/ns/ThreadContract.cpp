/*
 * Answers whether the caller is on the main thread, and reports a broken contract on stderr before
 * aborting.
 */
#include "platform/ns/ThreadContract.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ns/Thread.h"

namespace ns {

bool onMainThread() { return Thread::isMainThread(); }

void mainThreadContractBroken(const char* owner, const char* function) {
    std::string name = Thread::current()->name();
    std::fprintf(stderr, "thread contract broken: %s::%s called on thread \"%s\", not the main thread\n", owner,
                 function, name.empty() ? "(unnamed)" : name.c_str());
    // abort() need not flush streams, so the message goes out first.
    std::fflush(stderr);
    std::abort();
}

}  // namespace ns
