// The supply tab scrolled through 1,000 offers with pictures at 2,000 points per second in 60 Hz
// steps, two offers a row and one a row: each iteration is one frame (move the table's offset, let
// the main loop deliver what the cells asked for, render the screen at 2x). The cells are reused and
// their pictures come from the web images' memory cache, warmed before the run. The reference, in
// the same run, is the bare reusing table of the scrolling benchmark. Printed: frames per second, the
// ratio to the bare table, and the peak resident growth after the first screenful.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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
#include "screens/supply/SupplyViewController.h"
#include "tests/support/SourceDir.h"

namespace {

constexpr long kOffers = 1000;
constexpr int kPictures = 40;

std::map<std::string, double>& growth() {
    static std::map<std::string, double> g;
    return g;
}

std::string pictureAddress(long i) { return "http://127.0.0.1:9/offers/" + std::to_string(i % kPictures) + ".png"; }

// Every picture the offers name, in the memory cache under the manager's key for its address.
void warmPictures() {
    auto image = thumbnail();
    for (long i = 0; i < kPictures; ++i) {
        const std::string key =
            ZWWebImageManager::sharedManager()->cacheKeyForURL(ns::URL::withString(pictureAddress(i)));
        ZWImageCache::sharedImageCache()->storeImage(image, key, false);
    }
}

ns::Ref<ns::Dictionary> offer(long i) {
    auto picture = ns::MutableDictionary::dictionary();
    picture->setObject(ns::str(pictureAddress(i)), "img");
    auto record = ns::MutableDictionary::dictionary();
    record->setObject(ns::num(i + 1), "id");
    record->setObject(ns::str("供应龙井茶" + std::to_string(i + 1) + "号"), "title");
    record->setObject(ns::str(std::to_string((i + 1) * 10) + "元"), "pirce");
    record->setObject(ns::num(1400000000L + i * 600), "modifytime");
    record->setObject(ns::num(i % 5 == 0 ? 1 : 0), "headline");
    record->setObject(ns::num(i % 7 == 0 ? 1 : 0), "mheadline");
    record->setObject(ns::str("1380000" + std::to_string(i)), "phone");
    record->setObject(ns::MutableArray::withVector({picture}), "showpic");
    return record;
}

void BM_SupplyTab(benchmark::State& state) {
    const int style = int(state.range(0));
    MySingleton::getInstance().supplyTableViewStyle = style;
    SupplyViewController::resetForTesting();
    warmPictures();
    auto window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    auto tab = SupplyViewController::shareSupplyViewController();
    window->setRootViewController(tab);
    window->makeKeyAndVisible();
    // No tenant here: the list is filled as a thousand answered offers would fill it.
    for (long i = 0; i < kOffers; ++i) tab->listArray->addObject(offer(i));
    tab->totalCount = kOffers;
    tab->tableView->setHidden(false);
    tab->promptLabel->setHidden(true);
    tab->tableView->reloadData();
    auto& table = *tab->tableView;
    const double end = table.contentSize().height - table.bounds().size.height;
    double y = 0;
    long frames = 0, before = 0;
    for (auto _ : state) {
        y = y + kStep > end ? 0 : y + kStep;
        table.setContentOffset({0, y});
        ns::RunLoop::main()->runMode(ns::kDefaultRunLoopMode, 0, false);
        benchmark::DoNotOptimize(ui::Renderer::renderView(*tab->view(), 2));
        // Memory is measured from the first screenful on: every cell the screen needs exists by then.
        if (++frames == 20) {
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak belongs to what follows
            before = residentKiB("VmRSS:");
        }
    }
    growth()[style == 1 ? "one a row" : "two a row"] = (residentKiB("VmHWM:") - before) / 1024.0;
    window->setHidden(true);
    SupplyViewController::resetForTesting();
}

void BM_BareReusingTable(benchmark::State& state) {
    auto source = std::make_shared<Source>();
    auto table = reusingTable(source);
    scrollFrames(state, *table);
}

}  // namespace

int main(int argc, char** argv) {
    if (benchhome::prepare("bench-screens-supply").empty()) return 1;
    // Enough frames for a whole pass through the thousand offers two a row (66,000 points); a smoke run
    // (the test script's) checks that it runs, not its figures.
    const long n = std::getenv("TD_BENCH_SMOKE") ? 30 : 2000;
    benchmark::RegisterBenchmark("BM_SupplyTab", BM_SupplyTab)->Arg(2)->Arg(1)->Iterations(n);
    benchmark::RegisterBenchmark("BM_BareReusingTable", BM_BareReusingTable)->Iterations(n);
    const std::string iterations = "/iterations:" + std::to_string(n);
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    const std::string bare = "BM_BareReusingTable" + iterations;
    for (const auto& [arg, name] : {std::pair{"2", "two a row"}, std::pair{"1", "one a row"}}) {
        const std::string key = std::string("BM_SupplyTab/") + arg + iterations;
        if (!t.count(key) || !t.count(bare)) continue;
        std::printf(
            "supply tab %s: %.0f frames per second (target >= 60); bare reusing table: %.0f; ratio %.2f "
            "(target >= 0.70); peak resident growth after the first screenful: %.1f MiB\n",
            name, 1e9 / t[key], 1e9 / t[bare], t[bare] / t[key], growth()[name]);
    }
    benchmark::Shutdown();
    return 0;
}
