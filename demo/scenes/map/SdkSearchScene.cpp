/*
 * Builds a page with a button and a result line for each search call. Pressing a button makes its
 * row the current one, sends the request and runs the main run loop until a delegate callback has
 * answered. Each callback formats its result as one line of text and ends in the same finishing
 * step, which fills the current row and announces it in the status line. The scene's script waits
 * for that announcement before it taps the next button, so answers and rows stay matched.
 */
#include "demo/scenes/map/SdkSearchScene.h"

#include <functional>
#include <string>
#include <vector>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZSearch.h"
#include "mapsdk/ZAZSearchDelegate.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"

namespace mapscenes {

namespace {

using Text = ZAZSearch::Text;

// Demo merchant i (from 1) where the generated map and the relay's searches have it: 0.005 degrees east and
// 0.003 north of the one before, in the SDK's coordinates.
ZAZCoordinate merchant(int i) {
    // For i = 3 the input is 120.155 + 0.010 = 120.165 and 30.273 + 0.006 = 30.279. It passes
    // through engine units and map points before it becomes a coordinate.
    return CoordinateForMapPoint(
        EnginePointToMapPoint(DemoMapUnits(120.155 + 0.005 * (i - 1), 30.273 + 0.003 * (i - 1))));
}

// The name is set only when one is given; most rows identify their ends by coordinate alone.
ns::Ref<ZAZPlanNode> node(ZAZCoordinate c, const Text& name = std::nullopt) {
    auto n = std::make_shared<ZAZPlanNode>();
    n->setPt(c);
    if (name) n->setName(ns::str(*name));
    return n;
}

// A null text shows as "nil", which keeps it apart from an empty one in the result line.
std::string str(const ZAZText& t) { return t ? t->str() : "nil"; }
std::string count(const ZAZList& l) { return std::to_string(l ? l->count() : 0); }

// Null for a null or empty list and for a first element of another type, so the formatters below
// can simply leave out the parts they do not find.
template <class T>
ns::Ref<T> first(const ZAZList& l) {
    return l && l->count() ? std::dynamic_pointer_cast<T>(l->firstObject()) : nullptr;
}

// One search. The title serves as button caption, row heading and the start of the status text, so
// a change to it must also be made in the tour script.
struct Row {
    const char* title;
    // Returns whether the request was sent; the answer itself arrives through the delegate.
    std::function<bool(ZAZSearch&)> start;
    // Null in the table of searches and filled in when the labels are laid out, which has to
    // happen before the row's button can be pressed.
    ns::Ref<ui::Label> value;
};

// The scene's engine, search object and delegate; kept alive by the buttons that use it.
class SdkSearchDemo : public ns::Object, public ZAZSearchDelegate {
  public:
    void start(ui::Window& window) {
        manager = ZAZMapManager::create();
        manager->start("demo-map-key", nullptr);
        search = ZAZSearch::create();
        search->setDelegate(self());
        status = AddMapSceneStatusLine(window, false);
        status->setText("点按一项开始搜索");
    }

    void run(size_t row) {
        // The callbacks do not say which row they belong to, so the row is recorded before the
        // request goes out. The flag is cleared first as well: an answer that came during the call
        // would otherwise be wiped out, and the wait would miss it.
        current = row;
        answered = false;
        rows[row].value->setText("…");
        // An unsent request is finished at once, so the row shows this and the status line still
        // changes.
        if (!search || !rows[row].start(*search)) return finish(std::string("未发出"));
        // The answer comes over loopback within milliseconds of real time; waiting for it here lets scripted
        // runs, whose clock is the app's own, see it.
        ns::RunLoop::main()->runUntil([this] { return answered; }, 5);
    }

