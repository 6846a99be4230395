// Scrolling a 1,000-row table from top to bottom at 2,000 points per second in 60 Hz steps: each
// benchmark iteration is one frame (move the offset 33.3 points, render the 640 × 960 screen). The
// table reuses its cells (a picture and two labels, texts set per row); the reference, in the same
// run, renders the same frames from 1,000 rows built once in a plain scroll view, with no reuse.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "RatioReporter.h"
#include "platform/cg/Context.h"
#include "platform/cg/Gradient.h"
#include "platform/cg/Text.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"

#include "ReusingTable.h"

namespace {

void BM_TableWithReuse(benchmark::State& state) {
    auto source = std::make_shared<Source>();
    auto table = reusingTable(source);
    double y = 0;
    for (auto _ : state) {
        y = nextOffset(y);
        table->setContentOffset({0, y});
        benchmark::DoNotOptimize(ui::Renderer::renderView(*table, 2));
    }
    state.counters["cells"] = double(source->made);
}

void BM_PrebuiltRows(benchmark::State& state) {
    auto scroll = ui::makeView<ui::ScrollView>(cg::makeRect(0, 0, 320, 480));
    scroll->setBackgroundColor(ui::Color::whiteColor());
    scroll->setContentSize({320, kRows * kRowHeight});
    scroll->setShowsVerticalScrollIndicator(false);
    auto image = thumbnail();
    for (long r = 0; r < kRows; ++r) {
        auto row = ui::makeView(cg::makeRect(0, r * kRowHeight, 320, kRowHeight));
        row->setBackgroundColor(ui::Color::whiteColor());
        auto picture = ui::makeView<ui::ImageView>(cg::makeRect(8, 4, 60, 40));
        auto title = ui::makeView<ui::Label>(cg::makeRect(76, 4, 230, 20));
        auto detail = ui::makeView<ui::Label>(cg::makeRect(76, 24, 230, 20));
        styleRow(*picture, *title, *detail);
        picture->setImage(image);
        title->setText(line1(r));
        detail->setText(line2(r));
        row->addSubview(picture);
        row->addSubview(title);
        row->addSubview(detail);
        scroll->addSubview(row);
    }
    double y = 0;
    for (auto _ : state) {
        y = nextOffset(y);
        scroll->setContentOffset({0, y});
        benchmark::DoNotOptimize(ui::Renderer::renderView(*scroll, 2));
    }
}

}  // namespace

// Enough frames for at least one whole pass from top to bottom.
BENCHMARK(BM_TableWithReuse)->Iterations(3000);
BENCHMARK(BM_PrebuiltRows)->Iterations(3000);

int main(int argc, char** argv) {
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    if (t.count("BM_TableWithReuse/iterations:3000") && t.count("BM_PrebuiltRows/iterations:3000")) {
        const double reuse = t["BM_TableWithReuse/iterations:3000"], prebuilt = t["BM_PrebuiltRows/iterations:3000"];
        std::printf(
            "frames per second with reuse: %.0f (target > 60); pre-built rows: %.0f; ratio reuse / pre-built "
            "frame rate: %.2f\n",
            1e9 / reuse, 1e9 / prebuilt, prebuilt / reuse);
    }
    benchmark::Shutdown();
    return 0;
}
