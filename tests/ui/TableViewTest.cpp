// Table views: cell reuse and willDisplayCell while a synthetic drag scrolls a long list; inserts,
// deletes and reloads; selection by touch; grouped headers and footers; and what a faulty data
// source answers (bad counts, nil cells, absurd heights, counts that change mid-scroll, reloads from
// inside willDisplayCell); the cell's styles, accessory and selection look.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/ui/EventLoopMode.h"
#include "platform/ui/TableView.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

using namespace ui;

// Rows named by a list of strings in one section (or several equal sections).
struct ListSource : ns::Object, TableViewDataSource, TableViewDelegate {
    // The same strings serve each section, so the row count is per section and two sections of 20
    // strings give 40 rows. Tests edit this list directly, and the table learns of the change
    // through a later call or while it scrolls.
    std::vector<std::string> rows;
    long sections = 1;
    // Counts cells built from scratch; a dequeued cell leaves it unchanged. Comparing it with the
    // number of rows shown tells how well the table recycles.
    int cellsMade = 0;
    bool reuse = true;
    std::vector<IndexPath> displayed;
    std::vector<std::string> calls;
    // Left empty, this answers no height and rows come out at the table's default, 44 points in
    // these tests.
    std::function<std::optional<double>(const IndexPath&)> height;
    std::function<void(TableView&, const IndexPath&)> onDisplay;
    std::optional<std::string> headerTitle, footerTitle;

    long numberOfSectionsInTableView(TableView&) override { return sections; }
    long numberOfRowsInSection(TableView&, long) override { return long(rows.size()); }
    ns::Ref<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        // The identifier must be the same string the cell is created with below. If the two
        // differed, the lookup would not find the cells made here and the reuse counts would be
        // wrong.
        ns::Ref<TableViewCell> cell = reuse ? t.dequeueReusableCellWithIdentifier("row") : nullptr;
        if (!cell) {
            cell = TableViewCell::cell(TableViewCellStyle::Subtitle, "row");
            ++cellsMade;
        }
        // Set on recycled cells as well as new ones, since a dequeued cell still carries the text
        // of the row it showed before. The index is not checked, so the table must ask for rows
        // below the current size of the list.
        cell->textLabel()->setText(rows[std::size_t(p.row)]);
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long s) override {
        return s == 0 ? headerTitle : std::nullopt;
    }
    std::optional<std::string> titleForFooterInSection(TableView&, long s) override {
        // The title goes to the last section, so with one section the header and the footer title
        // both belong to section 0.
        return s == sections - 1 ? footerTitle : std::nullopt;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& p) override {
        // Calling an empty std::function throws, hence the test before the call.
        return height ? height(p) : std::nullopt;
    }
    void willDisplayCell(TableView& t, TableViewCell&, const IndexPath& p) override {
        // Recorded before the hook runs, so a hook that reloads the table finds its own row
        // already in the list.
        displayed.push_back(p);
        if (onDisplay) onDisplay(t, p);
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        // Selections and deselections share one list, which lets a test check their order relative
        // to each other as well as their number.
        calls.push_back("select " + std::to_string(p.row));
    }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
        calls.push_back("deselect " + std::to_string(p.row));
    }
};

std::vector<std::string> numbered(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("row " + std::to_string(i));
    return out;
}

class TableViewTest : public uitest::InputTest {
  protected:
    // Builds a 320 by 480 table over a fresh source. The rows are filled in before the reload, so
    // the table has its first cells when this returns. Tests that need several sections or a
    // special source set the table up by hand instead.
    void make(TableViewStyle style, std::vector<std::string> rows) {
        source = std::make_shared<ListSource>();
        source->rows = std::move(rows);
        table = makeView<TableView>(cg::makeRect(0, 0, 320, 480), style);
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        table->reloadData();
    }
    void TearDown() override {
        // The table is let go before the base fixture tears down, and the event loop mode is reset
        // last, after both are done with it.
        table.reset();
        InputTest::TearDown();
        EventLoopMode::resetForTesting();
    }
    /// The texts of the visible rows, top to bottom.
    std::string visibleTexts() const {
        // Reads the text through the cell of each visible row, so it relies on the table holding a
        // cell for each path it reports as visible; a missing one would be a null dereference.
        std::string out;
        for (auto& p : table->indexPathsForVisibleRows())
            out += (out.empty() ? "" : "|") + table->cellForRowAtIndexPath(p)->textLabel()->text();
        return out;
    }
    /// Cells that are subviews of the table.
    std::size_t cellSubviews() const {
        std::size_t n = 0;
        // Counts what is really in the view tree, whatever the table reports. Tests compare it
        // with the number of visible rows to catch a cell left behind after scrolling or an
        // update.
        for (auto& v : table->subviews()) n += dynamic_cast<TableViewCell*>(v.get()) != nullptr;
        return n;
    }
    ns::Ref<TableView> table;
    ns::Ref<ListSource> source;
};

