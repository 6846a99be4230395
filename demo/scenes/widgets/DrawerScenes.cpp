/*
 * Builds two scenes: a working navigation drawer and a still display of its menu button. The
 * drawer's three panes are all RowsViewController tables, told apart by their rows, colours and a
 * few settings made before their views load. A tapped row runs its own action with the controller
 * it sits in, and the action finds the drawer from that controller at that moment. This is needed
 * because the panes are made before the drawer that holds them. The animation types live in a
 * shared manager, which buildDrawer sets at the start and the menu rows change later.
 */
#include "demo/scenes/widgets/DrawerScenes.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerBarButtonItem.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace drawerscenes {

namespace {

// Serves both as the drawers' maximum width and as the width of the tables inside them. The two
// uses must agree, or a table would be cut off or leave a gap in its open drawer.
constexpr double kDrawerWidth = 130;

// Takes channels from 0 to 255. Dividing by 255.0 rather than 255 keeps the fraction: 40 becomes
// about 0.157, where integer division would give 0.
ns::Ref<ui::Color> rgb(int r, int g, int b) { return ui::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1); }

// A table of fixed rows; choosing one runs its action. The left and right drawers and the centre's
// list are all of this kind.
class RowsViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    struct Row {
        std::string title;
        // Receives the controller as an argument instead of capturing it, because the controller
        // owns its rows and a captured strong reference would keep it alive for good. May be empty
        // for a row that does nothing.
        std::function<void(RowsViewController&)> choose;
    };
    // Stores the values and builds nothing yet, which leaves the caller time to change the public
    // settings before the view loads.
    RowsViewController(std::vector<Row> rows, cg::Rect tableFrame, ns::Ref<ui::Color> background,
                       ns::Ref<ui::Color> text)
        : rows_(std::move(rows)), tableFrame_(tableFrame), background_(background), text_(text) {}

    // Reads tableMargin, rowHeight and separators once, here, so changing them after the view has
    // loaded has no effect on the table. fontSize is read again for each cell.
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        view()->setBackgroundColor(background_);
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        table_ = ui::makeView<ui::TableView>(tableFrame_);
        // The height follows the view while the width stays fixed. With a flexible left margin, a
        // table at x 190 in a view 320 wide moves to x 0 when the view narrows to 130, still
        // touching the right edge.
        table_->setAutoresizingMask(ui::ViewAutoresizingFlexibleHeight | tableMargin);
        // The table and its cells are clear so that the background colour of the view behind them
        // shows.
        table_->setBackgroundColor(ui::Color::clearColor());
        table_->setRowHeight(rowHeight);
        table_->setSeparatorStyle(separators ? ui::TableViewCellSeparatorStyle::SingleLine
                                             : ui::TableViewCellSeparatorStyle::None);
        auto self = std::static_pointer_cast<RowsViewController>(shared_from_this());
        // Shares the controller's ownership but points at its data source part, and is held
        // weakly: the controller holds the table in table_, so a strong reference back would be a
        // cycle.
        table_->setDataSource(ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
        table_->setDelegate(ns::Weak<ui::TableViewDelegate>(std::shared_ptr<ui::TableViewDelegate>(self, this)));
        view()->addSubview(table_);
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return long(rows_.size()); }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "row");
        cell->setBackgroundColor(ui::Color::clearColor());
        cell->textLabel()->setText(rows_[p.row].title);
        // Text, colour and font are set on each call, for new and reused cells alike, since a
        // reused cell carries the title of another row.
        cell->textLabel()->setTextColor(text_);
        cell->textLabel()->setFont(ui::Font::systemFontOfSize(fontSize));
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        table.deselectRowAtIndexPath(p, false);
        // The test matters: the centre's rows have no action, and calling an empty std::function
        // throws.
        if (rows_[p.row].choose) rows_[p.row].choose(*this);
    }

    /// The right drawer's view narrows to the drawer's width from its right edge: its table keeps to that edge.
    unsigned tableMargin = ui::ViewAutoresizingNone;
    double rowHeight = 44;
    double fontSize = 17;
    bool separators = true;

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);

  private:
    // Fixed after construction, so the count given to the table stays true for the unchecked
    // indexing by p.row.
    std::vector<Row> rows_;
    cg::Rect tableFrame_;
    ns::Ref<ui::Color> background_, text_;
    ns::Ref<ui::TableView> table_;
};

