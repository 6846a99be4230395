/*
 * Puts small subclasses of the app's base view controller into a navigation controller, so that
 * the inherited bar, search, category and share code runs on fixed sample data. Registration
 * stores closures; the screens themselves are made when a scene is opened. From then on taps drive
 * them: bar buttons reach their screen through weak pointers, and category buttons arrive in
 * selectSortButton. The share scene first copies its keys into the MySingleton instance and then
 * builds its page.
 */
#include "demo/scenes/base/BaseScenes.h"

#include "screens/base/DetailScreenFactory.h"
#include "screens/base/ZMBaseViewController.h"
#include "screens/base/ZMNavigationController.h"
#include "core/MySingleton.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Font.h"
#include "social/wechat/WXApi.h"

namespace {

// Mixes paragraph and inline tags, an entity and a line break, so that flattenHTML has markup to
// turn into plain label text.
constexpr const char* kArticle =
    "<p>福建白茶&nbsp;一级，产地直供。</p>\r\n<p>本周新到<b>白毫银针</b>与<i>白牡丹</i>，欢迎各地客商洽谈。</p>";

// Zero lines means no limit, so the text wraps within the width. The height is only a starting
// value, since callers run sizeToFit once the text is set. On a screen 320 points wide the margins
// are equal: 15 + 290 + 15.
ns::Ref<ui::Label> bodyLabel(double y, double height) {
    auto label = ui::makeView<ui::Label>(cg::makeRect(15, y, 290, height));
    label->setNumberOfLines(0);
    label->setFont(ui::Font::systemFontOfSize(15));
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

// A list screen's top as the tabs build it.
class DemoListScreen : public ZMBaseViewController {
  public:
    void viewDidLoad() override {
        ZMBaseViewController::viewDidLoad();
        initNavigationBar();
        // The bar buttons' closures hold the screen weakly: a strong pointer stored in buttons
        // that the screen itself keeps would form a cycle, and the screen would never be freed.
        std::weak_ptr<DemoListScreen> weak = std::static_pointer_cast<DemoListScreen>(shared_from_this());
        addLeftBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                if (auto s = weak.lock()) s->deliverMessage();
            },
            "NavigationInfomation.png", "NavigationInfomationHighlighted.png", std::nullopt, true);
        addHintNotification(std::nullopt);
        addRightBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                if (auto s = weak.lock()) s->toggleSearch();
            },
            "search_button.png", "search_button_press.png", std::nullopt);
        NaviBarShowLogo();
        initCatalogView();
        const char* names[] = {"全部", "茶叶", "瓷器", "丝绸", "五金", "电子", "服装", "食品"};
        auto categories = ns::MutableArray::array();
        // The bound must match the length of `names`; a ninth category needs both changed. Ids
        // start at 1, so "茶叶" at index 1 gets id 2.
        for (int i = 0; i < 8; ++i) {
            auto record = ns::MutableDictionary::dictionary();
            record->setObject(ns::str(names[i]), "categoryname");
            record->setObject(ns::num(i + 1), "id");
            categories->addObject(record);
        }
        createSortButtons(categories);
        // The search bar slides in over the strip.
        view()->bringSubviewToFront(searchBarImageView.get());
        // Placed 15 points below the strip, whose height is read once its buttons exist. Index 0
        // puts the label behind the strip and the search bar, so the bar covers it when it slides
        // in.
        label_ = bodyLabel(catalogBgView->frame().size.height + 15, 200);
        view()->insertSubviewAtIndex(label_, 0);
        showCategory("全部");
    }
    void selectSortButton(ui::Control& sender) override {
        // Not every subview of the strip need be a button, so others are skipped. Comparing
        // addresses selects the sender and deselects the other buttons in the same pass.
        for (const auto& v : catalogView->subviews())
            if (auto* b = ns::as<ui::Button>(v)) b->setSelected(b == &sender);
        currentSeletedTag = static_cast<int>(sender.tag());
        // The cast relies on the sender being a button, as it is when the strip's buttons call
        // this; a button without a title gives an empty category name.
        showCategory(static_cast<ui::Button&>(sender).titleForState(ui::ControlStateNormal).value_or(""));
    }

  private:
    void showCategory(const std::string& name) {
        // An earlier sizeToFit may have narrowed the frame to a short text, so the full width is
        // restored before each new text is measured. The vertical position stays as viewDidLoad
        // set it.
        label_->setFrame(cg::makeRect(15, label_->frame().origin.y, 290, 0));
        label_->setText("当前分类：" + name + "\n\n" + flattenHTML(kArticle));
        label_->sizeToFit();
    }
    void toggleSearch() {
        // A negative y means that the bar is parked above the view. With a height of 44, a bar at
        // -44 is sent to 0, and the next tap sends it back to -44.
        const double h = searchBarImageView->frame().size.height;
        searchBarMove(searchBarImageView->frame().origin.y < 0 ? 0 : -h);
    }
    void deliverMessage() {
        newsTipImageView->setHidden(false);
        thePushOperation("新消息", "福建白茶到货，点此查看详情", 42);
    }

    ns::Ref<ui::Label> label_;
};