TEST_F(TableViewTest, DraggingALongListReusesCellsAndShowsEveryRowOnce) {
    make(TableViewStyle::Plain, numbered(1000));
    EXPECT_EQ(table->contentSize().height, 44000);
    const int atStart = source->cellsMade;
    // Row 10 starts at 440 and is partly in sight, while row 11 would start at 484, below the
    // edge.
    EXPECT_EQ(atStart, 11);  // rows 0 to 10 meet the 480 points
    // Five flings up the list, each followed by its deceleration.
    for (int i = 0; i < 5; ++i) {
        // Each drag covers 360 points, so five give at most about 1800. Passing the 3000 asserted
        // below therefore depends on the deceleration that the clock plays out after each one.
        SyntheticInput::drag({160, 420}, {160, 60}, 0.3);
        SyntheticInput::advance(4);
    }
    const double y = table->contentOffset().y;
    ASSERT_GT(y, 3000);
    // Between row boundaries the view can touch 12 rows: at offset 30 it spans 30 to 510, which is
    // rows 0 to 11. The limit leaves room for those 12 and one spare, however many rows have gone
    // by.
    EXPECT_LE(source->cellsMade, 13);
    // Every row from the top to the last visible one was announced, once, in order.
    const long last = long(std::floor((y + 480 - 1e-9) / 44));
    // The count includes the rows announced by the first reload. It matches only if no row was
    // passed over during a fast fling and none was announced again while it stayed in sight.
    ASSERT_EQ(long(source->displayed.size()), last + 1);
    for (long r = 0; r <= last; ++r) EXPECT_EQ(source->displayed[std::size_t(r)].row, r);
    // What shows matches the offset.
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front().row, long(std::floor(y / 44)));
    EXPECT_EQ(visible.back().row, last);
    // Cells waiting to be reused must be out of the view tree, otherwise this count would exceed
    // the visible rows.
    EXPECT_EQ(cellSubviews(), visible.size());
    for (auto& p : visible) {
        auto* cell = table->cellForRowAtIndexPath(p);
        // Cell frames are in content coordinates, so a row keeps its y of 44 times its index
        // whatever the offset is.
        EXPECT_EQ(cell->frame().origin.y, 44.0 * double(p.row));
        EXPECT_EQ(cell->textLabel()->text(), "row " + std::to_string(p.row));
        EXPECT_EQ(table->indexPathForCell(cell), p);
    }
}

TEST_F(TableViewTest, WithoutReuseEveryShownRowGetsANewCell) {
    make(TableViewStyle::Plain, numbered(100));
    source->reuse = false;
    // Offset 880 puts row 20 at the top and shows rows 20 to 30. None of them was among rows 0 to
    // 10, so 11 more cells are needed on top of the 11 already made. The count is read straight
    // away, so moving the offset has to place the cells itself.
    table->setContentOffset({0, 44 * 20});
    EXPECT_EQ(source->cellsMade, 11 + 11);
    EXPECT_EQ(visibleTexts().substr(0, 6), "row 20");
}

