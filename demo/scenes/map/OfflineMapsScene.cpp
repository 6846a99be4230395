/*
 * Builds a window that shows an SDK offline map at work: a table of installed cities, a log of
 * delegate messages and three buttons that place, scan and remove. One zero-sized view in the
 * window owns the engine manager, the offline map and the label references, while the delegate,
 * buttons and timer reach it weakly. State flows one way: the offline map is asked for its list,
 * and the labels are rewritten from it after a button, after a message and on a timer. The manager
 * has to run before the map view and the offline map are made.
 */
#include "demo/scenes/map/OfflineMapsScene.h"

#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZOfflineMap.h"
#include "mapsdk/ZAZSearchDelegate.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"

namespace mapscenes {

namespace {

// Cities after the third get no row, though firstCity still searches the whole list.
constexpr size_t kRows = 3;
// Serves both as the cap on the kept messages and as the number of log labels, so the two always
// match.
constexpr size_t kLogLines = 5;

// An unlisted code keeps its number in the text, so 7 reads "状态 7". The tour waits for the text of
// code 4.
std::string statusName(int status) {
    switch (status) {
        case 1:
            return "下载中";
        case 2:
            return "等待";
        case 3:
            return "暂停";
        case 4:
            return "完成";
        default:
            return "状态 " + std::to_string(status);
    }
}

// The raw pair leads each text, so type 6 with state 1 gives "(6, 1) 安装了 1 个城市". The tour script
// waits for some of these strings, so a change of wording has to be made there too.
std::string messageText(int type, int state) {
    const std::string n = std::to_string(state);
    switch (type) {
        case 2:
            return "(2, " + n + ") 正在解压第 " + n + " 个离线包";
        case 3:
            return "(3, " + n + ") " + n + " 个离线包未安装";
        case 4:
            return "(4, 0) 服务器有新版本";
        case 5:
            return state == 0 ? "(5, 0) 扫描完成，离线包全部解压" : "(5, 1) 扫描结束，未全部解压";
        case 6:
            return "(6, " + n + ") 安装了 " + n + " 个城市";
        default:
            return "(" + std::to_string(type) + ", " + n + ")";
    }
}

std::string sizeText(int bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// The scene's engine, offline map and delegate; the window keeps it through the holder view.
class OfflineMapsDemo : public ui::View {
  public:
    // Lets go of the offline map before the manager whose engine it works on, whatever order the
    // members are declared in.
    ~OfflineMapsDemo() override {
        offline = nullptr;
        manager = nullptr;
    }

    // Oldest message on top: a sixth one pushes out the first and the rest move up a line. The
    // table is reread as well, since a message can mean that the list has changed.
    void showMessage(int type, int state) {
        log.push_back(messageText(type, state));
        while (log.size() > kLogLines) log.pop_front();
        // One label a line: a script waits for a message by its text.
        for (size_t i = 0; i < logLines.size(); ++i) logLines[i]->setText(i < log.size() ? log[i] : std::string());
        refresh();
    }

    // Asks the offline map anew on each call and keeps no copy. With no offline map or no list the
    // result is empty, and entries of another type are left out.
    std::vector<ns::Ref<ZAZOLUpdateElement>> elements() {
        std::vector<ns::Ref<ZAZOLUpdateElement>> out;
        if (!offline) return out;
        if (auto all = offline->getAllUpdateInfo())
            for (size_t i = 0; i < all->count(); ++i)
                if (auto e = ns::asRef<ZAZOLUpdateElement>(all->objectAtIndex(i))) out.push_back(e);
        return out;
    }

    // The texts start empty for each row, so a row whose city has gone is blanked. With an empty
    // list the first row carries the placeholder that the tour waits for at its start and after
    // the removal.
    void refresh() {
        auto list = elements();
        for (size_t i = 0; i < rows.size(); ++i) {
            std::string texts[4];
            if (i < list.size()) {
                const auto& e = list[i];
                texts[0] = e->cityName() ? e->cityName()->str() : std::string("?");
                texts[1] = statusName(e->status());
                texts[2] = std::to_string(e->ratio()) + "%";
                texts[3] = sizeText(e->size());
            } else if (i == 0) {
                texts[0] = "没有离线城市";
            }
            // Labels are written when their text differs, as this runs four times a second and
            // mostly finds nothing new.
            for (size_t c = 0; c < 4; ++c)
                if (rows[i][c]->text() != texts[c]) rows[i][c]->setText(texts[c]);
        }
    }

    // The first listed city that `fits`, or 0.
    template <class Fits>
    int firstCity(Fits fits) {
        // 0 stands for "no such city", and callers must test for it before using the result as an
        // ID.
        for (const auto& e : elements())
            if (fits(*e)) return e->cityID();
        return 0;
    }

    // Does nothing until the status line has been made near the end of buildOfflineMaps.
    void say(const std::string& text) {
        if (status) status->setText(text);
    }

    OfflineMapsSceneHooks hooks;
    // Stays null when a manager was already live; that one is used as it is and does not end with
    // the scene.
    ns::Ref<ZAZMapManager> manager;
    ns::Ref<ZAZOfflineMap> offline;
    // Name, status, ratio and size of each listed city.
    std::vector<std::array<ns::Ref<ui::Label>, 4>> rows;
    std::vector<ns::Ref<ui::Label>> logLines;
    ns::Ref<ui::Label> status;
    std::deque<std::string> log;
};

// The offline map retains its delegate: this one reaches the scene without keeping it alive.
class OfflineMessages : public ns::Object, public ZAZOfflineMapDelegate {
  public:
    explicit OfflineMessages(ns::Weak<OfflineMapsDemo> demo) : m_demo(std::move(demo)) {}
    // A message that comes after the scene has gone is dropped.
    void onGetOfflineMapState(int type, int state) override {
        if (auto d = m_demo.lock()) d->showMessage(type, state);
    }

  private:
    ns::Weak<OfflineMapsDemo> m_demo;
};

ns::Ref<ui::Label> addLabel(ui::Window& window, const cg::Rect& frame, double fontSize) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setFont(ui::Font::systemFontOfSize(fontSize));
    label->setTextColor(ui::Color::darkGrayColor());
    window.addSubview(label);
    return label;
}

void buildOfflineMaps(ui::Window& window, const OfflineMapsSceneHooks& hooks) {
    const cg::Rect bounds = window.bounds();
    const double width = bounds.size.width;
    window.setBackgroundColor(ui::Color::whiteColor());
    auto demo = ui::makeView<OfflineMapsDemo>(cg::kRectZero);
    demo->hooks = hooks;
    if (ZAZMapManager::liveCount() == 0) {
        demo->manager = ZAZMapManager::create();
        demo->manager->start("demo-map-key", nullptr);
    }
    // From here the window's reference keeps the scene alive once this function returns and its
    // local one ends.
    window.addSubview(demo);

    // The map view makes the map control, which carries the package task.
    if (auto view = ZAZMapView::create(cg::makeRect(0, 20, width, 140))) {
        window.addSubview(view);
        view->setCenterCoordinate(CoordinateForMapPoint(EnginePointToMapPoint(FirstMerchantMapUnits())));
        view->setZoomLevel(11);
    }
    demo->offline = ZAZOfflineMap::create();
    if (demo->offline) demo->offline->setDelegate(std::make_shared<OfflineMessages>(demo));

    struct Action {
        const char* title;
        std::function<std::string(OfflineMapsDemo&)> run;
    };
    const std::vector<Action> actions = {
        {"放置离线包",
         [](OfflineMapsDemo& d) {
             // The hook's own line goes to the status line unchanged; a scene registered without a
             // hook says that it has no package source.
             return d.hooks.placePackage ? d.hooks.placePackage(ns::documentsDirectory())
                                         : std::string("没有离线包来源");
         }},
        {"扫描",
         [](OfflineMapsDemo& d) {
             // The answer tells whether a scan began. What it found arrives later through the
             // delegate.
             return d.offline && d.offline->scan() ? std::string("开始扫描") : std::string("扫描未开始");
         }},
        {"删除",
         [](OfflineMapsDemo& d) {
             // Takes the first listed city whatever its status. An ID of 0 stops the expression
             // before remove is called.
             int city = d.firstCity([](const ZAZOLUpdateElement&) { return true; });
             return city && d.offline->remove(city) ? "已删除 " + std::to_string(city)
                                                    : std::string("没有可删除的城市");
         }},
    };
    // The 40 is two margins and two gaps of 10. At a width of 320 each button is 93.3 wide and the
    // third ends at 310.
    const double buttonWidth = (width - 40) / 3;
    ns::Weak<OfflineMapsDemo> weak = demo;
    for (size_t i = 0; i < actions.size(); ++i) {
        // The map ends at 160, so the row starts 8 below it. All buttons share this y: a fourth
        // would land on the first.
        double x = 10 + double(i % 3) * (buttonWidth + 10), y = 168;
        auto b = MapSceneButton(actions[i].title, cg::makeRect(x, y, buttonWidth, 32), 12);
        // Copied for the handler to capture, because the actions list ends with this function
        // while the buttons live on.
        auto run = actions[i].run;
        b->addTarget(nullptr, ns::Selector("offlineAction"), ui::ControlEventTouchUpInside,
                     [weak, run](ui::Control&, ui::Event*) {
                         if (auto d = weak.lock()) {
                             // The refresh follows the action at once, so a removed city leaves
                             // the table without waiting for the timer.
                             d->say(run(*d));
                             d->refresh();
                         }
                     });
        window.addSubview(b);
    }
    double y = 168 + 38 + 6;
    auto heading = addLabel(window, cg::makeRect(10, y, width - 20, 18), 12);
    heading->setFont(ui::Font::boldSystemFontOfSize(12));
    heading->setText("离线城市（名称 · 状态 · 进度 · 大小）");
    y += 20;
    // Five edges bound four columns: each label runs from its edge to the next, giving widths of
    // 120, 56, 50 and the rest.
    const double columns[] = {14, 134, 190, 240, width - 10};
    for (size_t i = 0; i < kRows; ++i, y += 20) {
        std::array<ns::Ref<ui::Label>, 4> row;
        for (size_t c = 0; c < 4; ++c)
            row[c] = addLabel(window, cg::makeRect(columns[c], y, columns[c + 1] - columns[c], 20), 12);
        demo->rows.push_back(row);
    }
    // The heading above started at 212 and the three rows at 232, so the log heading comes at 298
    // and its lines start at 318.
    y += 6;
    auto logHeading = addLabel(window, cg::makeRect(10, y, width - 20, 18), 12);
    logHeading->setFont(ui::Font::boldSystemFontOfSize(12));
    logHeading->setText("代理消息");
    y += 20;
    for (size_t i = 0; i < kLogLines; ++i, y += 16)
        demo->logLines.push_back(addLabel(window, cg::makeRect(14, y, width - 24, 16), 11));
    demo->logLines[0]->setText("—");
    demo->status = AddMapSceneStatusLine(window, false);
    demo->say(demo->offline ? "离线地图已就绪" : "离线地图不可用");
    // Fills the table now; the timer's first tick comes a quarter of a second later.
    demo->refresh();
    // Download progress reaches no delegate method: the list is read again while the scene is shown.
    RefreshWhileShown(*demo, 0.25, [weak] {
        // Returning false once the scene is gone makes the timer invalidate itself.
        auto d = weak.lock();
        if (d) d->refresh();
        return d != nullptr;
    });
}

// Installed from a placed package, then removed. The map's tiles are in before anything is placed: once a city is
// installed, its background work keeps the scene from ever going idle, and the shots would race the tiles. The
// offline client sends its two opening requests on its 5 s tick, one a tick, so going idle takes up to two ticks
// after the scene opens: the wait allows twice that. The scan's closing message comes after the city's, so the
// shot waits for it too.
std::string tourScript() {
    // Apart from the placing line, which the hook supplies, the awaited texts are built in the
    // code above and must match it to the letter.
    return "wait-for \"没有离线城市\" 20\nidle 20\n"
           "tap \"放置离线包\"\nwait-for \"已放置 hangzhou.zmap.zip\" 20\n"
           "tap \"扫描\"\nwait-for \"(6, 1) 安装了 1 个城市\" 20\nwait-for \"完成\" 20\n"
           "wait-for \"(5, 0) 扫描完成，离线包全部解压\" 20\n"
           "shot offline-maps-installed\n"
           "tap \"删除\"\nwait-for \"已删除 179\" 20\nwait-for \"没有离线城市\" 20\n"
           "shot offline-maps-removed\n";
}

}  // namespace

// The hooks function is called each time the scene is built, not at registration. An empty one
// gives empty hooks, and the scene still opens.
void registerOfflineMapsScene(std::function<OfflineMapsSceneHooks()> hooks) {
    ui::SceneRegistry::add(
        "offline-maps",
        "the SDK's offline map: the cities on the device with status, progress and size, its "
        "delegate's messages, and the buttons 放置离线包, 扫描, 删除",
        [hooks](ui::Window& window) { buildOfflineMaps(window, hooks ? hooks() : OfflineMapsSceneHooks{}); },
        tourScript());
}

}  // namespace mapscenes
