// The bare reusing table of the scrolling benchmarks: 1,000 rows of 48 points (a picture and two
// labels, texts set per row, cells reused), scrolled top to bottom at 2,000 points per second in 60 Hz
// steps. Each benchmark is its own program, so everything here lives in an unnamed namespace.
#pragma once

#include <string>

#include "platform/cg/Context.h"
#include "platform/cg/Gradient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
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

/// The table over `source`, loaded and ready to scroll.
ns::Ref<ui::TableView> reusingTable(const std::shared_ptr<Source>& source) {
    auto table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
    table->setRowHeight(kRowHeight);
    table->setDataSource(source);
    table->setShowsVerticalScrollIndicator(false);
    table->reloadData();
    return table;
}

}  // namespace