TEST_F(TableViewTest, InsertDeleteAndReloadMoveTheVisibleRows) {
    // Five rows take 220 points, so the whole list stays in sight and the visible texts are the
    // full content. The cases run on one table, each starting from the rows the previous one left,
    // so their order matters.
    make(TableViewStyle::Plain, numbered(5));
    struct Case {
        const char* what;
        std::function<void(ListSource&, TableView&)> change;
        const char* shown;
    } cases[] = {
        {"delete the second row",
         [](ListSource& s, TableView& t) {
             // The source changes first and the table is told afterwards, because the table
             // compares the new count with the old one plus the announced changes.
             s.rows.erase(s.rows.begin() + 1);
             t.deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
         },
         "row 0|row 2|row 3|row 4"},
        {"insert at the top",
         [](ListSource& s, TableView& t) {
             s.rows.insert(s.rows.begin(), "new");
             t.insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Top);
         },
         "new|row 0|row 2|row 3|row 4"},
        {"insert and delete together",
         [](ListSource& s, TableView& t) {
             s.rows = {"new", "row 0", "x", "row 3", "row 4"};  // row 2 gives way to x
             t.beginUpdates();
             // Within the batch the delete counts rows as they were before it and the insert as
             // they are after it, so both can name index 2. The count works out as 5 - 1 + 1 = 5.
             t.deleteRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::Fade);
             t.insertRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::Fade);
             t.endUpdates();
         },
         "new|row 0|x|row 3|row 4"},
        {"reload a row",
         [](ListSource& s, TableView& t) {
             s.rows[4] = "changed";
             t.reloadRowsAtIndexPaths({{0, 4}}, TableViewRowAnimation::None);
         },
         "new|row 0|x|row 3|changed"},
        {"counts that do not add up reload everything",
         [](ListSource& s, TableView& t) {
             s.rows = {"a", "b"};
             // One insert into five rows announces six, but the source now answers two. The table
             // must drop the announced change and read everything again.
             t.insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
         },
         "a|b"},
        {"a row that does not exist",
         [](ListSource&, TableView& t) {
             // The path names section 3 while the table has only section 0. The rows must stay as
             // the previous case left them.
             t.deleteRowsAtIndexPaths({{3, 0}}, TableViewRowAnimation::Fade);
         },
         "a|b"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*source, *table);
        EXPECT_EQ(visibleTexts(), c.shown);
        EXPECT_EQ(table->numberOfRowsInSection(0), long(source->rows.size()));
        // Checked without moving the clock on, so deleted cells have to leave the view tree at
        // once even when an animation was asked for.
        EXPECT_EQ(cellSubviews(), source->rows.size());
        for (auto& p : table->indexPathsForVisibleRows())
            EXPECT_EQ(table->cellForRowAtIndexPath(p)->frame().origin.y, 44.0 * double(p.row));
    }
}

TEST_F(TableViewTest, SelectionFollowsTapsAndMovesWithUpdates) {
    make(TableViewStyle::Plain, numbered(20));
    // While the finger is down the row under it is highlighted, not yet selected.
    TouchDispatcher::sendTouches({{1, TouchPhase::Began, {100, 44 * 2 + 10}}}, ns::Clock::now());
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isHighlighted());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    TouchDispatcher::sendTouches({{1, TouchPhase::Cancelled, {100, 44 * 2 + 10}}}, ns::Clock::now());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isHighlighted());
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    SyntheticInput::tap({100, 44 * 2 + 10});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isHighlighted());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    SyntheticInput::advance(0.5);
    SyntheticInput::tap({100, 44 * 5 + 10});
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    // A drag that starts on a row scrolls and selects nothing.
    SyntheticInput::advance(0.5);
    // The drag starts at y 318, inside row 7 (308 to 352), and travels 218 points, far enough to
    // count as a scroll instead of a tap.
    SyntheticInput::drag({100, 44 * 7 + 10}, {100, 100}, 0.3);
    SyntheticInput::advance(4);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    for (auto* c : table->visibleCells()) EXPECT_FALSE(c->isHighlighted());
    // The whole log is compared, which also proves that the cancelled touch and the drag reported
    // nothing to the delegate. The old row is deselected before the new one is selected.
    EXPECT_EQ(::testing::PrintToString(source->calls), "{ \"select 2\", \"deselect 2\", \"select 5\" }");
    // The selection moves with an insert above it and goes with its row.
    table->setContentOffset({0, 0});
    source->rows.insert(source->rows.begin(), "top");
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    // Nobody selects again here: the insert at index 0 shifts the selected path from 5 to 6, and
    // the cell now showing that row must look selected too.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 6}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 6})->isSelected());
    source->rows.erase(source->rows.begin() + 6);
    table->deleteRowsAtIndexPaths({{0, 6}}, TableViewRowAnimation::Fade);
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    for (auto* c : table->visibleCells()) EXPECT_FALSE(c->isSelected());
}

