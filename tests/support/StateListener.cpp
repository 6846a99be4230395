#include "tests/support/StateListener.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Clock.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"

namespace td {

StateListener::~StateListener() { removeHome(); }

void StateListener::OnTestStart(const testing::TestInfo&) {
    removeHome();
    std::string home = (std::filesystem::temp_directory_path() / "td-home-XXXXXX").string();
    if (!mkdtemp(home.data())) {
        ADD_FAILURE() << "no temporary app home could be made in " << std::filesystem::temp_directory_path();
        return;
    }
    home_ = home;
    ns::setHomeDirectory(home_);
    ns::Bundle::setMainBundlePath(resources_);
}

void StateListener::OnTestEnd(const testing::TestInfo&) {
    // The hooks first: what a singleton keeps on the loop (an animation's frame timer) is the
    // singleton's to end, not the test's fault.
    // Twice: a hook may undo something that hands work to an owner whose hook already ran (a request
    // cancelled by a screen's reset arms the network indicator's hide again).
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& failure : ns::runResetHooks()) ADD_FAILURE() << "resetting " << failure;
    }
    const std::vector<std::string> left = ns::RunLoop::main()->clearForTesting();
    if (!left.empty()) {
        std::string lines;
        for (const auto& l : left) lines += "\n  " + l;
        ADD_FAILURE() << "the test left " << left.size() << " item(s) on the main run loop:" << lines;
    }
    ns::Clock::useMonotonic();
    removeHome();
}

void StateListener::removeHome() {
    if (home_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
    home_.clear();
}

}  // namespace td
