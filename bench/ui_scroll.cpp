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

namespace {

constexpr long kRows = 1000;
constexpr double kRowHeight = 48;
constexpr double kStep = 2000.0 / 60;  // points per frame
const double kEnd = kRows * kRowHeight - 480;

ns::Ref<ui::Image> thumbnail() {
    constexpr uint32_t bgra = static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little;
    auto ctx = cg::Context::createBitmap(nullptr, 120, 80, 8, 0, cg::ColorSpace::deviceRGB(), bgra);
    auto g =
        cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {1, 0.2, 0.1, 1, 0.1, 0.3, 1, 0.6}, {});
    ctx->drawLinearGradient(g, {0, 0}, {120, 80}, 3);
    return ui::Image::imageWithCGImage(ctx->createImage(), 1);
}

std::string line1(long row) { return "企业供求信息发布平台 " + std::to_string(row); }
std::string line2(long row) { return "联系客户获取行业资讯 " + std::to_string(row * 7 % 1000); }

void styleRow(ui::ImageView& image, ui::Label& a, ui::Label& b) {
    image.setClipsToBounds(true);
    a.setFont(ui::Font::systemFontOfSize(14));
    b.setFont(ui::Font::systemFontOfSize(12));
    b.setTextColor(ui::Color::colorWithWhite(0.4, 1));
}

// The reused cell: a picture and two labels in the content view.
class RowCell : public ui::TableViewCell {
  public:
    RowCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "row") {}
    void initWithFrame(const cg::Rect& frame) override {
        TableViewCell::initWithFrame(frame);
        picture = ui::makeView<ui::ImageView>(cg::makeRect(8, 4, 60, 40));
        title = ui::makeView<ui::Label>(cg::makeRect(76, 4, 230, 20));
        detail = ui::makeView<ui::Label>(cg::makeRect(76, 24, 230, 20));
        styleRow(*picture, *title, *detail);
        for (auto& v : {ns::Ref<ui::View>(picture), ns::Ref<ui::View>(title), ns::Ref<ui::View>(detail)})
            contentView()->addSubview(v);
    }
    void layoutSubviews() override {}
    ns::Ref<ui::ImageView> picture;
    ns::Ref<ui::Label> title, detail;
};

struct Source : ns::Object, ui::TableViewDataSource {
    ns::Ref<ui::Image> image = thumbnail();
    long made = 0;
    long numberOfRowsInSection(ui::TableView&, long) override { return kRows; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override {
        auto cell = std::static_pointer_cast<RowCell>(t.dequeueReusableCellWithIdentifier("row"));
        if (!cell) {
            cell = ui::makeView<RowCell>(cg::makeRect(0, 0, 320, kRowHeight));
            ++made;
        }
        cell->picture->setImage(image);
        cell->title->setText(line1(p.row));
        cell->detail->setText(line2(p.row));
        return cell;
    }
};

// The next frame's offset: top to bottom, then from the top again.
double nextOffset(double y) { return y + kStep > kEnd ? 0 : y + kStep; }

void BM_TableWithReuse(benchmark::State& state) {
    auto source = std::make_shared<Source>();
    auto table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
    table->setRowHeight(kRowHeight);
    table->setDataSource(source);
    table->setShowsVerticalScrollIndicator(false);
    table->reloadData();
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
