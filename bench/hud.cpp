// Frames of a 640 x 960 screen (a table of merchants under the waiting overlay) while the overlay plays
// its expand show and drop dismissal over and over, against compositing the same screen with the box
// standing still (the reference). The backdrop is drawn once and the box's texts measured only when they
// change, so the animated frames should cost about what the still ones do.
#include <benchmark/benchmark.h>

#include <string>

#include "RatioReporter.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace {

constexpr double kFrame = 1.0 / 60;

struct Merchants : ns::Object, ui::TableViewDataSource {
    long numberOfRowsInSection(ui::TableView&, long) override { return 40; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("merchant");
        if (!cell)
            cell = ui::makeView<ui::TableViewCell>(cg::makeRect(0, 0, 320, 44), ui::TableViewCellStyle::Subtitle,
                                                   std::optional<std::string>("merchant"));
        cell->textLabel()->setText("广州市天河区商户 " + std::to_string(p.row));
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText("五金 · 电子 · 批发");
        return cell;
    }
};

struct Screen {
    ns::Ref<ui::Window> window;
    ns::Ref<ui::TableView> table;
    std::shared_ptr<Merchants> source = std::make_shared<Merchants>();
    Screen() {
        ns::Clock::useManual(1000);
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
        table->setDataSource(source);
        table->reloadData();
        window->addSubview(table);
        window->makeKeyAndVisible();
        ZMProgressHUD::setRandomSource([] { return 500; });
    }
    ~Screen() {
        ZMProgressHUD::resetForTesting();
        ui::Animator::resetForTesting();
        ui::Window::resetForTesting();
        ns::Clock::useMonotonic();
    }
    static void frame() {
        ui::Animator::advance(kFrame);
        benchmark::DoNotOptimize(ui::Renderer::renderScreen({320, 480}, 2));
    }
};

void BM_OverlayPlaying(benchmark::State& state) {
    Screen screen;
    // One cycle: expand in (0.25 s), stand 0.25 s, drop out with the backdrop fading (1.1 s), pause.
    const int cycle = 120;
    int n = 0;
    for (auto _ : state) {
        int at = n++ % cycle;
        if (at == 0) {
            ZMProgressHUD::setPresentationStyle(ZMProgressHUD::kExpand);
            ZMProgressHUD::showWithTitle("数据加载", "请稍后...");
        } else if (at == 30) {
            ZMProgressHUD::setPresentationStyle(ZMProgressHUD::kDrop);
            ZMProgressHUD::dismiss();
        }
        Screen::frame();
    }
}

void BM_OverlayStill(benchmark::State& state) {
    Screen screen;
    ZMProgressHUD::setPresentationStyle(ZMProgressHUD::kNone);
    ZMProgressHUD::showWithTitle("数据加载", "请稍后...");
    for (auto _ : state) Screen::frame();
}

}  // namespace

BENCHMARK(BM_OverlayPlaying)->Iterations(1200);
BENCHMARK(BM_OverlayStill)->Iterations(1200);

int main(int argc, char** argv) {
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    const char* playing = "BM_OverlayPlaying/iterations:1200";
    const char* still = "BM_OverlayStill/iterations:1200";
    if (t.count(playing) && t.count(still)) {
        std::printf(
            "frames per second playing: %.0f; standing still (reference): %.0f; ratio playing / still frame "
            "time: %.2f (target <= 1.5)\n",
            1e9 / t[playing], 1e9 / t[still], t[playing] / t[still]);
    }
    benchmark::Shutdown();
    return 0;
}