TEST_F(TableViewTest, AReloadKeepsTheSelectedRowWhileTheDataStillHasIt) {
    make(TableViewStyle::Plain, numbered(20));
    table->selectRowAtIndexPath(IndexPath{0, 3}, false, TableViewScrollPosition::None);
    table->reloadData();
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    // A fatal check, because the next line dereferences the cell.
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 3}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected()) << "the new cell shows the selection";
    for (auto* c : table->visibleCells())
        if (c != table->cellForRowAtIndexPath({0, 3})) {
            EXPECT_FALSE(c->isSelected());
        }
    // Reloaded with fewer rows than the selected one's: no selection.
    source->rows.resize(2);
    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    for (auto* c : table->visibleCells()) EXPECT_FALSE(c->isSelected());
}

TEST_F(TableViewTest, GroupedSectionsPlaceHeadersAndFooters) {
    // Set up by hand because the sections and titles must be in place before the first reload.
    source = std::make_shared<ListSource>();
    source->rows = numbered(2);
    source->sections = 3;
    source->headerTitle = "Contact";
    source->footerTitle = "The end";
    table = makeView<TableView>(cg::makeRect(0, 0, 320, 480), TableViewStyle::Grouped);
    table->setDataSource(source);
    table->setDelegate(source);
    window->addSubview(table);
    table->reloadData();
    // Section 0: a titled header (35), two rows, a plain footer (10). Section 1: 10, rows, 10.
    // Section 2: 10, rows, a titled footer (35).
    struct Case {
        long section;
        // Each section starts where the one before ends. Section 0 is 35 + 88 + 10 = 133 high,
        // section 1 is 10 + 88 + 10 = 108 and so ends at 241, and section 2 is 10 + 88 + 35 = 133,
        // which gives the content height of 374.
        double headerY, headerH, firstRowY, footerY, footerH;
    } cases[] = {
        {0, 0, 35, 35, 123, 10},
        {1, 133, 10, 143, 231, 10},
        {2, 241, 10, 251, 339, 35},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.section);
        EXPECT_TRUE(
            cg::rectEqualToRect(table->rectForHeaderInSection(c.section), cg::makeRect(0, c.headerY, 320, c.headerH)));
        EXPECT_EQ(table->rectForRowAtIndexPath({c.section, 0}).origin.y, c.firstRowY);
        EXPECT_TRUE(
            cg::rectEqualToRect(table->rectForFooterInSection(c.section), cg::makeRect(0, c.footerY, 320, c.footerH)));
        EXPECT_TRUE(cg::rectEqualToRect(table->rectForSection(c.section),
                                        cg::makeRect(0, c.headerY, 320, c.footerY + c.footerH - c.headerY)));
    }
    EXPECT_EQ(table->contentSize().height, 374);
    // The header of section 2 spans 241 to 251, so 250 still falls on it and 252 is on the first
    // row.
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, 250}).has_value());  // a header
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 252}), (IndexPath{2, 0}));
    // A section that does not exist yields a rectangle without height.
    EXPECT_FALSE(table->rectForHeaderInSection(7).size.height > 0);
}

TEST_F(TableViewTest, TableHeaderAndFooterViewsFrameTheSections) {
    make(TableViewStyle::Plain, numbered(3));
    // The title arrives after the reload in make(), yet the footer is expected below. Setting the
    // header and footer views therefore has to make the table ask the source for its titles again.
    source->footerTitle = "3 suppliers";
    // The width of 100 is not kept: the table stretches the view to its own 320 points and takes
    // over just the height.
    auto header = makeView<View>(cg::makeRect(0, 0, 100, 60));
    auto footer = makeView<View>(cg::makeRect(0, 0, 100, 30));
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    // Header 60, three rows of 44, the section's titled footer 22, then the table's footer 30.
    EXPECT_EQ(header->superview(), table.get());
    EXPECT_EQ(footer->superview(), table.get());
    EXPECT_TRUE(cg::rectEqualToRect(header->frame(), cg::makeRect(0, 0, 320, 60)));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).origin.y, 60);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().origin.y, 60);
    // 60 for the header view plus 3 * 44 = 132 for the rows gives 192; the section footer's 22
    // leads to 214, and the table footer's 30 to 244.
    EXPECT_TRUE(cg::rectEqualToRect(table->rectForFooterInSection(0), cg::makeRect(0, 192, 320, 22)));
    EXPECT_TRUE(cg::rectEqualToRect(footer->frame(), cg::makeRect(0, 214, 320, 30)));
    EXPECT_EQ(table->contentSize().height, 244);
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 30}), std::nullopt);  // on the header view
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 61}), (IndexPath{0, 0}));
    // Taken away, the rows move up to the top.
    table->setTableHeaderView(nullptr);
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().origin.y, 0);
    EXPECT_TRUE(cg::rectEqualToRect(footer->frame(), cg::makeRect(0, 154, 320, 30)));
    EXPECT_EQ(table->contentSize().height, 184);
}

