// A table of 20 rows in the cell styles, with accessories, a section title and a selected row,
// scrolled half way, over a page control; compared with the frozen picture in tests/golden/ui.
#include <gtest/gtest.h>

#include "platform/ns/Clock.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/ui/Golden.h"

namespace {

using namespace ui;

struct Rows : ns::Object, TableViewDataSource {
    long numberOfRowsInSection(TableView&, long) override { return 20; }
    std::optional<std::string> titleForHeaderInSection(TableView&, long) override { return "供应信息"; }
    ns::Ref<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        // Styles repeat every three rows: row 0 is Subtitle, row 1 Value1, row 2 Default.
        const auto style = p.row % 3 == 0   ? TableViewCellStyle::Subtitle
                           : p.row % 3 == 1 ? TableViewCellStyle::Value1
                                            : TableViewCellStyle::Default;
        // Each style has its own reuse identifier, so a dequeued cell already has the style this
        // row needs.
        const std::string id = std::to_string(int(style));
        auto cell = t.dequeueReusableCellWithIdentifier(id);
        if (!cell) cell = TableViewCell::cell(style, id);
        cell->textLabel()->setText("商家 " + std::to_string(p.row + 1));
        // The detail label may be null, so its text is set only where the cell has one.
        if (auto* d = cell->detailTextLabel()) d->setText(p.row % 3 == 0 ? "五金工具 · 浙江" : "12 条");
        // Casts 0 to 3 straight to the enum, so the picture depends on the order of its values.
        // Row 10 gets value 2 on a Value1 cell; style and accessory pairs repeat after 12 rows.
        cell->setAccessoryType(TableViewCellAccessoryType(p.row % 4));
        return cell;
    }
};

TEST(GoldenTable, TwentyRowsScrolledHalfWay) {
    auto window = makeView<Window>(cg::makeRect(0, 0, 320, 480));
    window->setBackgroundColor(Color::whiteColor());
    auto rows = std::make_shared<Rows>();
    auto table = makeView<TableView>(cg::makeRect(0, 0, 320, 440));
    table->setDataSource(rows);
    table->setShowsVerticalScrollIndicator(false);
    window->addSubview(table);
    window->makeKeyAndVisible();
    table->reloadData();
    // Reads the content height after reloadData; 440 is the table's own height, so this is half
    // the scrollable distance.
    table->setContentOffset({0, (table->contentSize().height - 440) / 2});
    // Row 10 is the one titled with number 11. No scroll position is requested, which keeps the
    // halfway offset.
    table->selectRowAtIndexPath(IndexPath{0, 10}, false, TableViewScrollPosition::None);
    auto strip = makeView<View>(cg::makeRect(0, 440, 320, 40));
    strip->setBackgroundColor(Color::colorWithWhite(0.2, 1));
    window->addSubview(strip);
    // Shares the strip's frame and is added after it, so the dots are drawn over the dark
    // background.
    auto dots = makeView<PageControl>(cg::makeRect(0, 440, 320, 40));
    dots->setNumberOfPages(5);
    dots->setCurrentPage(2);
    window->addSubview(dots);
    auto image = Renderer::renderScreen({320, 480}, 2);
    uitest::expectMatchesGolden(image, "ui/table.png");
    // Releases the window before the shared window state is reset, since renderScreen takes no
    // window and a leftover one could show up in another test's picture.
    window.reset();
    Window::resetForTesting();
}

}  // namespace
