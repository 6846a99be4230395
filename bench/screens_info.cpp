// The information tab's list over 1,000 records with pictures (already in the memory cache), in list
// styles 1 and 2, scrolled top to bottom at 2,000 points per second in 60 Hz steps: each iteration is
// one frame (move the offset 33.3 points, render the 640 × 960 list). The tab makes a new cell for
// every row, as it must; the reference, in the same run, is the bare reusing table of the scrolling
// benchmark. Prints frames per second, the ratio to the reference and the resident memory's growth
// after the first screenful.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "BenchHome.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "ReusingTable.h"
#include "app/core/MySingleton.h"
#include "images/ZWImageCache.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "screens/information/InformationViewController.h"

namespace {

constexpr int kPictures = 8;
std::map<std::string, double> growthMiB, laterGrowthMiB;

std::string pictureAddress(int i) { return "http://127.0.0.1:9/bench/p" + std::to_string(i) + ".png"; }

// The tab with 1,000 records in its list, pictures in the memory cache, in a window.
struct Tab {
    ns::Ref<ui::Window> window;
    ns::Ref<InformationViewController> screen;
};

Tab makeTab(int style) {
    MySingleton::getInstance().setSeverURLString("http://127.0.0.1:9");
    MySingleton::getInstance().informationTableViewStyle = style;
    for (int i = 0; i < kPictures; ++i)
        ZWImageCache::sharedImageCache()->storeImage(thumbnail(), pictureAddress(i), false);
    Tab tab;
    tab.window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    tab.screen = ui::makeViewController<InformationViewController>();
    tab.window->setRootViewController(ui::NavigationController::withRootViewController(tab.screen));
    tab.window->makeKeyAndVisible();
    for (long i = 0; i < kRows; ++i) {
        auto d = ns::MutableDictionary::dictionary();
        d->setObject(ns::num(i + 1), "id");
        d->setObject(ns::str("企业供求信息发布平台 " + std::to_string(i)), "title");
        d->setObject(ns::num(1400000000L + i * 3600), "modifytime");
        d->setObject(ns::str("<p>联系客户获取<b>行业资讯</b> " + std::to_string(i) + "</p>"), "infomemo");
        d->setObject(ns::str(pictureAddress(int(i % kPictures))), "showpic");
        d->setObject(ns::num(i % 5 == 0 ? 1 : 0), "headline");
        tab.screen->allDataArray->addObject(d);
    }
    tab.screen->setRefresh(true);
    tab.screen->tableViewContent->reloadData();
    return tab;
}

void scrollTab(benchmark::State& state, int style, const std::string& name) {
    Tab tab = makeTab(style);
    auto& table = *tab.screen->tableViewContent;
    const double end = table.contentSize().height - table.bounds().size.height;
    double y = 0;
    long before = 0, peak = 0, settled = 0;
    long frame = 0;
    for (auto _ : state) {
        y = y + kStep > end ? 0 : y + kStep;
        table.setContentOffset({0, y});
        benchmark::DoNotOptimize(ui::Renderer::renderView(table, 2));
        // The first screenful is made; from here on memory should stay flat.
        if (++frame == 20) before = peak = residentKiB("VmRSS:");
        if (frame == 300) settled = residentKiB("VmRSS:");
        if (frame > 20 && frame % 100 == 0) peak = std::max(peak, residentKiB("VmRSS:"));
    }
    growthMiB[name] = (peak - before) / 1024.0;
    laterGrowthMiB[name] = (peak - settled) / 1024.0;
}

void BM_InformationStyle1(benchmark::State& state) { scrollTab(state, 1, "BM_InformationStyle1/iterations:3000"); }
void BM_InformationStyle2(benchmark::State& state) { scrollTab(state, 2, "BM_InformationStyle2/iterations:3000"); }

void BM_BareReusingTable(benchmark::State& state) {
    auto source = std::make_shared<Source>();
    scrollFrames(state, *reusingTable(source));
}

}  // namespace

// Enough frames for a whole pass over the longer (style 1) list.
BENCHMARK(BM_InformationStyle1)->Iterations(3000);
BENCHMARK(BM_InformationStyle2)->Iterations(3000);
BENCHMARK(BM_BareReusingTable)->Iterations(3000);

int main(int argc, char** argv) {
    if (benchhome::prepare("bench-screens-info").empty()) return 1;
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    const std::string bare = "BM_BareReusingTable/iterations:3000";
    for (const char* name : {"BM_InformationStyle1/iterations:3000", "BM_InformationStyle2/iterations:3000"}) {
        if (!t.count(name) || !t.count(bare)) continue;
        std::printf(
            "%s: %.0f frames/s (target >= 60); bare reusing table %.0f frames/s; ratio %.2f (target >= 0.5); "
            "resident memory growth (peak of samples every 100 frames) after the first screenful %.1f MiB, after "
            "frame 300 (cells kept for reuse filled) %.1f MiB\n",
            name, 1e9 / t[name], 1e9 / t[bare], t[bare] / t[name], growthMiB[name], laterGrowthMiB[name]);
    }
    benchmark::Shutdown();
    return 0;
}