TEST_F(TableViewTest, PlainHeadersStayOnTopWhileTheirSectionPasses) {
    struct Headers : ListSource {
        // The source hands out the same view for a section on each request, so the test can
        // inspect it after the table has placed or removed it.
        std::vector<ns::Ref<View>> views{makeView<View>(cg::makeRect(0, 0, 320, 22)),
                                         makeView<View>(cg::makeRect(0, 0, 320, 22))};
        ns::Ref<View> viewForHeaderInSection(TableView&, long s) override { return views[std::size_t(s)]; }
    };
    auto headers = std::make_shared<Headers>();
    // The fixture holds the source by its base type; the local pointer keeps access to the header
    // views.
    source = headers;
    source->rows = numbered(20);
    source->sections = 2;
    table = makeView<TableView>(cg::makeRect(0, 0, 320, 480), TableViewStyle::Plain);
    table->setDataSource(source);
    table->setDelegate(source);
    window->addSubview(table);
    table->reloadData();
    // Each section: a 22-point header and 880 points of rows; the second starts at 902.
    struct Case {
        // At 870 the first header ends at 892, clear of the second at 902, so it sits at the
        // offset. At 890 it would end at 912, so it is pushed up to 902 - 22 = 880. At 1000 its
        // section has passed and the second header is pinned instead.
        double offset;
        double first, second;  // header y; NAN when not shown
    } cases[] = {
        {0, 0, NAN},       {300, 300, NAN}, {870, 870, 902}, {890, 880, 902},  // the second header pushes the first out
        {1000, NAN, 1000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.offset);
        table->setContentOffset({0, c.offset});
        for (int s = 0; s < 2; ++s) {
            const double want = s == 0 ? c.first : c.second;
            auto& v = headers->views[std::size_t(s)];
            // NAN compares unequal even to itself, so the marker for a hidden header has to be
            // tested with isnan.
            EXPECT_EQ(v->superview() == table.get(), !std::isnan(want));
            if (!std::isnan(want)) {
                EXPECT_EQ(v->frame().origin.y, want);
            }
        }
    }
    // The offset is still 1000 and the header is pinned there, but this rectangle reports its
    // resting place in the content.
    EXPECT_TRUE(cg::rectEqualToRect(table->rectForHeaderInSection(1), cg::makeRect(0, 902, 320, 22)));
}

TEST_F(TableViewTest, ScrollToRowPlacesItAsAsked) {
    make(TableViewStyle::Plain, numbered(100));
    struct Case {
        TableViewScrollPosition position;
        long row;
        // Row 50 starts at 2200. Middle puts its centre, 2222, at half the height, giving 1982;
        // Bottom puts its end, 2244, at the lower edge, giving 1764. Row 99 would start at 4356
        // but stops at 3920, and row 0 at the bottom would need -436 and stops at 0.
        double offset;
    } cases[] = {
        {TableViewScrollPosition::Top, 50, 2200},
        {TableViewScrollPosition::Middle, 50, 2200 + 22 - 240},
        {TableViewScrollPosition::Bottom, 50, 2200 + 44 - 480},
        {TableViewScrollPosition::Top, 99, 4400 - 480},  // never past the end
        {TableViewScrollPosition::Bottom, 0, 0},
    };
    for (auto& c : cases) {
        table->scrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.offset) << c.row;
        // Without animation the jump is immediate, and the target row must have its cell before
        // any time passes.
        EXPECT_NE(table->cellForRowAtIndexPath({0, c.row}), nullptr);
    }
}

