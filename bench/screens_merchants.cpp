// The merchants tab scrolled through 1,000 merchants with logos at 2,000 points per second in 60 Hz
// steps, in layout two: each iteration is one frame (move the table's offset, let the main loop
// deliver what the cells asked for, render the screen at 2x). The tab makes a new cell for every row
// it shows and flattens the row's 2 KB "intro" when it makes it; the logos come from the web images'
// memory cache, warmed before the run. The reference, in the same run, is the bare reusing table of
// the scrolling benchmark. Printed: frames per second, the ratio to the bare table, and the peak
// resident growth after the first screenful.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchHome.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "ReusingTable.h"
#include "app/core/MySingleton.h"
#include "images/ZWImageCache.h"
#include "images/ZWWebImageManager.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/URL.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "screens/merchants/BusinessViewController.h"
#include "tests/support/SourceDir.h"

namespace {

constexpr long kMerchants = 1000;
constexpr int kLogos = 40;
double residentGrowth = 0;

std::string logoAddress(long i) { return "http://127.0.0.1:9/logos/" + std::to_string(i % kLogos) + ".png"; }

void warmLogos() {
    auto image = thumbnail();
    for (long i = 0; i < kLogos; ++i) {
        const std::string key = ZWWebImageManager::sharedManager()->cacheKeyForURL(ns::URL::withString(logoAddress(i)));
        ZWImageCache::sharedImageCache()->storeImage(image, key, false);
    }
}

// About 2 KB of HTML: paragraphs with markup the row flattens.
std::string intro(long i) {
    std::string html;
    while (html.size() < 2048)
        html += "<p>杭州第" + std::to_string(i + 1) +
                "号商家，<b>主营</b>丝绸、茶叶与瓷器，<a href=\"#\">欢迎</a>洽谈。</p>";
    return html;
}

ns::Ref<ns::Dictionary> merchant(long i) {
    auto record = ns::MutableDictionary::dictionary();
    record->setObject(ns::num(i + 1), "id");
    record->setObject(ns::str("杭州丝绸公司" + std::to_string(i + 1)), "title");
    record->setObject(ns::str(intro(i)), "intro");
    record->setObject(ns::str(logoAddress(i)), "logo");
    record->setObject(ns::num(i % 5 == 0 ? 1 : 0), "headline");
    return record;
}

void BM_MerchantsTab(benchmark::State& state) {
    MySingleton::getInstance().businessTableViewStyle = 2;
    BusinessViewController::resetForTesting();
    warmLogos();
    auto window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    auto tab = BusinessViewController::shareBusinessViewController();
    window->setRootViewController(tab);
    window->makeKeyAndVisible();
    // No tenant here: the list is filled as a hundred answered pages would fill it.
    for (long i = 0; i < kMerchants; ++i) tab->businessList()->addObject(merchant(i));
    tab->businessTableView->setHidden(false);
    tab->promptLabel->setHidden(true);
    tab->reloadTableView();
    auto& table = *tab->businessTableView;
    const double end = table.contentSize().height - table.bounds().size.height;
    double y = 0;
    long frames = 0, before = 0;
    for (auto _ : state) {
        y = y + kStep > end ? 0 : y + kStep;
        table.setContentOffset({0, y});
        ns::RunLoop::main()->runMode(ns::kDefaultRunLoopMode, 0, false);
        benchmark::DoNotOptimize(ui::Renderer::renderView(*tab->view(), 2));
        if (++frames == 20) {
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak belongs to what follows
            before = residentKiB("VmRSS:");
        }
    }
    residentGrowth = (residentKiB("VmHWM:") - before) / 1024.0;
    window->setHidden(true);
    BusinessViewController::resetForTesting();
}

void BM_BareReusingTable(benchmark::State& state) {
    auto source = std::make_shared<Source>();
    scrollFrames(state, *reusingTable(source));
}

}  // namespace

int main(int argc, char** argv) {
    if (benchhome::prepare("bench-screens-merchants").empty()) return 1;
    // A whole pass through the thousand merchants is 99,000 points, about 3,000 frames; a smoke run (the
    // test script's) checks that it runs, not its figures.
    const long n = std::getenv("TD_BENCH_SMOKE") ? 30 : 3000;
    benchmark::RegisterBenchmark("BM_MerchantsTab", BM_MerchantsTab)->Iterations(n);
    benchmark::RegisterBenchmark("BM_BareReusingTable", BM_BareReusingTable)->Iterations(n);
    const std::string iterations = "/iterations:" + std::to_string(n);
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    const std::string tab = "BM_MerchantsTab" + iterations, bare = "BM_BareReusingTable" + iterations;
    if (t.count(tab) && t.count(bare))
        std::printf(
            "merchants tab, layout two: %.0f frames per second (target >= 60); bare reusing table: %.0f; "
            "ratio %.2f (target >= 0.50); peak resident growth after the first screenful: %.1f MiB\n",
            1e9 / t[tab], 1e9 / t[bare], t[bare] / t[tab], residentGrowth);
    benchmark::Shutdown();
    return 0;
}