// Makes the centre pane: 20 news rows without actions, inside a navigation controller whose bar
// carries a button for each drawer.
ns::Ref<ui::NavigationController> centreList(ui::Window& window) {
    std::vector<RowsViewController::Row> rows;
    for (int i = 1; i <= 20; ++i) rows.push_back({"资讯 第 " + std::to_string(i) + " 条", {}});
    auto list = ui::makeViewController<RowsViewController>(rows, window.bounds(), ui::Color::whiteColor(),
                                                           ui::Color::blackColor());
    list->setTitle("资讯");
    auto nav = ui::NavigationController::withRootViewController(list);
    nav->navigationBar()->setBarTintColor(rgb(40, 96, 160));
    nav->navigationBar()->setTranslucent(false);
    nav->navigationBar()->setBarStyle(ui::BarStyle::Black);
    nav->navigationBar()->setTintColor(ui::Color::whiteColor());
    // The list owns its navigation item, which owns the buttons and their handlers. A strong
    // reference in a handler would close that circle and the list would never be freed.
    ns::Weak<ui::ViewController> weakList = list;
    // Looks the drawer up at each tap, because it does not exist yet when this function runs:
    // buildDrawer passes the finished centre to the drawer's initialiser. If the list is gone or
    // has no drawer, the tap does nothing. Side 1 is the left drawer and side 2 the right.
    auto toggle = [weakList](int side) {
        auto l = weakList.lock();
        if (ZMDrawerController* d = l ? zm_drawerController(*l) : nullptr) d->toggleDrawerSide(side, true);
    };
    list->navigationItem()->setLeftBarButtonItem(ZMDrawerBarButtonItem::initWithTarget(
        nullptr, "leftDrawerButtonPress:", [toggle](const ns::Id&) { toggle(1); }));
    auto province =
        ui::BarButtonItem::itemWithTitle("省份", ui::BarButtonItemStyle::Plain, nullptr,
                                         "rightDrawerButtonPress:", [toggle](ui::BarButtonItem&) { toggle(2); });
    list->navigationItem()->setRightBarButtonItem(province);
    return nav;
}

// The centre's list, titled after what a drawer row chose; the drawer closes.
void showInCentre(RowsViewController& from, const std::string& title) {
    // Without a drawer around the row's controller there is no centre to retitle and nothing to
    // close.
    ZMDrawerController* d = zm_drawerController(from);
    if (!d) return;
    // The cast gives null if the centre is some other kind of controller; the title is then left
    // alone but the drawer still closes. Only the title changes, not the centre's rows.
    auto* nav = dynamic_cast<ui::NavigationController*>(d->centerViewController().get());
    if (nav && nav->topViewController()) nav->topViewController()->setTitle(title);
    d->closeDrawerAnimated(true);
}

// Builds 12 rows: six sections that retitle the centre, five looks and the bounce. At 38 points
// each they take 456 points, which fits the 460 left in a window 480 high; the default 44 would
// need 528 and have to scroll.
ns::Ref<RowsViewController> leftMenu(double height) {
    std::vector<RowsViewController::Row> rows;
    // The actions capture the bare pointer, which remains valid after the loop because it points
    // at a string literal.
    for (const char* section : {"资讯", "供应", "求购", "商家", "消息", "更多"})
        rows.push_back({section, [section](RowsViewController& m) { showInCentre(m, section); }});
    struct Look {
        const char* title;
        int type;
    } looks[] = {{"默认", 0}, {"滑动", 1}, {"缩放滑动", 2}, {"旋转门", 3}, {"视差", 4}};
    for (const auto& look : looks) {
        // Copied into a local so that the action captures the number itself; the looks array is
        // gone by the time a row is tapped.
        int type = look.type;
        rows.push_back({look.title, [type](RowsViewController& m) {
                            ZMBaseDrawerVisualStateManager::sharedManager().setLeftDrawerAnimationType(type);
                            ZMBaseDrawerVisualStateManager::sharedManager().setRightDrawerAnimationType(type);
                            if (ZMDrawerController* d = zm_drawerController(m)) d->closeDrawerAnimated(true);
                        }});
    }
    // Closes the drawer first and starts the bounce from the completion, so that the preview
    // begins from a closed drawer. The completion ignores its flag, so the bounce follows whatever
    // value it is given.
    rows.push_back({"弹一下", [](RowsViewController& m) {
                        ZMDrawerController* d = zm_drawerController(m);
                        if (!d) return;
                        // Held weakly across the closing animation: if the scene goes away
                        // meanwhile, the completion finds no drawer and does nothing.
                        ns::Weak<ZMDrawerController> weak = ns::refOf(d);
                        d->closeDrawerAnimated(true, [weak](bool) {
                            if (auto drawer = weak.lock()) drawer->bouncePreviewForDrawerSide(1);
                        });
                    }});
    // Starts 20 points down and is 20 shorter than the window, so its bottom meets the window's:
    // 20 + 460 = 480.
    auto menu = ui::makeViewController<RowsViewController>(rows, cg::makeRect(0, 20, kDrawerWidth, height - 20),
                                                           rgb(38, 44, 52), ui::Color::whiteColor());
    menu->rowHeight = 38;
    menu->separators = false;
    return menu;
}

