// The drawer's frames: the demo scene's drawer (a 20-row list in the centre, a menu on the left)
// opening, closing and following a pan across its open range in 60 Hz steps, rendered at 640 × 960,
// in each look (slide, slide and scale, swinging door, parallax), against the same frames with no
// look, where only the centre moves. Each benchmark iteration is one frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "demo/scenes/widgets/DrawerScenes.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr double kPanStep = 840 * kFrame;  // the pan moves as fast as the drawer's own animation
constexpr int kFrames = 600;

// Moves the drawer one frame on through open, close and pan, over and over.
class Motion {
  public:
    explicit Motion(ZMDrawerController& d) : d_(d) {}
    void next() {
        switch (phase_) {
            case 0:  // open
                if (!started_) {
                    d_.openDrawerSide(1, true);
                    started_ = true;
                } else if (!d_.isAnimatingDrawer()) {
                    advancePhase();
                }
                break;
            case 1:  // close
                if (!started_) {
                    d_.closeDrawerAnimated(true);
                    started_ = true;
                } else if (!d_.isAnimatingDrawer()) {
                    advancePhase();
                }
                break;
            default:  // pan from closed to fully open, a step a frame, then let go at rest
                if (!started_) {
                    d_.panGestureStep(ui::GestureRecognizerState::Began, 0, 0, nullptr);
                    started_ = true;
                    tx_ = 0;
                } else if (tx_ < d_.maximumLeftDrawerWidth()) {
                    tx_ += kPanStep;
                    d_.panGestureStep(ui::GestureRecognizerState::Changed, tx_, 0, nullptr);
                } else {
                    d_.panGestureStep(ui::GestureRecognizerState::Ended, tx_, 0, nullptr);
                    d_.closeDrawerAnimated(false);
                    advancePhase();
                }
        }
        ui::Animator::advance(kFrame);
    }

  private:
    void advancePhase() {
        phase_ = (phase_ + 1) % 3;
        started_ = false;
    }
    ZMDrawerController& d_;
    int phase_ = 0;
    bool started_ = false;
    double tx_ = 0;
};

// type: the chooser's look for both sides, or -1 for no look at all (the reference).
void runFrames(benchmark::State& state, int type) {
    ns::Clock::useManual(1000);
    ui::SceneRegistry::resetForTesting();
    drawerscenes::registerDrawerScenes();
    auto window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    ui::SceneRegistry::find("drawer")->build(*window);
    window->makeKeyAndVisible();
    auto drawer = ns::asRef<ZMDrawerController>(window->rootViewController());
    if (type < 0) {
        drawer->setDrawerVisualStateBlock({});
    } else {
        ZMBaseDrawerVisualStateManager::sharedManager().setLeftDrawerAnimationType(type);
        ZMBaseDrawerVisualStateManager::sharedManager().setRightDrawerAnimationType(type);
    }
    Motion motion(*drawer);
    for (auto _ : state) {
        motion.next();
        benchmark::DoNotOptimize(ui::Renderer::renderView(*window, 2));
    }
    window->setHidden(true);
    ui::Animator::resetForTesting();
    ns::Clock::useMonotonic();
}

void BM_NoLook(benchmark::State& s) { runFrames(s, -1); }
void BM_Slide(benchmark::State& s) { runFrames(s, 1); }
void BM_SlideAndScale(benchmark::State& s) { runFrames(s, 2); }
void BM_SwingingDoor(benchmark::State& s) { runFrames(s, 3); }
void BM_Parallax(benchmark::State& s) { runFrames(s, 4); }

}  // namespace

BENCHMARK(BM_NoLook)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slide)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideAndScale)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwingingDoor)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parallax)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    const std::string suffix = "/iterations:" + std::to_string(kFrames);
    if (!t.count("BM_NoLook" + suffix)) return 0;
    const double reference = t["BM_NoLook" + suffix];
    std::printf("no look (reference): %.0f frames per second\n", 1e3 / reference);
    struct Target {
        const char* name;
        const char* label;
        double ratio;
    } targets[] = {{"BM_Slide", "slide", 1.3},
                   {"BM_SlideAndScale", "slide and scale", 1.3},
                   {"BM_SwingingDoor", "swinging door", 3.0},
                   {"BM_Parallax", "parallax", 1.3}};
    for (const auto& target : targets) {
        if (!t.count(target.name + suffix)) continue;
        double time = t[target.name + suffix];
        std::printf("%s: %.0f frames per second, %.2f x the reference's frame time (target within %.1f x)\n",
                    target.label, 1e3 / time, time / reference, target.ratio);
    }
    benchmark::Shutdown();
    return 0;
}