    // With error 0, type 5 and one page holding 10 of 42 places, the text is "错误码 0 · 类型 5 · 1 组 ·
    // 10/42 条 · " and the first place's name. Without a page it stops after the group count.
    void onGetPoiResult(const ZAZList& list, int type, int error) override {
        std::string text = code(error) + " · 类型 " + std::to_string(type) + " · " + count(list) + " 组";
        if (auto page = first<ZAZPoiResult>(list)) {
            text += " · " + std::to_string(page->currPoiNum()) + "/" + std::to_string(page->totalPoiNum()) + " 条";
            if (auto poi = first<ZAZPoiInfo>(page->poiInfoList())) text += " · " + str(poi->name());
        }
        finish(text);
    }
    void onGetTransitRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override {
        std::string text = code(error);
        if (r && r->plans()) {
            text += " · " + count(r->plans()) + " 方案";
            if (auto plan = first<ZAZTransitRoutePlan>(r->plans())) {
                text += " · " + count(plan->lines()) + " 程 " + count(plan->routes()) + " 段步行";
                if (auto line = first<ZAZLine>(plan->lines())) text += " · " + str(line->title());
            }
        }
        // Candidates are added whether or not there were plans, since they are a separate part of
        // the result.
        finish(text + candidates(r));
    }
    void onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override { route(r, error); }
    void onGetWalkingRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override { route(r, error); }
    void onGetAddrResult(const ns::Ref<ZAZAddrInfo>& r, int error) override {
        std::string text = code(error);
        if (r) {
            text += " · " + str(r->strAddr());
            if (r->poiList()) text += " · 周边 " + count(r->poiList());
            char pt[48];
            // Latitude first. The longest normal pair, such as -90.0000 and -180.0000, needs 23
            // bytes with the separators in UTF-8, which fits the buffer; anything longer would be
            // cut off by snprintf.
            std::snprintf(pt, sizeof pt, " · %.4f, %.4f", r->geoPt().latitude, r->geoPt().longitude);
            text += pt;
        }
        finish(text);
    }
    void onGetSuggestionResult(const ns::Ref<ZAZSuggestionResult>& r, int error) override {
        std::string text = code(error);
        if (r) {
            text += " · " + count(r->keyList()) + " 条";
            if (r->keyList() && r->keyList()->count()) text += " · " + *ns::asString(r->keyList()->firstObject());
        }
        finish(text);
    }
    void onGetBusDetailResult(const ns::Ref<ZAZBusLineResult>& r, int error) override {
        std::string text = code(error);
        if (r) {
            text += " · " + str(r->mBusName()) + " · " + str(r->mStartTime()) + "-" + str(r->mEndTime());
            // The stop count is the number of steps in the line's route, and is left out when
            // there is no route.
            if (auto route = r->mBusRoute()) text += " · " + count(route->steps()) + " 站";
        }
        finish(text);
    }

    // Buttons refer to rows by index, so the order must stay as it is once they are built.
    std::vector<Row> rows;
    ns::Ref<ZAZMapManager> manager;
    ns::Ref<ZAZSearch> search;
    ns::Ref<ui::Label> status;
    size_t current = 0;
    // Cleared by run() and set by finish(); it is the condition that the run loop wait tests.
    bool answered = false;

