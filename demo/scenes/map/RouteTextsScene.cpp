#include "demo/scenes/map/RouteTextsScene.h"

#include <cjson/cJSON.h>

#include <memory>
#include <utility>
#include <vector>

#include "demo/scenes/map/MapScenes.h"
#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/services/CJsonReplyParser.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace mapscenes {

namespace {

using namespace zazengine;

struct Section {
    std::string title;
    std::vector<std::string> rows;
};

/// The engine's code-page tables for the parse: the running engine's when it has started, else a manager
/// of the scene's own, published only while the texts are built.
class CodePages {
  public:
    CodePages() : previous_(VGetGlobalMan()) {
        if (previous_) return;
        static CVMainGlobalMan* own = [] {
            auto* m = new CVMainGlobalMan();
            if (m->Init(nullptr)) m->m_pCMMap->Load();
            return m;
        }();
        VSetGlobalMan(own);
    }
    ~CodePages() {
        if (!previous_) VSetGlobalMan(nullptr);
    }

  private:
    CVGlobalMan* previous_;
};

std::string utf8(const CVString& s) { return EngineTextUtf8(s); }

/// The reply converted to GBK and parsed as the request manager does; null when either step fails.
cJSON* parseReply(const std::string& body) {
    char* gbk = nullptr;
    int n = VUtf8ToGbk(body.data(), int(body.size()), &gbk);
    cJSON* root = n >= 0 && gbk ? cJSON_ParseWithLength(gbk, size_t(n)) : nullptr;
    VFree(gbk);
    return root;
}

void addRow(Section& s, const CVString& text) {
    if (!text.IsEmpty()) s.rows.push_back(utf8(text));
}

Section transitSection(const std::string& body) {
    Section s{"公交 方案一", {}};
    cJSON* root = parseReply(body);
    auto rst = std::make_unique<tag_BusRouteRst>();
    if (root && CJsonReplyParser::ParseTransit(root, rst.get()) && rst->plans.GetSize() > 0 &&
        rst->plans[0].rides.GetSize() > 0 && rst->plans[0].stops.GetSize() > 0) {
        CVArray<tag_BusLine>& rides = rst->plans[0].rides[0];
        CVArray<tag_BusTransStop>& stops = rst->plans[0].stops[0];
        for (int i = 0; i < stops.GetSize(); ++i) {
            addRow(s, stops[i].alightingText);
            if (i > 0) addRow(s, stops[i].walkText);
            addRow(s, stops[i].boardingText);
            if (i < rides.GetSize()) addRow(s, rides[i].text);
        }
    }
    if (s.rows.empty()) s.rows.push_back("（没有可用的方案）");
    cJSON_Delete(root);
    return s;
}

Section carSection(const std::string& title, const std::string& body, int mode) {
    Section s{title, {}};
    cJSON* root = parseReply(body);
    auto rst = std::make_unique<tag_CarRouteRst>();
    if (root && CJsonReplyParser::ParseCarRoute(root, rst.get(), mode)) {
        CVArray<tag_CarRouteKeyPt>& kps = rst->route.keyPoints;
        for (int i = 0; i < kps.GetSize(); ++i) addRow(s, kps[i].instructionWithDistance);
    }
    if (s.rows.empty()) s.rows.push_back("（没有可用的路线）");
    cJSON_Delete(root);
    return s;
}

class RouteTextsViewController : public ui::ViewController, public ui::TableViewDataSource {
  public:
    explicit RouteTextsViewController(std::vector<Section> sections) : sections_(std::move(sections)) {}
    void loadView() override {
        auto table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
        table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        table->setRowHeight(34);
        setView(table);
    }
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle("路线步骤");
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        auto self = std::static_pointer_cast<RouteTextsViewController>(shared_from_this());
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

}  // namespace

void registerRouteTextsScene(std::function<std::string(const std::string& kind)> reply) {
    ui::SceneRegistry::add(
        "route-texts", "the step texts the reply parsers write for a transit plan, a driving and a walking route",
        [reply](ui::Window& window) {
            std::vector<Section> sections;
            {
                CodePages pages;
                sections.push_back(transitSection(reply("transit")));
                sections.push_back(carSection("驾车", reply("driving"), 0));
                sections.push_back(carSection("步行", reply("walking"), 2));
            }
            auto list = ui::makeViewController<RouteTextsViewController>(std::move(sections));
            window.setRootViewController(ui::NavigationController::withRootViewController(list));
        },
        "shot route-texts-top\ndrag 160 420 160 80 0.5\nwait 1\nshot route-texts-bottom\n");
}

}  // namespace mapscenes