// Makes the right pane, whose rows retitle the centre just as the menu's sections do. Its table is
// placed against the right edge: in a window 320 wide it starts at 320 - 130 = 190.
ns::Ref<RowsViewController> provinceList(double width, double height) {
    std::vector<RowsViewController::Row> rows;
    for (const char* p : {"全国", "北京", "上海", "广东", "浙江", "江苏", "山东", "福建", "四川", "湖北"})
        rows.push_back({p, [p](RowsViewController& m) { showInCentre(m, p); }});
    auto list = ui::makeViewController<RowsViewController>(
        rows, cg::makeRect(width - kDrawerWidth, 20, kDrawerWidth, height - 20), rgb(236, 240, 244), rgb(30, 30, 30));
    list->fontSize = 16;
    list->tableMargin = ui::ViewAutoresizingFlexibleLeftMargin;
    return list;
}

void buildDrawer(ui::Window& window) {
    cg::Rect b = window.bounds();
    // Sets the starting look, the one the menu lists as "缩放滑动". As the manager is shared, a look
    // chosen in an earlier run of the scene would otherwise carry over.
    ZMBaseDrawerVisualStateManager::sharedManager().setLeftDrawerAnimationType(2);
    ZMBaseDrawerVisualStateManager::sharedManager().setRightDrawerAnimationType(2);
    auto drawer = ZMDrawerController::initWithCenterViewController(centreList(window), leftMenu(b.size.height),
                                                                   provinceList(b.size.width, b.size.height));
    drawer->setMaximumLeftDrawerWidth(kDrawerWidth);
    drawer->setMaximumRightDrawerWidth(kDrawerWidth);
    // Both values are bit masks. 30 sets bits 1 to 4 and 254 sets bits 1 to 7, so each gesture bit
    // enabled for opening is enabled for closing too.
    drawer->setOpenDrawerGestureModeMask(30);
    drawer->setCloseDrawerGestureModeMask(254);
    drawer->setCenterHiddenInteractionMode(0);
    drawer->setShowsShadow(true);
    drawer->setDrawerVisualStateBlock(ZMBaseDrawerVisualStateManager::applicationVisualStateBlock());
    window.setRootViewController(drawer);
}

// Shows the button's looks side by side as still samples; nothing here reacts to a tap.
void buildButtons(ui::Window& window) {
    const double w = window.bounds().size.width;
    window.setBackgroundColor(rgb(40, 96, 160));
    auto title = ui::makeView<ui::Label>(cg::makeRect(0, 30, w, 30));
    title->setText("菜单按钮");
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setTextColor(ui::Color::whiteColor());
    title->setFont(ui::Font::boldSystemFontOfSize(20));
    window.addSubview(title);

    double y = 90;
    // Places a sample with its caption beside it and moves down 80, giving rows at 90, 170, 250
    // and 330. The sample's frame is replaced here, so the position it was created with does not
    // matter. In a window 320 wide the caption runs from 110 to 310.
    auto row = [&](const std::string& text, const ns::Ref<ui::View>& sample) {
        auto label = ui::makeView<ui::Label>(cg::makeRect(110, y, w - 120, 52));
        label->setText(text);
        label->setTextColor(ui::Color::whiteColor());
        label->setFont(ui::Font::systemFontOfSize(17));
        window.addSubview(label);
        sample->setFrame(cg::makeRect(36, y, 52, 52));
        window.addSubview(sample);
        y += 80;
    };
    auto normal = ui::makeView<ZMDrawerMenuButtonView>(cg::makeRect(0, 0, 52, 52));
    row("普通", normal);
    auto pressed = ui::makeView<ZMDrawerMenuButtonView>(cg::makeRect(0, 0, 52, 52));
    // Sets the pressed look by hand, so it shows without a finger on the button.
    pressed->setHighlighted(true);
    row("按下", pressed);
    auto custom = ui::makeView<ZMDrawerMenuButtonView>(cg::makeRect(0, 0, 52, 52));
    custom->setMenuButtonColor(rgb(255, 170, 40), 0);
    custom->setShadowColor(ui::Color::colorWithWhite(0, 0.8), 0);
    row("自定义颜色", custom);
    auto image = ui::makeView<ui::ImageView>(cg::makeRect(0, 0, 52, 52));
    image->setImage(ZMDrawerBarButtonItem::drawerButtonItemImage());
    image->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    row("图片样式", image);
}

}  // namespace

// The "drawer" scene comes with a script that photographs it closed, open on the left and open on
// the right. It finds the right button by its title "省份", so the two must change together. The tap
// at x 250 lands beside the left drawer, which is 130 wide, on the centre pane. The
// "drawer-button" scene has no script.
void registerDrawerScenes() {
    ui::SceneRegistry::add(
        "drawer",
        "the navigation drawer: the menu button opens the left drawer, \"省份\" the right; its rows switch the "
        "looks and run the bounce",
        buildDrawer,
        "idle 10\n"
        "shot drawer-closed\n"
        "tap 20 42\n"
        "idle 10\n"
        "shot drawer-left\n"
        "tap 250 300\n"
        "idle 10\n"
        "tap \"省份\"\n"
        "idle 10\n"
        "shot drawer-right\n");
    ui::SceneRegistry::add("drawer-button", "the drawer's menu button: normal, pressed, own colours, and the image",
                           buildButtons);
}

}  // namespace drawerscenes