// A detail page with the share button.
class DemoDetailScreen : public ZMBaseViewController {
  public:
    void viewDidLoad() override {
        ZMBaseViewController::viewDidLoad();
        initNavigationBar();
        setTitle("资讯详情");
        std::weak_ptr<DemoDetailScreen> weak = std::static_pointer_cast<DemoDetailScreen>(shared_from_this());
        addRightBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                if (auto s = weak.lock()) s->popUpActionSheet();
            },
            "share.png", "sharehighlighted.png", std::nullopt);
        // The share fields are filled while the view loads, so they are in place before the button
        // can be tapped and popUpActionSheet called.
        shareTitleName = "福建白茶 一级";
        shareContent = ns::str(flattenHTML(kArticle));
        shareContentID = "3";
        shareType = "1";
        auto label = bodyLabel(15, 200);
        label->setText(flattenHTML(kArticle));
        label->sizeToFit();
        view()->addSubview(label);
    }
};

// Stands in for the information detail until the directory screens arrive: shows what it was asked for.
class StandInDetail : public ui::ViewController {
  public:
    // Set both before the view loads: viewDidLoad copies them into the label's text once, and a
    // later change would not show.
    long type = 0, infoid = 0;
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle("资讯详情");
        // Keeps the content from extending under the navigation bar, which would otherwise cover a
        // label that starts at y = 15.
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        view()->setBackgroundColor(ui::Color::whiteColor());
        auto label = bodyLabel(15, 60);
        label->setText("类型 " + std::to_string(type) + "，编号 " + std::to_string(infoid));
        label->sizeToFit();
        view()->addSubview(label);
    }
};

// Each opening gets a navigation controller of its own, with the screen as the bottom of its
// stack, so nothing pushed in an earlier opening remains.
void openIn(ui::Window& window, const ns::Ref<ui::ViewController>& screen) {
    auto navigation = ui::makeViewController<ZMNavigationController>();
    navigation->setViewControllers({screen}, false);
    window.setRootViewController(navigation);
}

}  // namespace

void registerBaseScenes(std::function<BaseSceneApps()> apps) {
    // The maker fills in type and id before it hands the screen over, so they are there when its
    // view loads.
    DetailScreenFactory::registerStandInMaker([](long type, long infoid) {
        auto detail = ui::makeViewController<StandInDetail>();
        detail->type = type;
        detail->infoid = infoid;
        return detail;
    });
    // Search in, a category, then the pushed message's alert and its detail.
    ui::SceneRegistry::add(
        "base-screen", "a list screen's top: logo, bar buttons, the search bar and the category strip",
        [](ui::Window& w) { openIn(w, ui::makeViewController<DemoListScreen>()); },
        "idle 10\ntap \"瓷器\"\nidle 10\nshot base-screen\ntap 300 42\nidle 10\nshot base-screen-search\n"
        "tap 20 42\nidle 10\nshot base-screen-push\ntap \"查看详情\"\nidle 10\nshot base-screen-detail\n"
        // A waiting overlay the detail put up is gone before the next stop, whose taps it would take.
        "wait 3\nidle 10\n");
    // The script takes the page by itself first, then taps the share button at the right end of
    // the bar and takes the sheet.
    ui::SceneRegistry::add(
        "share-sheet", "a detail page's share sheet with every channel the demo tenant has",
        [apps](ui::Window& w) {
            // Calling an empty std::function throws, so without a provider the scene opens with
            // empty keys instead.
            const BaseSceneApps a = apps ? apps() : BaseSceneApps{};
            auto& state = MySingleton::getInstance();
            state.setSinaKeyString(a.sinaKey);
            state.setSinaSecertString(a.sinaSecret);
            state.setTencentKeyString(a.tencentKey);
            state.setTencentSecertString(a.tencentSecret);
            state.setWeChatID(a.weChatID);
            // Registers at most once: an empty id is skipped, and when the scene is opened again
            // the earlier registration stands.
            if (!a.weChatID.empty() && !WXApi::registeredAppID()) WXApi::registerApp(a.weChatID);
            openIn(w, ui::makeViewController<DemoDetailScreen>());
        },
        "idle 10\nshot share-sheet-page\ntap 300 42\nidle 10\nshot share-sheet\n");
}
