// A list laid out under the navigation bar and toolbar takes the covered strips as content inset, so its
// first and last rows can be seen; a new layout replaces that inset instead of adding to it.
#include "ControllerFixture.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

namespace {

using namespace ui;
using uitest::ControllerTest;

struct ListController : ViewController {
    bool scrollIsFirstSubview = false;
    ScrollView* scroll = nullptr;
    void loadView() override {
        auto s = makeView<ScrollView>(cg::makeRect(0, 0, 320, 480));
        s->setContentSize({320, 2000});
        s->setContentInset({5, 0, 7, 0});  // the screen's own inset stays
        scroll = s.get();
        if (!scrollIsFirstSubview) return setView(s);
        auto root = makeView<View>(cg::makeRect(0, 0, 320, 480));
        root->addSubview(s);
        setView(root);
    }
};

TEST_F(ControllerTest, ListsUnderBarsTakeTheCoveredStripsAsInset) {
    struct Case {
        bool firstSubview, adjusts, toolbar;
        double top, bottom, offset;
    } cases[] = {
        {false, true, false, 5 + 64, 7, -69},
        {true, true, false, 5 + 64, 7, -69},
        {false, true, true, 5 + 64, 7 + 44, -69},
        {false, false, true, 5, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first subview " << c.firstSubview << ", adjusts " << c.adjusts
                                        << ", toolbar " << c.toolbar);
        auto list = makeViewController<ListController>();
        list->scrollIsFirstSubview = c.firstSubview;
        list->setAutomaticallyAdjustsScrollViewInsets(c.adjusts);
        auto nav = NavigationController::withRootViewController(list);
        nav->setToolbarHidden(!c.toolbar);
        nav->toolbar()->setTranslucent(true);  // an opaque toolbar keeps the content above it
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        ASSERT_TRUE(list->scroll);
        EXPECT_DOUBLE_EQ(list->scroll->contentInset().top, c.top);
        EXPECT_DOUBLE_EQ(list->scroll->contentInset().bottom, c.bottom);
        EXPECT_DOUBLE_EQ(list->scroll->contentOffset().y, c.offset);  // resting at the top, below the bar

        // Turning and back lays out twice more: the inset must not grow.
        Application::sharedApplication()->rotateToInterfaceOrientationForTesting(InterfaceOrientation::LandscapeRight);
        Animator::advance(1);
        Application::sharedApplication()->rotateToInterfaceOrientationForTesting(InterfaceOrientation::Portrait);
        Animator::advance(1);
        EXPECT_DOUBLE_EQ(list->scroll->contentInset().top, c.top);
        EXPECT_DOUBLE_EQ(list->scroll->contentInset().bottom, c.bottom);
        window->setRootViewController(nullptr);
        Application::resetForTesting();
    }
}

TEST_F(ControllerTest, HidingTheBarGivesItsStripBack) {
    auto list = makeViewController<ListController>();
    auto nav = NavigationController::withRootViewController(list);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    list->scroll->setContentOffset({0, 300});  // scrolled away: the offset is the reader's
    nav->setNavigationBarHidden(true, false);
    EXPECT_DOUBLE_EQ(list->scroll->contentInset().top, 5 + 20);  // the status bar still covers its strip
    EXPECT_DOUBLE_EQ(list->scroll->contentOffset().y, 300);
}

}  // namespace
