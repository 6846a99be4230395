/*
 * Lays out rows, headers and footers from the answers of the data source and delegate, and keeps
 * cells just for the rows in sight. reloadData() runs computeLayout(), which fills sections_ with
 * positions and sets the content size; tile() then matches visible_ to the current bounds, asking
 * for new cells and returning old ones to the reuse pools. Scrolling calls tile() alone, against
 * the stored positions. While rows are being placed tiling_ is set, and a reload asked for then
 * waits in reloadPending_. applyUpdates() renumbers the visible cells and the selection before
 * laying out again, or falls back to a full reload.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/cg/Log.h"
#include "platform/ui/Touch.h"
#include "platform/ui/graphics/Font.h"

namespace ui {

namespace {

constexpr long kMostRows = 1000000;  // per section; more is taken as a fault
constexpr long kMostSections = 100000;
constexpr double kGroupedTitleHeight = 35;

std::string pathText(const IndexPath& p) { return std::to_string(p.section) + "." + std::to_string(p.row); }

}  // namespace

// For a section without rows this is where the header ends, so the footer follows it directly: top
// 100 and header 22 give 122.
double TableView::Section::rowsEnd() const { return rowTops.empty() ? top + header : rowTops.back() + heights.back(); }

TableView::TableView(TableViewStyle style)
    : style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Plain ? 22 : 10),
      sectionFooterHeight_(style == TableViewStyle::Plain ? 22 : 10) {}

TableView::~TableView() = default;

void TableView::initWithFrame(const cg::Rect& frame) {
    ScrollView::initWithFrame(frame);
    setAlwaysBounceVertical(true);
    separatorColor_ = Color::colorWithRed(0.78, 0.78, 0.8, 1);
    setBackgroundColor(style_ == TableViewStyle::Plain ? Color::whiteColor()
                                                       : Color::colorWithRed(0.94, 0.94, 0.96, 1));
}

void TableView::setDataSource(const ns::Weak<TableViewDataSource>& d) {
    dataSource_ = d;
    if (loaded_) reloadData();
}

void TableView::setDelegate(const ns::Weak<TableViewDelegate>& d) {
    tableDelegate_ = d;
    // The scroll view keeps its own reference to the same object, so that scroll callbacks and
    // table callbacks reach one delegate.
    ScrollView::setDelegate(ns::Weak<ScrollViewDelegate>(d.lock()));
    if (loaded_) reloadData();
}

// Used from the next computeLayout() on; setting it moves no rows by itself. A value that is not a
// height gives the default row height, while the two setters below keep what they had.
void TableView::setRowHeight(double h) { rowHeight_ = checkedHeight(h, kDefaultRowHeight, "row height"); }
void TableView::setSectionHeaderHeight(double h) {
    sectionHeaderHeight_ = checkedHeight(h, sectionHeaderHeight_, "section header height");
}
void TableView::setSectionFooterHeight(double h) {
    sectionFooterHeight_ = checkedHeight(h, sectionFooterHeight_, "section footer height");
}

void TableView::setTableHeaderView(const ns::Ref<View>& v) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = v;
    if (v) addSubview(v);
    if (loaded_) reloadData();
}

void TableView::setTableFooterView(const ns::Ref<View>& v) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = v;
    if (v) addSubview(v);
    if (loaded_) reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle st) {
    separatorStyle_ = st;
    for (auto& [p, cell] : visible_)
        cell->setSeparatorColor(st == TableViewCellSeparatorStyle::None ? nullptr : separatorColor_);
}

void TableView::setSeparatorColor(const ns::Ref<Color>& c) {
    separatorColor_ = c ? c : Color::colorWithRed(0.78, 0.78, 0.8, 1);
    setSeparatorStyle(separatorStyle_);
}

void TableView::setBackgroundView(const ns::Ref<View>& v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    if (v) {
        insertSubviewAtIndex(v, 0);
        // Bounds move with the scroll offset, so layoutSubviews() sets this frame again to keep
        // the view still behind the rows.
        v->setFrame(bounds());
    }
}

void TableView::setAllowsSelection(bool a) {
    allowsSelection_ = a;
    // A touch already down must not select when it lifts, and touchesEnded() acts only on a
    // highlighted row. An existing selection stays.
    if (!a) unhighlight();
}

// What the data source and delegate answer, checked.

double TableView::checkedHeight(std::optional<double> h, double fallback, const char* what) {
    if (!h) return fallback;
    // Infinity and NaN go to the fallback here, not to the maximum below; one such height would
    // spoil the position of each row after it.
    if (!std::isfinite(*h) || *h < 0) {
        cg::logLine(std::string("table view: ") + what + " " + std::to_string(*h) + " is not a height; using " +
                    std::to_string(fallback));
        return fallback;
    }
    if (*h > kMaximumRowHeight) {
        cg::logLine(std::string("table view: ") + what + " " + std::to_string(*h) + " cut to " +
                    std::to_string(kMaximumRowHeight));
        return kMaximumRowHeight;
    }
    return *h;
}

long TableView::checkedCount(long n, const char* what) {
    // The wording passed in also picks the limit: exactly "sections" gets the smaller one, other
    // text the row limit.
    const long most = std::string(what) == "sections" ? kMostSections : kMostRows;
    if (n < 0) {
        cg::logLine(std::string("table view: the data source answered ") + std::to_string(n) + " " + what +
                    "; showing none");
        return 0;
    }
    if (n > most) {
        cg::logLine(std::string("table view: the data source answered ") + std::to_string(n) + " " + what +
                    "; showing " + std::to_string(most));
        return most;
    }
    return n;
}

// Walks down the table once with `y` as the running position. With a table header 50 tall, a
// titled plain section header of 22 and two rows of 44, top is 50, the rows start at 72 and 116,
// rowsEnd() is 160, and a footer with no title, view or height of its own adds nothing. Positions
// are absolute, so lookups need no summing, but one changed height shifts everything after it and
// calls for a new layout.
void TableView::computeLayout() {
    auto ds = dataSource_.lock();
    auto del = tableDelegate_.lock();
    const long n = ds ? checkedCount(ds->numberOfSectionsInTableView(*this), "sections") : 0;
    sections_.assign(std::size_t(n), Section{});
    double y = tableHeaderView_ ? tableHeaderView_->frame().size.height : 0;
    const bool grouped = style_ == TableViewStyle::Grouped;
    for (long s = 0; s < n; ++s) {
        Section& sec = sections_[std::size_t(s)];
        sec.top = y;
        sec.headerTitle = ds->titleForHeaderInSection(*this, s);
        sec.footerTitle = ds->titleForFooterInSection(*this, s);
        // Plain headers and footers show only with a title or a view; grouped sections always keep
        // their spacing, taller with a title.
        auto band = [&](bool header) {
            std::optional<double> asked =
                del ? (header ? del->heightForHeaderInSection(*this, s) : del->heightForFooterInSection(*this, s))
                    : std::nullopt;
            // An answer from the delegate wins over title and style, zero included, which hides
            // the band. An unusable answer becomes zero as well.
            if (asked) return checkedHeight(asked, 0, header ? "header height" : "footer height");
            const bool titled = header ? sec.headerTitle.has_value() : sec.footerTitle.has_value();
            const double base = header ? sectionHeaderHeight_ : sectionFooterHeight_;
            if (grouped) return titled ? std::max(base, kGroupedTitleHeight) : base;
            // Asked here just to learn whether there is a view; headerFooterView() asks again when
            // the band comes into sight.
            const bool hasView =
                del && (header ? del->viewForHeaderInSection(*this, s) : del->viewForFooterInSection(*this, s));
            return titled || hasView ? base : 0.0;
        };
        sec.header = band(true);
        y += sec.header;
        const long rows = checkedCount(ds->numberOfRowsInSection(*this, s), "rows");
        sec.rowTops.resize(std::size_t(rows));
        sec.heights.resize(std::size_t(rows));
        for (long r = 0; r < rows; ++r) {
            const double h =
                del ? checkedHeight(del->heightForRowAtIndexPath(*this, {s, r}), rowHeight_, "row height") : rowHeight_;
            sec.rowTops[std::size_t(r)] = y;
            sec.heights[std::size_t(r)] = h;
            y += h;
        }
        sec.footer = band(false);
        y += sec.footer;
    }
    if (tableHeaderView_) {
        cg::Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame(cg::makeRect(0, 0, bounds().size.width, f.size.height));
    }
    if (tableFooterView_) {
        cg::Rect f = tableFooterView_->frame();
        tableFooterView_->setFrame(cg::makeRect(0, y, bounds().size.width, f.size.height));
        y += f.size.height;
    }
    // Comes last: should the scroll view move its offset here, contentOffsetDidChange() may tile,
    // and that needs complete sections_.
    setContentSize({bounds().size.width, y});
}

// Answers from the last layout, not from the data source, so it agrees with the stored positions
// until the next reload or update.
long TableView::numberOfRowsInSection(long section) const {
    if (section < 0 || section >= long(sections_.size())) return 0;
    return long(sections_[std::size_t(section)].heights.size());
}

bool TableView::validPath(const IndexPath& p) const {
    return p.section >= 0 && p.section < long(sections_.size()) && p.row >= 0 &&
           p.row < long(sections_[std::size_t(p.section)].heights.size());
}

// Loading and placing rows.

void TableView::reloadData() {
    if (tiling_) {
        reloadPending_ = true;  // runs when the rows being placed are in
        return;
    }
    // The layout below reads data that already contains these changes, so applying them later
    // would count them twice. An open beginUpdates() block then ends with nothing left from before
    // the reload.
    updates_.clear();
    for (auto& [p, cell] : visible_) enqueue(cell);
    visible_.clear();
    for (auto& [key, v] : headerViews_) v->removeFromSuperview();
    headerViews_.clear();
    unhighlight();
    // The selected row stays selected when the new data still has it: a list that reloads to show a
    // changed mark keeps showing which row was chosen.
    const std::optional<IndexPath> kept = selected_;
    selected_.reset();
    computeLayout();
    // Kept by position, not by content: if a row was added above, the selection now names a
    // different row. The delegate is not told.
    if (kept && validPath(*kept)) selected_ = kept;
    // Set only after the first layout, so that offset changes during it place no rows.
    loaded_ = true;
    tile();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (!loaded_) return reloadData();
    tile();
}

void TableView::contentOffsetDidChange() {
    if (loaded_) tile();
}

void TableView::tile() {
    if (tiling_) {
        return;  // the running pass places rows for the newest offset when it loops
    }
    // Rows that the data source now counts differently, without a reload, are a fault of its own:
    // show what it answers now rather than ask it for rows it no longer has.
    if (auto ds = dataSource_.lock()) {
        const cg::Rect b = bounds();
        for (long s = 0; s < long(sections_.size()); ++s) {
            const Section& sec = sections_[std::size_t(s)];
            // Sections out of sight are not recounted, as this runs on each scroll step.
            if (sec.rowsEnd() + sec.footer < b.origin.y || sec.top > b.origin.y + b.size.height) continue;
            // Clamped as checkedCount() does, since sections_ holds the clamped number. An answer
            // of -1 was stored as 0; comparing the raw -1 would reload, meet it again here and go
            // on without end.
            const long now = std::clamp(ds->numberOfRowsInSection(*this, s), 0L, kMostRows);
            if (now != long(sec.heights.size())) {
                cg::logLine("table view: section " + std::to_string(s) + " now has " + std::to_string(now) +
                            " rows instead of " + std::to_string(sec.heights.size()) + " without a reload; reloading");
                return reloadData();
            }
        }
    }
    // Callbacks may scroll or reload; place rows again until nothing moves.
    for (int pass = 0; pass < 8; ++pass) {
        // A callback that scrolls gets another pass at the new offset, and the limit of eight
        // stops one that scrolls each time. A waiting reload replaces the remaining passes;
        // tiling_ is back at zero by then, so it runs at once and tiles again itself.
        const cg::Point before = contentOffset();
        tileNow();
        if (reloadPending_) {
            reloadPending_ = false;
            updates_.clear();
            return reloadData();
        }
        if (cg::pointEqualToPoint(before, contentOffset())) return;
    }
}

ns::Ref<TableViewCell> TableView::makeCell(const IndexPath& p) {
    auto ds = dataSource_.lock();
    ns::Ref<TableViewCell> cell = ds ? ds->cellForRowAtIndexPath(*this, p) : nullptr;
    if (!cell) {
        cg::logLine("table view: the data source gave no cell for row " + pathText(p) + "; showing an empty one");
        return TableViewCell::cell(TableViewCellStyle::Default, std::nullopt);
    }
    // visible_ must not hold one cell under two paths: it has just one frame, and when one of the
    // rows left, the other would lose its cell.
    if (cell->superview() == this && indexPathForCell(cell.get())) {
        cg::logLine("table view: the data source gave the cell of another visible row for row " + pathText(p) +
                    "; showing an empty one");
        return TableViewCell::cell(TableViewCellStyle::Default, std::nullopt);
    }
    return cell;
}

void TableView::enqueue(const ns::Ref<TableViewCell>& cell) {
    cell->removeFromSuperview();
    // A cell without an identifier cannot be asked for again, so it is let go once removed.
    if (!cell->reuseIdentifier()) return;
    // A table whose owner never dequeues (a new cell for every row) would otherwise keep every cell it
    // ever showed; a screenful or two is all that reuse can ask for.
    auto& pool = reuse_[*cell->reuseIdentifier()];
    if (pool.size() < kMaximumReusableCells) pool.push_back(cell);
}

ns::Ref<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    // Taken out of the pool so that a second request cannot return the same cell. The nil above
    // tells the caller to make a new one.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::tileNow() {
    // Callbacks below may drop the last outside reference to the table.
    auto keep = shared_from_this();
    // From here to the decrement reloads wait, so sections_ cannot be replaced while references
    // into it are held.
    ++tiling_;
    const cg::Rect b = bounds();
    const double top = b.origin.y, bottom = b.origin.y + b.size.height;
    std::vector<IndexPath> needed;
    for (long s = 0; s < long(sections_.size()); ++s) {
        const Section& sec = sections_[std::size_t(s)];
        if (sec.rowTops.empty() || sec.rowsEnd() <= top || sec.rowTops.front() >= bottom) continue;
        // The first row whose end is below the top edge.
        auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), top);
        // With tops 0, 44 and 88 and the view's top at 50, upper_bound finds index 2, and one back
        // is row 1, which spans 44 to 88. When the section's rows start below the top edge it
        // finds index 0, and max keeps r from becoming -1.
        long r = std::max(0L, long(first - sec.rowTops.begin()) - 1);
        for (; r < long(sec.rowTops.size()) && sec.rowTops[std::size_t(r)] < bottom; ++r)
            if (sec.rowTops[std::size_t(r)] + sec.heights[std::size_t(r)] > top) needed.push_back({s, r});
    }
    // Rows that left go to the reuse queue first, so that the new rows can have their cells.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (std::binary_search(needed.begin(), needed.end(), it->first)) {
            ++it;
            continue;
        }
        if (highlighted_ == it->first) highlighted_.reset();
        auto cell = it->second;
        it = visible_.erase(it);
        enqueue(cell);
    }
    const double width = b.size.width;
    for (const IndexPath& p : needed) {
        if (reloadPending_) break;
        const Section& sec = sections_[std::size_t(p.section)];
        const cg::Rect frame = cg::makeRect(0, sec.rowTops[std::size_t(p.row)], width, sec.heights[std::size_t(p.row)]);
        if (auto it = visible_.find(p); it != visible_.end()) {
            if (!cg::rectEqualToRect(it->second->frame(), frame)) it->second->setFrame(frame);
            continue;
        }
        auto cell = makeCell(p);
        if (reloadPending_) break;
        cell->setFrame(frame);
        cell->setSelected(selected_ == p);
        cell->setSeparatorColor(separatorStyle_ == TableViewCellSeparatorStyle::None ? nullptr : separatorColor_);
        // Recorded before willDisplayCell so that lookups from that callback find the cell. If a
        // reload is asked for there and the loop breaks, that reload finds the cell in visible_
        // and returns it to the pool.
        visible_[p] = cell;
        if (auto del = tableDelegate_.lock()) del->willDisplayCell(*this, *cell, p);
        if (reloadPending_ || visible_.find(p) == visible_.end()) break;
        // Below headers, footers and the scroll indicators; above the background.
        insertSubviewAtIndex(cell, backgroundView_ && backgroundView_->superview() == this ? 1 : 0);
    }
    placeHeadersAndFooters(top, bottom);
    --tiling_;
}

// The delegate's view comes first, then a label made from the title. Nil leaves the band as empty
// space, as in a grouped section with neither.
ns::Ref<View> TableView::headerFooterView(long section, bool header) {
    auto del = tableDelegate_.lock();
    ns::Ref<View> v =
        del ? (header ? del->viewForHeaderInSection(*this, section) : del->viewForFooterInSection(*this, section))
            : nullptr;
    if (v) return v;
    const Section& sec = sections_[std::size_t(section)];
    const auto& title = header ? sec.headerTitle : sec.footerTitle;
    if (!title) return nullptr;
    const bool grouped = style_ == TableViewStyle::Grouped;
    auto box = makeView<View>(cg::makeRect(0, 0, bounds().size.width, header ? sec.header : sec.footer));
    box->setBackgroundColor(grouped ? Color::clearColor() : Color::colorWithWhite(0.97, 1));
    auto label =
        makeView<Label>(cg::makeRect(15, 0, std::max(0.0, bounds().size.width - 30), box->bounds().size.height));
    // placeHeadersAndFooters() sets the box's frame again later, and the mask lets the label
    // follow it.
    label->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    label->setText(*title);
    label->setBackgroundColor(Color::clearColor());
    label->setFont(grouped ? Font::systemFontOfSize(13) : Font::boldSystemFontOfSize(14));
    label->setTextColor(grouped ? Color::colorWithWhite(0.43, 1) : Color::blackColor());
    box->addSubview(label);
    return box;
}

// Plain headers stay at the top of the view while their section passes under it.
void TableView::placeHeadersAndFooters(double top, double bottom) {
    std::set<std::pair<long, bool>> shown;
    const bool floating = style_ == TableViewStyle::Plain;
    // Floating headers stop below the top inset, not at the edge of the bounds.
    const double visibleTop = top + contentInset().top;
    for (long s = 0; s < long(sections_.size()); ++s) {
        const cg::Rect section = rectForSection(s);
        for (bool header : {true, false}) {
            cg::Rect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
            // The header follows the visible top until the end of its section pushes it out. For a
            // section from 0 to 154 with a header of 22: at visible top 100 it sits at 100; at 140
            // the limit 154 - 22 = 132 holds, so it slides away as the next section comes up from
            // 154.
            if (floating && header && r.size.height > 0)
                r.origin.y =
                    std::max(r.origin.y, std::min(visibleTop, section.origin.y + section.size.height - r.size.height));
            if (r.size.height <= 0 || r.origin.y >= bottom || r.origin.y + r.size.height <= top) continue;
            const auto key = std::make_pair(s, header);
            auto it = headerViews_.find(key);
            if (it == headerViews_.end()) {
                auto v = headerFooterView(s, header);
                if (!v) continue;
                it = headerViews_.emplace(key, v).first;
            }
            if (it->second->superview() != this) addSubview(it->second);
            it->second->setFrame(r);
            shown.insert(key);
        }
    }
    for (auto it = headerViews_.begin(); it != headerViews_.end();) {
        if (shown.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        // Forgotten, not pooled: when the band comes into sight again the delegate is asked once
        // more or a new label is built.
        it = headerViews_.erase(it);
    }
}

// Lookups.

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& p) const {
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [p, c] : visible_)
        if (c.get() == cell) return p;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(cg::Point pt) const {
    for (long s = 0; s < long(sections_.size()); ++s) {
        const Section& sec = sections_[std::size_t(s)];
        // A point on a footer, or on a header in its resting place, lies outside this range and
        // gives no row.
        if (sec.rowTops.empty() || pt.y < sec.rowTops.front() || pt.y >= sec.rowsEnd()) continue;
        auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), pt.y);
        const long r = long(it - sec.rowTops.begin()) - 1;
        if (r >= 0 && pt.y < sec.rowTops[std::size_t(r)] + sec.heights[std::size_t(r)]) return IndexPath{s, r};
    }
    return std::nullopt;
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    // visible_ is ordered by path, so this list and the one below run from top to bottom.
    std::vector<TableViewCell*> out;
    for (auto& [p, c] : visible_) out.push_back(c.get());
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_) out.push_back(p);
    return out;
}

cg::Rect TableView::rectForSection(long section) const {
    if (section < 0 || section >= long(sections_.size())) return cg::makeRect(0, 0, 0, 0);
    const Section& sec = sections_[std::size_t(section)];
    return cg::makeRect(0, sec.top, bounds().size.width, sec.rowsEnd() + sec.footer - sec.top);
}

cg::Rect TableView::rectForHeaderInSection(long section) const {
    if (section < 0 || section >= long(sections_.size())) return cg::makeRect(0, 0, 0, 0);
    const Section& sec = sections_[std::size_t(section)];
    return cg::makeRect(0, sec.top, bounds().size.width, sec.header);
}

cg::Rect TableView::rectForFooterInSection(long section) const {
    if (section < 0 || section >= long(sections_.size())) return cg::makeRect(0, 0, 0, 0);
    const Section& sec = sections_[std::size_t(section)];
    return cg::makeRect(0, sec.rowsEnd(), bounds().size.width, sec.footer);
}

cg::Rect TableView::rectForRowAtIndexPath(const IndexPath& p) const {
    if (!validPath(p)) return cg::makeRect(0, 0, 0, 0);
    const Section& sec = sections_[std::size_t(p.section)];
    return cg::makeRect(0, sec.rowTops[std::size_t(p.row)], bounds().size.width, sec.heights[std::size_t(p.row)]);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& p, TableViewScrollPosition position, bool animated) {
    if (!validPath(p)) {
        cg::logLine("table view: no row " + pathText(p) + " to scroll to");
        return;
    }
    const cg::Rect r = rectForRowAtIndexPath(p);
    if (position == TableViewScrollPosition::None) return scrollRectToVisible(r, animated);
    const double h = bounds().size.height;
    // For a row at 440, 44 tall, in a view 400 high, the plain case scrolls to 440, Middle to 440
    // + 22 - 200 = 262 and Bottom to 484 - 400 = 84. The clamp then keeps rows near either end
    // from scrolling past the limits.
    double y = r.origin.y;
    if (position == TableViewScrollPosition::Middle) y = r.origin.y + r.size.height / 2 - h / 2;
    if (position == TableViewScrollPosition::Bottom) y = r.origin.y + r.size.height - h;
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// Selection.

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& p, bool animated,
                                     TableViewScrollPosition position) {
    // Selecting from code tells the delegate nothing; touchesEnded() does that for touches. The
    // old row is cleared before the new path is checked, so nil or a path with no row leaves
    // nothing selected.
    if (selected_ && selected_ != p) {
        if (auto* c = cellForRowAtIndexPath(*selected_)) c->setSelected(false, animated);
        selected_.reset();
    }
    if (!p) return;
    if (!validPath(*p)) {
        cg::logLine("table view: no row " + pathText(*p) + " to select");
        return;
    }
    selected_ = p;
    // A row out of sight has no cell yet; tileNow() marks it from selected_ when it comes in.
    if (auto* c = cellForRowAtIndexPath(*p)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*p, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& p, bool animated) {
    if (selected_ != p) return;
    selected_.reset();
    if (auto* c = cellForRowAtIndexPath(p)) c->setSelected(false, animated);
}

void TableView::unhighlight() {
    if (!highlighted_) return;
    if (auto* c = cellForRowAtIndexPath(*highlighted_)) c->setHighlighted(false);
    highlighted_.reset();
}

void TableView::touchesBegan(const TouchSet& touches, Event*) {
    unhighlight();
    // A touch that lands while the table is still gliding picks no row.
    if (!allowsSelection_ || isDecelerating() || touches.empty()) return;
    auto p = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (!p) return;
    highlighted_ = p;
    if (auto* c = cellForRowAtIndexPath(*p)) c->setHighlighted(true);
}

void TableView::touchesEnded(const TouchSet& touches, Event*) {
    if (!highlighted_ || touches.empty()) return;
    const IndexPath touched = *highlighted_;
    unhighlight();
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) != touched) return;
    // The delegate may close the screen from these callbacks, so the table and the delegate are
    // held until the method ends.
    auto keep = shared_from_this();
    auto del = tableDelegate_.lock();
    std::optional<IndexPath> p = del ? del->willSelectRowAtIndexPath(*this, touched) : touched;
    // Checked again, as the delegate may refuse with nullopt, name another row, or reload to fewer
    // rows before answering.
    if (!p || !validPath(*p)) return;
    if (selected_ && selected_ != p) {
        const IndexPath old = *selected_;
        deselectRowAtIndexPath(old, false);
        if (del) del->didDeselectRowAtIndexPath(*this, old);
    }
    // Set before didSelectRowAtIndexPath, so that a delegate which deselects the row right there
    // finds it selected. Touching the selected row again reports it again, with no deselect first.
    selected_ = p;
    if (auto* c = cellForRowAtIndexPath(*p)) c->setSelected(true);
    if (del) del->didSelectRowAtIndexPath(*this, *p);
}

void TableView::touchesCancelled(const TouchSet&, Event*) { unhighlight(); }

// Updates.

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    if (updateDepth_ == 0) {
        cg::logLine("table view: endUpdates without beginUpdates");
        return;
    }
    // Nested pairs act as one; only the outermost end applies the queue.
    if (--updateDepth_ == 0) applyUpdates();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    // Outside a begin/end pair this takes effect at once, so the data source must already answer
    // with the new rows when it is called. The same holds for deletes and reloads.
    for (auto& p : paths) updates_.push_back({Update::Insert, p});
    if (!updateDepth_) applyUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    for (auto& p : paths) updates_.push_back({Update::Delete, p});
    if (!updateDepth_) applyUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    for (auto& p : paths) updates_.push_back({Update::Reload, p});
    if (!updateDepth_) applyUpdates();
}

// Deletes and reloads name rows as they were, inserts name rows as they become. The data source's
// new counts must equal the old ones less the deletes plus the inserts.
void TableView::applyUpdates() {
    auto updates = std::move(updates_);
    updates_.clear();
    if (updates.empty()) return;
    if (!loaded_ || tiling_) return reloadData();
    auto ds = dataSource_.lock();
    const long sections = long(sections_.size());
    auto mismatch = [&](const std::string& why) {
        cg::logLine("table view: invalid update (" + why + "); reloading everything");
        reloadData();
    };
    if (!ds || ds->numberOfSectionsInTableView(*this) != sections) return mismatch("the number of sections changed");
    const auto n = static_cast<std::size_t>(sections);
    // Sets drop duplicates, so a row named twice counts once, and their order serves lower_bound
    // below.
    std::vector<std::set<long>> dels(n), ins(n), reloads(n);
    for (auto& u : updates) {
        if (u.path.section < 0 || u.path.section >= sections) return mismatch("no section " + pathText(u.path));
        const std::size_t s = std::size_t(u.path.section);
        (u.kind == Update::Insert ? ins : u.kind == Update::Delete ? dels : reloads)[s].insert(u.path.row);
    }
    std::vector<long> counts(n);
    for (long s = 0; s < sections; ++s) {
        const std::size_t i = std::size_t(s);
        const long old = long(sections_[i].heights.size());
        counts[i] = ds->numberOfRowsInSection(*this, s);
        const long expected = old - long(dels[i].size()) + long(ins[i].size());
        if (counts[i] != expected)
            return mismatch("section " + std::to_string(s) + " has " + std::to_string(counts[i]) + " rows, expected " +
                            std::to_string(expected));
        for (long r : dels[i])
            if (r < 0 || r >= old)
                return mismatch("no row " + std::to_string(r) + " to delete in section " + std::to_string(s));
        for (long r : reloads[i])
            if (r < 0 || r >= old)
                return mismatch("no row " + std::to_string(r) + " to reload in section " + std::to_string(s));
        for (long r : ins[i])
            if (r < 0 || r >= counts[i])
                return mismatch("no place " + std::to_string(r) + " to insert in section " + std::to_string(s));
    }
    // Where each surviving row goes.
    auto moved = [&](const IndexPath& p) -> std::optional<IndexPath> {
        const std::size_t i = std::size_t(p.section);
        if (dels[i].count(p.row)) return std::nullopt;
        // Counts the survivors ahead of this row, then walks the new rows, stepping over inserted
        // ones, until that many have passed. Take five rows with row 1 deleted and inserts at 0
        // and 3: old row 3 has survivors 0 and 2 ahead, so survivor is 2. New row 0 is skipped,
        // rows 1 and 2 use up the two, row 3 is skipped, and the answer is 4. The count check
        // above makes sure such a place exists.
        long survivor = p.row - long(std::distance(dels[i].begin(), dels[i].lower_bound(p.row)));
        long row = 0;
        for (;; ++row) {
            if (ins[i].count(row)) continue;
            if (survivor-- == 0) break;
        }
        return IndexPath{p.section, row};
    };
    std::map<IndexPath, ns::Ref<TableViewCell>> kept;
    for (auto& [p, cell] : visible_) {
        // The cell of a reloaded row goes to the pool, so tile() finds its new place empty and
        // asks for a cell again.
        auto to = reloads[std::size_t(p.section)].count(p.row) ? std::nullopt : moved(p);
        if (to)
            kept[*to] = cell;
        else
            enqueue(cell);
    }
    visible_ = std::move(kept);
    // The selection follows its row, through a reload of that row too, and is lost if the row was
    // deleted.
    if (selected_) selected_ = moved(*selected_);
    unhighlight();
    computeLayout();
    tile();
}

}  // namespace ui
