/*
 * Runs three route searches from merchant 1 to merchant 5 and lists the texts they give in a
 * sectioned table. The searches form a chain: each answer is turned into one section and then
 * sends the next request, so the sections come out in the order transit, driving, walking. After
 * the last one the finished sections go to the list controller, which reloads its table and
 * changes its title. The list's view holds the searches object, which points back only weakly.
 */
#include "demo/scenes/map/RouteTextsScene.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZSearch.h"
#include "mapsdk/ZAZSearchDelegate.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace mapscenes {

namespace {

// One table section. The two builders below put a placeholder in when a result gives no text, so a
// section made by them has at least one row.
struct Section {
    std::string title;
    std::vector<std::string> rows;
};

// Demo merchant n (from 1) where the generated map and the relay's searches have it.
ns::Ref<ZAZPlanNode> merchant(int n) {
    auto node = std::make_shared<ZAZPlanNode>();
    // Longitude comes first. For n = 5 this is 120.155 + 0.020 = 120.175 and 30.273 + 0.012 =
    // 30.285.
    node->setPt(DemoCoordinate(DemoMapUnits(120.155 + 0.005 * (n - 1), 30.273 + 0.003 * (n - 1))));
    node->setName(ns::str("m" + std::to_string(n)));
    return node;
}

// Gives null for a null list, an index past the end or an element of another type, so callers can
// chain lookups into a partial result without checking each level.
template <class T>
ns::Ref<T> at(const ZAZList& l, size_t i) {
    return l && l->count() > i ? std::dynamic_pointer_cast<T>(l->objectAtIndex(i)) : nullptr;
}

// Null and empty texts add no row, so a section can have fewer rows than the route has steps.
void addRow(Section& s, const ZAZText& text) {
    if (text && !text->str().empty()) s.rows.push_back(text->str());
}

// The first plan's walks and rides in the order they are taken: walk to the first stop, ride, walk on.
Section transitSection(const ns::Ref<ZAZPlanResult>& r) {
    Section s{"公交 方案一", {}};
    if (auto plan = at<ZAZTransitRoutePlan>(r ? r->plans() : nullptr, 0)) {
        // The walks set the loop's length, and ride i follows walk i. With three walks and two
        // rides the rows are walk 0, ride 0, walk 1, ride 1, walk 2; the lookup of ride 2 gives
        // null and adds nothing.
        const size_t walks = plan->routes() ? plan->routes()->count() : 0;
        for (size_t i = 0; i < walks; ++i) {
            if (auto walk = at<ZAZRoute>(plan->routes(), i)) addRow(s, walk->tip());
            if (auto line = at<ZAZLine>(plan->lines(), i)) addRow(s, line->tip());
        }
    }
    if (s.rows.empty()) s.rows.push_back("（没有可用的方案）");
    return s;
}

// The steps of the plan's road route.
Section roadSection(const std::string& title, const ns::Ref<ZAZPlanResult>& r) {
    Section s{title, {}};
    auto plan = at<ZAZRoutePlan>(r ? r->plans() : nullptr, 0);
    // Only the first route of the first plan is read. A null result, plan or route skips the loop
    // and leaves the placeholder row.
    if (auto road = plan ? at<ZAZRoute>(plan->routes(), 0) : nullptr) {
        const size_t n = road->steps() ? road->steps()->count() : 0;
        for (size_t i = 0; i < n; ++i)
            if (auto step = at<ZAZStep>(road->steps(), i)) addRow(s, step->content());
    }
    if (s.rows.empty()) s.rows.push_back("（没有可用的路线）");
    return s;
}

// The table page, which is also its own data source. It has no sections until show() is called,
// and its title tells the two states apart.
class RouteTextsViewController : public ui::ViewController, public ui::TableViewDataSource {
  public:
    /// Shows the sections and the finished title.
    void show(std::vector<Section> sections) {
        sections_ = std::move(sections);
        // The scene's script waits for this title before its first shot, so it must not be set
        // before the sections are in place.
        setTitle("路线步骤");
        if (auto table = static_cast<ui::TableView*>(view().get())) table->reloadData();
    }
    void loadView() override {
        auto table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
        table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        table->setRowHeight(34);
        setView(table);
    }
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle("查询中");
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        auto self = std::static_pointer_cast<RouteTextsViewController>(shared_from_this());
        // The pointer shares ownership with the controller but points at its data source base. The
        // table gets it as a weak reference, so the controller and its table do not keep each
        // other alive.
        static_cast<ui::TableView*>(view().get())
            ->setDataSource(ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
    }
    long numberOfSectionsInTableView(ui::TableView&) override { return long(sections_.size()); }
    long numberOfRowsInSection(ui::TableView&, long section) override {
        return long(sections_[size_t(section)].rows.size());
    }
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, long section) override {
        return sections_[size_t(section)].title;
    }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("step");
        if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "step");
        // A reused cell still carries the text of its former row, so the text is set on every call
        // and not just for new cells.
        cell->textLabel()->setText(sections_[size_t(p.section)].rows[size_t(p.row)]);
        cell->textLabel()->setFont(ui::Font::systemFontOfSize(13));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);

  private:
    std::vector<Section> sections_;
};