// A data source at fault, case by case: the table logs, shows what it can, and goes on scrolling.
TEST_F(TableViewTest, AFaultyDataSourceNeitherCrashesNorStopsTheTable) {
    struct NilCells : ListSource {
        ns::Ref<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
            // Odd rows get no cell, so the table has to supply something itself for half of what
            // is in sight.
            return p.row % 2 ? nullptr : ListSource::cellForRowAtIndexPath(t, p);
        }
    };
    struct NegativeCount : ListSource {
        // The count is negative although the list holds 50 names. The table must treat it as an
        // empty section with no content height.
        long numberOfRowsInSection(TableView&, long) override { return -3; }
    };
    struct SameCellTwice : ListSource {
        ns::Ref<TableViewCell> one = TableViewCell::cell(TableViewCellStyle::Default, std::nullopt);
        // One cell cannot stand in two places, so the table must find other cells for the
        // remaining rows.
        ns::Ref<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override { return one; }
    };
    struct Case {
        const char* what;
        std::function<ns::Ref<ListSource>()> make;
        long rows;
        double contentHeight;
    } cases[] = {
        {"nil cells", [] { return std::make_shared<NilCells>(); }, 50, 50 * 44},
        {"negative row count", [] { return std::make_shared<NegativeCount>(); }, 0, 0},
        {"the same cell for every row", [] { return std::make_shared<SameCellTwice>(); }, 50, 50 * 44},
        {"absurd heights",
         [] {
             auto s = std::make_shared<ListSource>();
             // The not-a-number and negative heights fall back to 44, and the huge one is cut to
             // the table's maximum. That makes 49 ordinary rows and one of the greatest height.
             s->height = [](const IndexPath& p) -> std::optional<double> {
                 if (p.row == 1) return NAN;
                 if (p.row == 2) return -20;
                 if (p.row == 3) return 1e300;
                 return std::nullopt;
             };
             return s;
         },
         50, 49 * 44 + TableView::kMaximumRowHeight},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        source = c.make();
        source->rows = numbered(50);
        table = makeView<TableView>(cg::makeRect(0, 0, 320, 480), TableViewStyle::Plain);
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        table->reloadData();
        EXPECT_EQ(table->numberOfRowsInSection(0), c.rows);
        EXPECT_EQ(table->contentSize().height, c.contentHeight);
        SyntheticInput::drag({160, 420}, {160, 60}, 0.3);
        SyntheticInput::advance(4);
        // Every visible row has a cell of its own.
        auto cells = table->visibleCells();
        // Sorting the pointers brings equal ones together, so the search for equal neighbours
        // finds any cell used for two rows.
        std::sort(cells.begin(), cells.end());
        EXPECT_EQ(std::adjacent_find(cells.begin(), cells.end()), cells.end());
        EXPECT_EQ(cells.size(), table->indexPathsForVisibleRows().size());
        // The next case adds its own table at the same place, and the drag must reach that one.
        table->removeFromSuperview();
    }
}

TEST_F(TableViewTest, ARowCountThatChangesMidScrollIsReloaded) {
    make(TableViewStyle::Plain, numbered(200));
    SyntheticInput::drag({160, 420}, {160, 60}, 0.3);
    // A short step leaves the scroll unfinished, so the table still has rows to bring in after the
    // list shrinks.
    SyntheticInput::advance(0.2);
    // The list shrinks under the finger without a reload.
    source->rows.resize(12);
    SyntheticInput::advance(4);
    EXPECT_EQ(table->numberOfRowsInSection(0), 12);
    for (auto& p : table->indexPathsForVisibleRows()) EXPECT_LT(p.row, 12);
    // Twelve rows take 528 points, which leaves 48 to scroll.
    EXPECT_EQ(table->contentOffset().y, 12 * 44 - 480);  // came back inside the shorter list
}

