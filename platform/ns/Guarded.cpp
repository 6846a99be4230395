/*
 * Calls fn inside a catch-all, so even an empty fn ends as a logged std::bad_function_call; other
 * thrown types are logged without a message.
 */
#include "platform/ns/Guarded.h"

#include <cstdio>
#include <exception>

namespace ns::detail {

void invokeGuarded(const std::function<void()>& fn, const char* what) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "uncaught exception in %s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "uncaught exception in %s\n", what);
    }
}

}  // namespace ns::detail
