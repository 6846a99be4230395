// The refresh controls' cost on a scrolling list. Each benchmark iteration is one frame: move the
// offset, let the control follow, render the 640 × 960 screen. (1) A 1,000-row table scrolled from a
// 80-point pull to its bottom at 2,000 points per second, with the pull-to-refresh header attached and
// both scroll events forwarded to it; (2) the gum drop pulled through its range (0 to 95 points and
// back, one point per frame, drawing the drop each frame). The reference for each, in the same run,
// is the same table and frames without the control.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "widgets/refresh/ZDRefreshControl.h"
#include "widgets/refresh/ZORefreshTableHeaderView.h"

namespace {

constexpr long kRows = 1000;
constexpr double kStep = 2000.0 / 60;  // points per frame
constexpr double kTop = -80;
const double kEnd = kRows * 44 - 480;

struct Rows : ns::Object, ui::TableViewDataSource, ui::TableViewDelegate {
    ns::Weak<ZORefreshTableHeaderView> header;
    long numberOfRowsInSection(ui::TableView&, long) override { return kRows; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "row");
        cell->textLabel()->setText("第 " + std::to_string(p.row + 1) + " 条资讯");
        return cell;
    }
    // Forwarded as the list screens do; without a header these cost nothing.
    void scrollViewDidScroll(ui::ScrollView& s) override {
        if (auto h = header.lock()) h->zoRefreshScrollViewDidScroll(s);
    }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override {
        if (auto h = header.lock()) h->zoRefreshScrollViewDidEndDragging(s);
    }
};

struct List {
    ns::Ref<Rows> rows = std::make_shared<Rows>();
    ns::Ref<ui::TableView> table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
    ns::Ref<ZORefreshTableHeaderView> header;
    ns::Ref<ZDRefreshControl> drop;
    List() {
        table->setDataSource(ns::Weak<ui::TableViewDataSource>(rows));
        table->setDelegate(ns::Weak<ui::TableViewDelegate>(rows));
        table->setShowsVerticalScrollIndicator(false);
        table->reloadData();
    }
    void addHeader() {
        header = ui::makeView<ZORefreshTableHeaderView>(cg::makeRect(0, -480, 320, 480));
        table->addSubview(header);
        rows->header = header;
    }
    void frame(double y) {
        table->setContentOffset({0, y});
        benchmark::DoNotOptimize(ui::Renderer::renderView(*table, 2));
    }
};

double nextScroll(double y) { return y + kStep > kEnd ? kTop : y + kStep; }
// 0, -1, … -95, -94, … 0, -1, …: a pull short of the snap, so every frame draws the drop.
double nextPull(double y, bool* down) {
    if (*down && y <= -95) *down = false;
    if (!*down && y >= 0) *down = true;
    return *down ? y - 1 : y + 1;
}

void scroll(benchmark::State& state, bool withHeader) {
    List list;
    if (withHeader) list.addHeader();
    double y = kTop;
    for (auto _ : state) list.frame(y = nextScroll(y));
}

void pull(benchmark::State& state, bool withDrop) {
    List list;
    if (withDrop) list.drop = ZDRefreshControl::make(list.table);
    double y = 0;
    bool down = true;
    for (auto _ : state) list.frame(y = nextPull(y, &down));
}

void BM_ScrollWithHeader(benchmark::State& s) { scroll(s, true); }
void BM_ScrollPlain(benchmark::State& s) { scroll(s, false); }
void BM_PullWithGumDrop(benchmark::State& s) { pull(s, true); }
void BM_PullPlain(benchmark::State& s) { pull(s, false); }

}  // namespace

// A whole pass of the list, and five pulls through the drop's range.
BENCHMARK(BM_ScrollWithHeader)->Iterations(1500);
BENCHMARK(BM_ScrollPlain)->Iterations(1500);
BENCHMARK(BM_PullWithGumDrop)->Iterations(950);
BENCHMARK(BM_PullPlain)->Iterations(950);

int main(int argc, char** argv) {
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    auto& cpu = reporter.cpu;
    // The CPU-time ratio beside the wall-clock one: on a busy machine the second moves with the load.
    auto report = [&](const char* what, const std::string& with, const std::string& plain, double target) {
        if (!t.count(with) || !t.count(plain)) return;
        std::printf("%s: %.0f frames per second, without it %.0f; ratio %.2f, in CPU time %.2f (target within %.1f)\n",
                    what, 1e9 / t[with], 1e9 / t[plain], t[with] / t[plain], cpu[with] / cpu[plain], target);
    };
    report("scrolling with the refresh header", "BM_ScrollWithHeader/iterations:1500", "BM_ScrollPlain/iterations:1500",
           1.1);
    report("pulling the gum drop", "BM_PullWithGumDrop/iterations:950", "BM_PullPlain/iterations:950", 1.5);
    benchmark::Shutdown();
    return 0;
}