TEST_F(TableViewTest, LoadingMoreFromWillDisplayCellReloadsAfterThePass) {
    make(TableViewStyle::Plain, numbered(20));
    int pages = 1;
    source->onDisplay = [&](TableView& t, const IndexPath& p) {
        // Reacts to the last row alone and stops at the third page, so the list grows from 20 to
        // 40 to 60 and then stays.
        if (p.row != long(source->rows.size()) - 1 || pages == 3) return;
        ++pages;
        auto more = numbered(int(source->rows.size()) + 20);
        source->rows = more;
        // Reloading on the spot would replace the rows the table is still walking through, so the
        // reload has to wait until the pass is over.
        t.reloadData();  // while the table is placing rows
    };
    for (int i = 0; i < 6; ++i) {
        SyntheticInput::drag({160, 420}, {160, 60}, 0.3);
        SyntheticInput::advance(4);
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 60);
    EXPECT_EQ(table->contentSize().height, 60 * 44);
    EXPECT_EQ(cellSubviews(), table->indexPathsForVisibleRows().size());
}

// Labels per style, beside an optional picture and an accessory that narrows the content view.
TEST(TableViewCell, StylesPlaceTheLabelsBesideThePictureAndTheAccessory) {
    // At scale 1 the picture measures 40 points a side, the size the frames below are worked out
    // from.
    graphicsBeginImageContextWithOptions({40, 40}, true, 1);
    auto picture = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    struct Case {
        TableViewCellStyle style;
        bool accessory, image;
    } cases[] = {
        {TableViewCellStyle::Default, false, false},  {TableViewCellStyle::Default, true, true},
        {TableViewCellStyle::Value1, true, false},    {TableViewCellStyle::Value2, false, true},
        {TableViewCellStyle::Subtitle, false, false}, {TableViewCellStyle::Subtitle, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "style " << int(c.style) << " accessory " << c.accessory << " image " << c.image);
        auto cell = TableViewCell::cell(c.style, "row");
        cell->textLabel()->setText("Steel");
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText("Shanghai");
        if (c.image) cell->imageView()->setImage(picture);
        if (c.accessory) cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->detailTextLabel() == nullptr, c.style == TableViewCellStyle::Default);
        // The accessory is 20 wide with a margin of 15 to its right, so the content ends at 285.
        // That is also the accessory's x, and its y is (44 - 20) / 2 = 12.
        const double contentWidth = c.accessory ? 320 - 15 - 20 : 320;
        EXPECT_EQ(cell->contentView()->frame().size.width, contentWidth);
        if (c.accessory) {
            // The standard accessory: a subview of the cell itself at the right edge, centred.
            bool found = false;
            for (auto& v : cell->subviews())
                found = found || cg::rectEqualToRect(v->frame(), cg::makeRect(285, 12, 20, 20));
            EXPECT_TRUE(found);
        }
        // With a picture the text starts at 70, after a margin, the picture and another margin.
        // With an accessory too, the right limit is 270, which leaves a Default label 200 points
        // wide.
        const double x = c.image ? 15 + 40 + 15 : 15, right = contentWidth - 15;
        if (c.image) {
            EXPECT_TRUE(cg::rectEqualToRect(cell->imageView()->frame(), cg::makeRect(15, 2, 40, 40)));
        }
        const cg::Rect text = cell->textLabel()->frame();
        EXPECT_EQ(text.origin.x, x);
        switch (c.style) {
            case TableViewCellStyle::Default:
                EXPECT_TRUE(cg::rectEqualToRect(text, cg::makeRect(x, 0, right - x, 44)));
                break;
            case TableViewCellStyle::Value1: {
                const cg::Rect detail = cell->detailTextLabel()->frame();
                EXPECT_EQ(detail.origin.x + detail.size.width, right);  // on the right, on the same line
                EXPECT_GT(detail.size.width, 0);
                EXPECT_EQ(detail.origin.y, 0);
                // The two labels share a line, so the text must stop at least 8 points before the
                // detail begins.
                EXPECT_LE(text.origin.x + text.size.width, detail.origin.x - 8);
                break;
            }
            case TableViewCellStyle::Value2: {
                const cg::Rect detail = cell->detailTextLabel()->frame();
                EXPECT_EQ(text.size.width, 91);
                // The text column has a fixed width of 91 and a gap of 6. Beside a picture the
                // detail thus starts at 70 + 97 = 167 and takes the rest of the line.
                EXPECT_EQ(detail.origin.x, x + 91 + 6);
                EXPECT_EQ(detail.origin.x + detail.size.width, right);
                break;
            }
            case TableViewCellStyle::Subtitle: {
                // The detail under the text, the pair centred in the row.
                const cg::Rect detail = cell->detailTextLabel()->frame();
                EXPECT_EQ(detail.origin.x, x);
                EXPECT_GT(text.size.height, 0);
                EXPECT_DOUBLE_EQ(detail.origin.y, text.origin.y + text.size.height);
                // The space above the text equals the space below the detail; the tolerance
                // absorbs rounding in the sums.
                EXPECT_NEAR(text.origin.y, 44 - (detail.origin.y + detail.size.height), 1e-9);
                break;
            }
        }
    }
}