// The search object, its delegate and the list; the searches go one after another (transit, driving,
// walking), each started by the answer of the one before. Kept alive by the list.
class RouteTextsSearches : public ns::Object, public ZAZSearchDelegate {
  public:
    void start(const ns::Ref<RouteTextsViewController>& list) {
        list_ = list;
        // An engine is created only when none is live, and is then held here for as long as the
        // searches object exists.
        if (ZAZMapManager::liveCount() == 0) {
            manager_ = ZAZMapManager::create();
            manager_->start("demo-map-key", nullptr);
        }
        search_ = ZAZSearch::create();
        // Without a search object the page gets its final title and no sections.
        if (!search_) return finish();
        search_->setDelegate(self());
        // A request that is refused brings no answer to wait for, so the handler is called
        // directly with a null result. The chain goes on, and the section shows its placeholder.
        if (!search_->transitSearch(ZAZSearch::Text("杭州"), merchant(1), merchant(5)))
            onGetTransitRouteResult(nullptr, -1);
    }

    void onGetTransitRouteResult(const ns::Ref<ZAZPlanResult>& r, int) override {
        sections_.push_back(transitSection(r));
        if (!search_->drivingSearch({}, merchant(1), {}, merchant(5))) onGetDrivingRouteResult(nullptr, -1);
    }
    void onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& r, int) override {
        sections_.push_back(roadSection("驾车", r));
        if (!search_->walkingSearch({}, merchant(1), {}, merchant(5))) onGetWalkingRouteResult(nullptr, -1);
    }
    void onGetWalkingRouteResult(const ns::Ref<ZAZPlanResult>& r, int) override {
        sections_.push_back(roadSection("步行", r));
        finish();
    }

  private:
    void finish() {
        if (auto list = list_.lock()) list->show(sections_);
    }

    ns::Ref<ZAZMapManager> manager_;
    ns::Ref<ZAZSearch> search_;
    // Weak because the list's view owns this object; a strong reference would form a cycle.
    ns::Weak<RouteTextsViewController> list_;
    std::vector<Section> sections_;
};

}  // namespace

void registerRouteTextsScene() {
    ui::SceneRegistry::add(
        "route-texts",
        "the step texts the SDK's route results give for a transit plan, a driving and a walking route from the "
        "first merchant to the fifth",
        [](ui::Window& window) {
            auto list = ui::makeViewController<RouteTextsViewController>();
            auto searches = std::make_shared<RouteTextsSearches>();
            list->view()->setAssociatedObject("searches", searches);
            window.setRootViewController(ui::NavigationController::withRootViewController(list));
            // Started last: if requests are refused, the whole chain down to show() can run before
            // this call returns.
            searches->start(list);
        },
        "wait-for \"路线步骤\" 30\nshot route-texts-top\ndrag 160 420 160 80 0.5\nwait 1\nshot route-texts-bottom\n");
}

}  // namespace mapscenes