  private:
    static std::string code(int error) { return "错误码 " + std::to_string(error); }
    static std::string candidates(const ns::Ref<ZAZPlanResult>& r) {
        auto a = r ? r->routeAddrResult() : nullptr;
        if (!a) return {};
        std::string text = " · 起点候选 " + count(a->startPoiList()) + " · 终点候选 " + count(a->endPoiList()) +
                           " · 终点城市 " + count(a->endCityList());
        auto poi = first<ZAZPoiInfo>(a->startPoiList());
        // The name shown is the first start candidate, or the first end candidate when there is
        // none for the start.
        if (!poi) poi = first<ZAZPoiInfo>(a->endPoiList());
        if (poi) text += " · " + str(poi->name());
        return text;
    }
    // Shared by driving and walking. The distance comes from the plan, while the point count, step
    // count and first text come from the plan's first route.
    void route(const ns::Ref<ZAZPlanResult>& r, int error) {
        std::string text = code(error);
        if (r && r->plans()) {
            text += " · " + count(r->plans()) + " 方案";
            if (auto plan = first<ZAZRoutePlan>(r->plans())) {
                text += " · " + std::to_string(plan->distance()) + " 米";
                if (auto road = first<ZAZRoute>(plan->routes())) {
                    text += " · " + std::to_string(road->pointsCount()) + " 段 " + count(road->steps()) + " 步";
                    if (auto step = first<ZAZStep>(road->steps())) text += " · " + str(step->content());
                }
            }
        }
        finish(text + candidates(r));
    }
    void finish(const std::string& text) {
        // Set before the range check, so that the wait in run() ends even when there is no row to
        // write to.
        answered = true;
        if (current >= rows.size()) return;
        rows[current].value->setText(text);
        // Written after the row's text: a script that waits for, say, "驾车已应答" finds the result
        // already on screen.
        status->setText(std::string(rows[current].title) + "已应答");
    }
};

void buildSdkSearch(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    window.setBackgroundColor(ui::Color::whiteColor());
    auto demo = std::make_shared<SdkSearchDemo>();
    demo->start(window);
    // The searches below capture these by value, because they run long after this function has
    // returned.
    const ZAZCoordinate from = merchant(1), to = merchant(5);
    demo->rows = {
        {"地点", [](ZAZSearch& s) { return s.poiSearchInCity(Text("杭州"), Text("丝绸"), 0); }, nullptr},
        {"周边", [from](ZAZSearch& s) { return s.poiSearchNearBy(Text("竹制品"), from, 1000, 0); }, nullptr},
        {"多关键词",
         [from](ZAZSearch& s) {
             return s.poiMultiSearchNearBy(ns::Array::withObjects({ns::str("丝绸"), ns::str("竹制品")}), from, 1000, 0);
         },
         nullptr},
        {"公交", [=](ZAZSearch& s) { return s.transitSearch(Text("杭州"), node(from), node(to)); }, nullptr},
        {"驾车", [=](ZAZSearch& s) { return s.drivingSearch({}, node(from), {}, node(to)); }, nullptr},
        {"步行", [=](ZAZSearch& s) { return s.walkingSearch({}, node(from), {}, node(to)); }, nullptr},
        {"模糊终点",
         [=](ZAZSearch& s) {
             // The end has a name and a city but only 0, 0 as its point, unlike the other route
             // rows, whose ends have points and no names.
             return s.drivingSearch({}, node(from), Text("杭州"), node({0, 0}, Text("无名之地")));
         },
         nullptr},
        {"地理编码", [](ZAZSearch& s) { return s.geocode(Text("杭州市西湖区文三路3号"), Text("杭州")); }, nullptr},
        {"逆地理编码", [](ZAZSearch& s) { return s.reverseGeocode(merchant(2)); }, nullptr},
        {"联想", [](ZAZSearch& s) { return s.suggestionSearch(Text("文三")); }, nullptr},
        {"公交线路", [](ZAZSearch& s) { return s.busLineSearch(Text("杭州"), Text("bl15")); }, nullptr},
    };
    const double width = bounds.size.width;
    // Three columns with four gaps of 10. At a width of 320 each button is 280 / 3, about 93.3
    // wide.
    const double buttonWidth = (width - 40) / 3;
    for (size_t i = 0; i < demo->rows.size(); ++i) {
        // Fills row by row: i = 4 is column 1 of row 1, so y is 26 + 38 = 64.
        double x = 10 + double(i % 3) * (buttonWidth + 10), y = 26 + double(i / 3) * 38;
        auto b = MapSceneButton(demo->rows[i].title, cg::makeRect(x, y, buttonWidth, 32), 13);
        b->addTarget(nullptr, ns::Selector("search"), ui::ControlEventTouchUpInside,
                     [demo, i](ui::Control&, ui::Event*) { demo->run(i); });
        window.addSubview(b);
    }
    // Eleven buttons in threes take four rows of 38, so the result list starts at 26 + 152 + 4 =
    // 182. A thirteenth button would need a fifth row, and the 4 here would have to follow.
    double y = 26 + 4 * 38 + 4;
    // The rows share what is left above the bottom 40; at a height of 480 that is 258 / 11, about
    // 23.5 each.
    const double rowHeight = (bounds.size.height - 40 - y) / double(demo->rows.size());
    for (Row& row : demo->rows) {
        auto title = ui::makeView<ui::Label>(cg::makeRect(8, y, 66, rowHeight));
        title->setFont(ui::Font::boldSystemFontOfSize(11));
        title->setText(std::string(row.title) + "：");
        window.addSubview(title);
        row.value = ui::makeView<ui::Label>(cg::makeRect(74, y, width - 80, rowHeight));
        row.value->setFont(ui::Font::systemFontOfSize(10));
        row.value->setNumberOfLines(2);
        row.value->setTextColor(ui::Color::darkGrayColor());
        row.value->setText("—");
        window.addSubview(row.value);
        y += rowHeight;
    }
}

std::string tourScript() {
    std::string script;
    // These must match the row titles above exactly, because each one both finds the button and
    // forms the awaited text: "地点" gives a tap on "地点" and a wait for "地点已应答".
    for (const char* title :
         {"地点", "周边", "多关键词", "公交", "驾车", "步行", "模糊终点", "地理编码", "逆地理编码", "联想", "公交线路"})
        script += std::string("tap \"") + title + "\"\nwait-for \"" + title + "已应答\" 30\n";
    return script + "shot sdk-search\n";
}

}  // namespace

void registerSdkSearchScene() {
    ui::SceneRegistry::add("sdk-search",
                           "the SDK's search object through the relay, from merchant 1 to merchant 5: every search "
                           "method with its delegate's error code, counts and first texts",
                           buildSdkSearch, tourScript());
}

}  // namespace mapscenes