// Selected or highlighted: the selected background fills the cell under the content and the labels
// turn to their highlighted colour, unless the cell shows no selection.
TEST(TableViewCell, SelectionShowsTheSelectedBackgroundByStyle) {
    // Returns the view directly before the content view in the subview order, or null when the
    // content view comes first. Null therefore means that no selected background is in place.
    auto behindContent = [](TableViewCell& cell) -> View* {
        auto& subs = cell.subviews();
        for (std::size_t i = 0; i < subs.size(); ++i)
            if (subs[i].get() == cell.contentView()) return i > 0 ? subs[i - 1].get() : nullptr;
        return nullptr;
    };
    // The hairline along the bottom edge goes while a selection fills the row, and only then.
    auto separatorShown = [](TableViewCell& cell) {
        cell.setNeedsLayout();  // a selected row can be laid out again, e.g. when the table turns
        cell.layoutIfNeeded();
        // The hairline is recognised by its height of half a point; if there is no such view, the
        // answer is that none is shown.
        for (auto& v : cell.subviews())
            if (v->frame().size.height == 0.5) return !v->isHidden();
        return false;
    };
    // Deliberately smaller than the cell, so the frame check below proves that the table cell
    // stretches it to its bounds.
    auto custom = makeView<View>(cg::makeRect(0, 0, 10, 10));
    struct Case {
        const char* what;
        TableViewCellSelectionStyle style;
        bool customBackground;
        // The two flags differ for grey, which puts a background in place but leaves the labels in
        // their normal colour.
        bool shows, lit;
    } cases[] = {
        {"blue", TableViewCellSelectionStyle::Blue, false, true, true},
        {"grey keeps the text colour", TableViewCellSelectionStyle::Gray, false, true, false},
        {"none", TableViewCellSelectionStyle::None, false, false, false},
        {"the cell's own selected background", TableViewCellSelectionStyle::Blue, true, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cell = TableViewCell::cell(TableViewCellStyle::Subtitle, "row");
        cell->setSelectionStyle(c.style);
        if (c.customBackground) cell->setSelectedBackgroundView(custom);
        cell->setFrame(cg::makeRect(0, 0, 320, 44));
        cell->setSeparatorColor(Color::colorWithWhite(0.8, 1));
        EXPECT_EQ(behindContent(*cell), nullptr);
        EXPECT_TRUE(separatorShown(*cell));
        // The first pass highlights and the second selects. Each state is undone before the next,
        // so either one has to bring about the whole look by itself.
        for (int how = 0; how < 2; ++how) {
            how == 0 ? cell->setHighlighted(true) : cell->setSelected(true);
            View* shown = behindContent(*cell);
            EXPECT_EQ(shown != nullptr, c.shows);
            if (shown) {
                EXPECT_TRUE(cg::rectEqualToRect(shown->frame(), cell->bounds()));
                if (c.customBackground) {
                    EXPECT_EQ(shown, custom.get());
                }
            }
            EXPECT_EQ(cell->textLabel()->isHighlighted(), c.lit);
            EXPECT_EQ(cell->detailTextLabel()->isHighlighted(), c.lit);
            // Forces a fresh layout while the state is on, so a layout pass must not bring the
            // hairline back over the background.
            EXPECT_EQ(separatorShown(*cell), !c.shows);
            how == 0 ? cell->setHighlighted(false) : cell->setSelected(false);
            // The background must leave the subviews again, not just be hidden, since the lookup
            // ignores visibility.
            EXPECT_EQ(behindContent(*cell), nullptr);
            EXPECT_FALSE(cell->textLabel()->isHighlighted());
            EXPECT_TRUE(separatorShown(*cell));
        }
    }
}

}  // namespace
