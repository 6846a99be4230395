// A scroll view of rows in sections, plain or grouped: it asks its data source for the counts,
// heights and cells, places a cell for every visible row after each scroll (telling the delegate
// willDisplayCell just before a row shows), keeps cells that scrolled away for reuse by identifier,
// and handles selection, reloads, inserts and deletes. What the data source answers is checked:
// negative counts, nil cells, heights that are not finite or absurd, and updates that do not add up
// are handled with a log line. A reload asked for while rows are being placed (from willDisplayCell
// or cellForRow) runs once that placing is done. Main thread only.
#pragma once
#include <compare>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

class TableView;

/// A row's place: section and row.
struct IndexPath {
    long section = 0;
    long row = 0;
    static IndexPath indexPathForRow(long row, long section) { return {section, row}; }
    auto operator<=>(const IndexPath&) const = default;
};

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfRowsInSection(TableView&, long section) = 0;
    /// Nil is a fault of the data source: the row shows an empty cell and a log line is written.
    virtual ns::Ref<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& indexPath) = 0;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, long /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, long /*section*/) { return std::nullopt; }
};

/// Optional answers: nullopt (or nil) means "not answered", and the table's own value is used.
class TableViewDelegate : public ScrollViewDelegate {
  public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, long) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, long) { return std::nullopt; }
    virtual ns::Ref<View> viewForHeaderInSection(TableView&, long) { return nullptr; }
    virtual ns::Ref<View> viewForFooterInSection(TableView&, long) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    /// The row to select in place of this one, or nullopt to select none.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& p) { return p; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
  public:
    explicit TableView(TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;
    std::string className() const override { return "UITableView"; }
    void initWithFrame(const cg::Rect& frame) override;

    TableViewStyle style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_.lock().get(); }
    void setDataSource(const ns::Weak<TableViewDataSource>& d);
    TableViewDelegate* delegate() const { return tableDelegate_.lock().get(); }
    /// Also the scroll view's delegate.
    void setDelegate(const ns::Weak<TableViewDelegate>& d);

    static constexpr double kDefaultRowHeight = 44;
    /// Heights above this are taken as a fault and cut to it (with a log line).
    static constexpr double kMaximumRowHeight = 100000;
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h);
    const ns::Ref<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(const ns::Ref<View>& v);
    const ns::Ref<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(const ns::Ref<View>& v);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s);
    const ns::Ref<Color>& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const ns::Ref<Color>& c);
    const ns::Ref<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(const ns::Ref<View>& v);

    /// Asks the data source for everything again and shows it.
    void reloadData();
    long numberOfSections() const { return long(sections_.size()); }
    long numberOfRowsInSection(long section) const;

    // Cells.
    /// Cells kept for reuse per identifier; cells that scroll away beyond them are let go.
    static constexpr std::size_t kMaximumReusableCells = 16;
    /// A cell that scrolled away with this identifier, or nil.
    ns::Ref<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    /// The cell showing the row, or nil when it is not visible.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& p) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(cg::Point p) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;

    // Geometry (content coordinates).
    cg::Rect rectForSection(long section) const;
    cg::Rect rectForHeaderInSection(long section) const;
    cg::Rect rectForFooterInSection(long section) const;
    cg::Rect rectForRowAtIndexPath(const IndexPath& p) const;
    void scrollToRowAtIndexPath(const IndexPath& p, TableViewScrollPosition position, bool animated);

    // Selection.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    /// Selects without telling the delegate, as the platform does for programmatic selection.
    void selectRowAtIndexPath(const std::optional<IndexPath>& p, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& p, bool animated);

    // Updates: the data source must already answer the new counts; when they do not add up, the
    // table logs it and reloads everything. Between beginUpdates and endUpdates changes gather.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);

    void layoutSubviews() override;
    // Selection by touch: the row under the finger highlights and is selected when the finger lifts
    // there; a drag that begins takes the touch and the highlight goes.
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;

  protected:
    void contentOffsetDidChange() override;

  private:
    struct Section {
        double top = 0;  // content y of the header
        double header = 0, footer = 0;
        std::optional<std::string> headerTitle, footerTitle;
        std::vector<double> rowTops;  // content y of each row
        std::vector<double> heights;
        double rowsEnd() const;
    };
    void computeLayout();
    void tile();
    void tileNow();
    double checkedHeight(std::optional<double> h, double fallback, const char* what);
    long checkedCount(long n, const char* what);
    ns::Ref<TableViewCell> makeCell(const IndexPath& p);
    void enqueue(const ns::Ref<TableViewCell>& cell);
    void placeHeadersAndFooters(double top, double bottom);
    ns::Ref<View> headerFooterView(long section, bool header);
    void applyUpdates();
    bool validPath(const IndexPath& p) const;
    void unhighlight();

    TableViewStyle style_;
    ns::Weak<TableViewDataSource> dataSource_;
    ns::Weak<TableViewDelegate> tableDelegate_;
    double rowHeight_ = kDefaultRowHeight;
    double sectionHeaderHeight_, sectionFooterHeight_;
    ns::Ref<View> tableHeaderView_, tableFooterView_, backgroundView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    ns::Ref<Color> separatorColor_;
    std::vector<Section> sections_;
    bool loaded_ = false;
    std::map<IndexPath, ns::Ref<TableViewCell>> visible_;
    std::map<std::string, std::vector<ns::Ref<TableViewCell>>> reuse_;
    std::map<std::pair<long, bool>, ns::Ref<View>> headerViews_;  // (section, is header)
    bool allowsSelection_ = true;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;
    int tiling_ = 0;
    bool reloadPending_ = false;
    int updateDepth_ = 0;
    struct Update {
        enum Kind { Insert, Delete, Reload } kind;
        IndexPath path;
    };
    std::vector<Update> updates_;
};

}  // namespace ui
