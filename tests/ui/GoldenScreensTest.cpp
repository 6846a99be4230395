// The app's usual screen built from the stock parts: a navigation controller over a table of 20 rows
// scrolled half way; then an alert over it, then an action sheet over it. Each is compared with its frozen
// picture in tests/golden/ui.
#include "ControllerFixture.h"
#include "Golden.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace {

using namespace ui;
using uitest::ControllerTest;

struct Rows : ns::Object, TableViewDataSource {
    long numberOfRowsInSection(TableView&, long) override { return 20; }
    ns::Ref<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        // The dequeue can come back empty, so a new cell is made under the same identifier. Texts
        // and accessory are set on both paths because a reused cell may still show another row.
        if (!cell) cell = TableViewCell::cell(TableViewCellStyle::Subtitle, "row");
        cell->textLabel()->setText("钢材供应 " + std::to_string(p.row + 1));
        cell->detailTextLabel()->setText("上海 · 螺纹钢 HRB400");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

// Owns the data source through rows, while table is a plain pointer to the view handed to setView.
// It stays null until loadView has run and must not be used once that view is gone.
struct ListController : ViewController {
    ns::Ref<Rows> rows = std::make_shared<Rows>();
    TableView* table = nullptr;
    void loadView() override {
        auto t = makeView<TableView>(cg::makeRect(0, 0, 320, 416));
        t->setDataSource(rows);
        t->setShowsVerticalScrollIndicator(false);
        table = t.get();
        setView(t);
    }
};

TEST_F(ControllerTest, GoldenListUnderAlertAndActionSheet) {
    auto list = makeViewController<ListController>();
    list->setTitle("供应列表");
    list->navigationItem()->setRightBarButtonItem(
        BarButtonItem::itemWithBarButtonSystemItem(BarButtonSystemItem::Refresh));
    auto nav = NavigationController::withRootViewController(list);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    TableView* table = list->table;
    // Stops the test before a null dereference if showing the window has not loaded the list's
    // view.
    ASSERT_TRUE(table);
    table->reloadData();
    // Height comes from the live bounds, not the 416 given in loadView. Content 880 high in a 416
    // viewport, for instance, would give 464 and an offset of 232.
    const double maxOffset = table->contentSize().height - table->bounds().size.height;
    ASSERT_GT(maxOffset, 0);
    table->setContentOffset({0, maxOffset / 2});
    // A failed or skipped comparison returns only from the helper, so the later pictures are still
    // drawn, and one regeneration run rewrites all three.
    uitest::expectMatchesGolden(Renderer::renderScreen({320, 480}, 2), "ui/list.png");

    auto alert = AlertView::alertWithTitle("网络错误", "无法连接到服务器，请稍后再试。", nullptr, "取消", {"重试"});
    alert->show();
    Animator::advance(1);
    uitest::expectMatchesGolden(Renderer::renderScreen({320, 480}, 2), "ui/list-alert.png");
    // The alert has to be gone before the sheet is shown, or it would appear in the last picture
    // too.
    ASSERT_TRUE(alert->pressButtonAtIndexForTesting(0));
    Animator::advance(1);
    EXPECT_FALSE(alert->isVisible());

    auto sheet = ActionSheet::sheetWithTitle("分享到", nullptr, "取消", std::nullopt, {"微信好友", "新浪微博", "邮件"});
    sheet->showInView(list->view().get());
    Animator::advance(1);
    uitest::expectMatchesGolden(Renderer::renderScreen({320, 480}, 2), "ui/list-action-sheet.png");
}

}  // namespace
