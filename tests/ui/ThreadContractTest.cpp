// Views and controllers live on the main thread: debug and sanitizer builds stop a call from another
// thread where it is made, naming the class and the function.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

struct OffMainCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

void PrintTo(const OffMainCase& c, std::ostream* os) { *os << c.name; }

class MainThreadContract : public ::testing::TestWithParam<OffMainCase> {};

TEST_P(MainThreadContract, AnotherThreadIsStoppedWhereItCalls) {
#if defined(NDEBUG) && !defined(TD_THREAD_CONTRACTS)
    GTEST_SKIP() << "release builds compile the checks away";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same call on the main thread is fine.
    GetParam().call();
    EXPECT_DEATH(
        {
            std::thread worker(GetParam().call);
            worker.join();
        },
        GetParam().message);
#endif
}

struct Plain : ui::ViewController {};

// Made on the main thread by the case's first call there.
const ns::Ref<ui::View>& sharedView() {
    static const auto view = ui::makeView(cg::makeRect(0, 0, 10, 10));
    return view;
}

const ns::Ref<ui::NavigationController>& sharedNavigation() {
    static const auto nav = ui::NavigationController::withRootViewController(std::make_shared<Plain>());
    return nav;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MainThreadContract,
    ::testing::Values(
        OffMainCase{"MakingAView", [] { ui::makeView(cg::makeRect(0, 0, 10, 10)); }, "Responder::Responder"},
        OffMainCase{"MovingAView", [] { sharedView()->setFrame(cg::makeRect(1, 1, 5, 5)); }, "View::ensureLayer"},
        OffMainCase{"RemovingAView", [] { sharedView()->removeFromSuperview(); }, "View::removeFromSuperview"},
        OffMainCase{"PoppingAController", [] { sharedNavigation()->popToRootViewControllerAnimated(false); },
                    "NavigationController::popToRootViewControllerAnimated"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
