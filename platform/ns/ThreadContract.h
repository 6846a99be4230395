// Thread contracts of the classes that live on the main thread (views, controllers, the map SDK's
// objects, the screens' models). Debug and sanitizer builds (NDEBUG unset) and the default build (which
// defines TD_THREAD_CONTRACTS) check them where such an object is made and where its state changes: a call
// from any other thread prints the class, the function and the thread, then aborts, so that a test shows a
// broken contract where it breaks instead of as a rare race later. Other release builds compile them away.
#pragma once

namespace ns {

/// True on the main thread (the first thread that touched the platform, or the one set as main).
bool onMainThread();
/// Prints the broken contract and aborts.
[[noreturn]] void mainThreadContractBroken(const char* owner, const char* function);

}  // namespace ns

#if defined(NDEBUG) && !defined(TD_THREAD_CONTRACTS)
#define NS_ASSERT_MAIN_THREAD(owner) static_cast<void>(0)
#else
#define NS_ASSERT_MAIN_THREAD(owner) \
    (::ns::onMainThread() ? static_cast<void>(0) : ::ns::mainThreadContractBroken(owner, __func__))
#endif
