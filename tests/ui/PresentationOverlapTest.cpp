// Modal slides cut into by another present or dismissal, at the start, half-way and just before
// the end, on the manual clock: every case must end in one whole state (each controller either shown
// in place or gone), with nothing left sliding, the picture where the model is, and a tap going to
// the controller that is drawn on top. While a slide runs the screen takes no touches.
#include <functional>

#include "platform/ui/Layer.h"
#include "tests/ui/ControllerFixture.h"

using namespace ui;

namespace {

using uitest::LoggingController;

class PresentationOverlapTest : public uitest::ControllerTest {
  public:
    /// root shows in the window and presents `compose` at once, as the share sheet leaves it.
    void SetUp() override {
        ControllerTest::SetUp();
        root = controller("root");
        compose = controller("compose");
        login = controller("login");
        other = controller("other");
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->presentViewController(compose, false);
        take();
    }
    /// Where the picture of the controller's view stands (its presentation), in window points.
    static double shownTop(ViewController& c) {
        const Layer& shown = c.view()->layer()->presentationLayer();
        return shown.position().y - shown.bounds().size.height / 2;
    }
    static bool inWindow(ViewController& c) { return c.isViewLoaded() && c.view()->window() != nullptr; }
    static bool taps(ViewController& c, cg::Point p) {
        View* hit = Window::hitTestScreen(p, nullptr);
        return hit && hit->isDescendantOfView(c.view().get());
    }

    ns::Ref<LoggingController> root, compose, login, other;
};

struct Overlap {
    const char* what;
    /// Starts the first slide.
    std::function<void(PresentationOverlapTest&)> first;
    /// Cuts into it.
    std::function<void(PresentationOverlapTest&)> second;
    /// The view sliding when the second call comes whose picture must not jump (null: none is kept).
    std::function<ViewController*(PresentationOverlapTest&)> keepsItsPlace;
    /// The controller on top at the end, and those that must be gone.
    std::function<ViewController*(PresentationOverlapTest&)> onTop;
    std::function<std::vector<ViewController*>(PresentationOverlapTest&)> gone;
    int firstCompletions, secondCompletions;
};

TEST_F(PresentationOverlapTest, EveryOverlapEndsWhole) {
    int firstDone = 0, secondDone = 0;
    auto countFirst = [&firstDone] { ++firstDone; };
    auto countSecond = [&secondDone] { ++secondDone; };
    const Overlap cases[] = {
        {"present during present", [&](auto& t) { t.compose->presentViewController(t.login, true, countFirst); },
         [&](auto& t) { t.compose->presentViewController(t.other, true, countSecond); },
         [](auto& t) { return t.login.get(); }, [](auto& t) { return t.login.get(); },
         [](auto& t) { return std::vector<ViewController*>{t.other.get()}; }, 1, 0},
        {"present during dismiss",
         [&](auto& t) {
             t.compose->presentViewController(t.login, false);
             t.login->dismissViewControllerAnimated(true, countFirst);
         },
         [&](auto& t) { t.compose->presentViewController(t.other, true, countSecond); }, nullptr,
         [](auto& t) { return t.other.get(); }, [](auto& t) { return std::vector<ViewController*>{t.login.get()}; }, 1,
         1},
        {"dismiss during present", [&](auto& t) { t.compose->presentViewController(t.login, true, countFirst); },
         [&](auto& t) { t.login->dismissViewControllerAnimated(true, countSecond); },
         [](auto& t) { return t.login.get(); }, [](auto& t) { return t.compose.get(); },
         [](auto& t) { return std::vector<ViewController*>{t.login.get()}; }, 1, 1},
        {"the presenter closes itself while its child slides in",
         [&](auto& t) { t.compose->presentViewController(t.login, true, countFirst); },
         [&](auto& t) { t.compose->dismissViewControllerAnimated(true, countSecond); },
         [](auto& t) { return t.login.get(); }, [](auto& t) { return t.compose.get(); },
         [](auto& t) { return std::vector<ViewController*>{t.login.get()}; }, 1, 1},
        {"the presenter is dismissed while its child slides in",
         [&](auto& t) { t.compose->presentViewController(t.login, true, countFirst); },
         [&](auto& t) { t.root->dismissViewControllerAnimated(true, countSecond); },
         [](auto& t) { return t.login.get(); }, [](auto& t) { return t.root.get(); },
         [](auto& t) {
             return std::vector<ViewController*>{t.compose.get(), t.login.get()};
         },
         1, 1},
        {"a controller sliding out presents", [&](auto& t) { t.root->dismissViewControllerAnimated(true, countFirst); },
         [&](auto& t) { t.compose->presentViewController(t.login, true, countSecond); },
         [](auto& t) { return t.compose.get(); }, [](auto& t) { return t.root.get(); },
         [](auto& t) {
             return std::vector<ViewController*>{t.compose.get(), t.login.get()};
         },
         1, 0},
    };
    for (const auto& c : cases) {
        for (double at : {0.0, 0.15, 0.29}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at));
            TearDown();
            SetUp();
            firstDone = secondDone = 0;
            c.first(*this);
            if (at > 0) Animator::advance(at);
            ViewController* kept = c.keepsItsPlace ? c.keepsItsPlace(*this) : nullptr;
            double before = kept ? shownTop(*kept) : 0;
            c.second(*this);
            // A view still on the screen goes on from where it is seen (one not yet seen may go at once).
            if (kept && inWindow(*kept)) EXPECT_NEAR(shownTop(*kept), before, 0.5) << "the picture jumped";
            // Mid-slide the screen holds its touches: what is drawn is on its way.
            bool moving = false;
            for (ViewController* v : {root.get(), compose.get(), login.get(), other.get()})
                moving = moving || (inWindow(*v) && shownTop(*v) != v->view()->frame().origin.y);
            if (moving) EXPECT_EQ(Window::hitTestScreen({160, 240}, nullptr), nullptr);
            for (int i = 0; i < 60; ++i) Animator::advance(1.0 / 60);

            ViewController* top = c.onTop(*this);
            EXPECT_TRUE(inWindow(*top));
            EXPECT_EQ(top->appearanceState(), AppearanceState::Appeared);
            EXPECT_EQ(top->view()->frame(), cg::makeRect(0, 0, 320, 480));
            EXPECT_EQ(shownTop(*top), 0);
            EXPECT_EQ(top->presentedViewController(), nullptr);
            EXPECT_FALSE(top->isBeingPresented());
            EXPECT_FALSE(top->isBeingDismissed());
            for (ViewController* g : c.gone(*this)) {
                EXPECT_FALSE(inWindow(*g));
                EXPECT_EQ(g->appearanceState(), AppearanceState::Disappeared);
                EXPECT_EQ(g->presentingViewController(), nullptr);
            }
            // The tap lands where the picture is: the bar of the controller on top, and its body.
            EXPECT_TRUE(taps(*top, {35, 42}));
            EXPECT_TRUE(taps(*top, {160, 400}));
            EXPECT_EQ(firstDone, c.firstCompletions);
            EXPECT_EQ(secondDone, c.secondCompletions);
            EXPECT_FALSE(Animator::isRunning());
        }
    }
}

}  // namespace
