// A 640 x 960 screen of ten table-row-like views (a picture, two labels with Chinese text, a rounded
// gradient button) composed by platform/ui: a cold frame (every label redrawn) and a warm frame
// (compositing only), against the same drawing done directly with cairo and pango in the same run,
// text layouts built the same way (one pango context over the pinned font, hinting off).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "RowFrame.h"
#include "platform/cg/Context.h"
#include "platform/cg/Text.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/graphics/Font.h"

namespace {

// The view tree together with direct references to the 20 labels in it, so that the cold benchmark
// can mark them for redrawing without walking the tree.
struct Screen {
    ns::Ref<ui::View> root;
    std::vector<ns::Ref<ui::Label>> labels;
};

// Supplies a GradientLayer as the view's own layer. buildScreen() relies on this when it casts the
// layer with static_cast, which checks nothing at run time.
struct ButtonView : ui::View {
    ns::Ref<ui::Layer> makeLayer() override { return ui::GradientLayer::layer(); }
};

// Lays out ten rows in a 320 x 480 point root. At the render scale of 2 that gives the 640 x 960
// pixel screen, and the 60 x 40 point picture covers 120 x 80 pixels, the size the benchmarks ask
// of picture(). One font and one image object serve all the rows.
Screen buildScreen(const ns::Ref<cg::Image>& thumb) {
    Screen s;
    s.root = ui::makeView(cg::makeRect(0, 0, 320, 480));
    s.root->setBackgroundColor(ui::Color::whiteColor());
    auto font = ui::Font::systemFontOfSize(14);
    auto image = ui::Image::imageWithCGImage(thumb, 1);
    for (int i = 0; i < 10; ++i) {
        auto row = ui::makeView(cg::makeRect(0, i * kRowHeight, 320, kRowHeight));
        auto iv = ui::makeView<ui::ImageView>(cg::makeRect(8, 4, 60, 40));
        iv->setImage(image);
        iv->setClipsToBounds(true);
        row->addSubview(iv);
        for (int k = 0; k < 2; ++k) {
            // The two labels start at y = 4 and y = 24, so together they span 4 to 44, the same
            // height as the picture.
            auto l = ui::makeView<ui::Label>(cg::makeRect(76, 4 + 20 * k, 170, 20));
            l->setText(k == 0 ? kLine1 : kLine2);
            l->setFont(font);
            l->setTextColor(ui::Color::colorWithWhite(0.1, 1));
            row->addSubview(l);
            s.labels.push_back(l);
        }
        auto button = ui::makeView<ButtonView>(cg::makeRect(254, 10, 58, 28));
        auto* g = static_cast<ui::GradientLayer*>(button->layer().get());
        g->setColors({cg::Color::makeRGB(0.95, 0.95, 1, 1), cg::Color::makeRGB(0.3, 0.4, 0.9, 1)});
        g->setCornerRadius(8);
        // The mask makes the corner radius cut the gradient itself.
        g->setMasksToBounds(true);
        row->addSubview(button);
        s.root->addSubview(row);
    }
    return s;
}

// --- Benchmarks ------------------------------------------------------------------------------

void BM_UiColdFrame(benchmark::State& state) {
    auto s = buildScreen(picture(120, 80));
    for (auto _ : state) {
        // Marking the labels is part of the timed loop, so its cost counts towards the cold frame.
        for (auto& l : s.labels) l->setNeedsDisplay();
        benchmark::DoNotOptimize(ui::Renderer::renderView(*s.root, 2));
    }
}
void BM_UiWarmFrame(benchmark::State& state) {
    auto s = buildScreen(picture(120, 80));
    // This untimed render draws the labels once, so the loop starts with their content already
    // made.
    ui::Renderer::renderView(*s.root, 2);
    for (auto _ : state) benchmark::DoNotOptimize(ui::Renderer::renderView(*s.root, 2));
}
void BM_DirectFrame(benchmark::State& state) {
    // The picture is made before the loop, as in the other two benchmarks, so none of them times
    // its creation.
    auto thumb = picture(120, 80);
    for (auto _ : state) directFrame(thumb->surface());
}

}  // namespace

// The registered names are the keys main() looks up. Renaming a function, or adding an option that
// extends its name such as Iterations(), means changing those keys too.
BENCHMARK(BM_UiColdFrame);
BENCHMARK(BM_UiWarmFrame);
BENCHMARK(BM_DirectFrame);

int main(int argc, char** argv) {
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    // A command-line filter can leave benchmarks out, so the ratio needs both entries and a direct
    // time above zero as divisor.
    if (t.count("BM_UiColdFrame") && t.count("BM_DirectFrame") && t["BM_DirectFrame"] > 0) {
        std::printf("ratio cold frame ui / direct: wall %.3f, cpu %.3f (target <= 1.5)\n",
                    t["BM_UiColdFrame"] / t["BM_DirectFrame"],
                    reporter.cpu["BM_UiColdFrame"] / reporter.cpu["BM_DirectFrame"]);
        // Times are taken as nanoseconds per frame: 4,000,000 would print as 250 frames per
        // second.
        std::printf("warm frames per second: %.0f (target > 240); direct frames per second: %.0f\n",
                    1e9 / t["BM_UiWarmFrame"], 1e9 / t["BM_DirectFrame"]);
    }
    benchmark::Shutdown();
    return 0;
}
