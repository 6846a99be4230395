/*
 * Builds two drawer lists on one common base. RowsList makes the table, fills its cells and checks
 * the tapped row, while the subclasses supply colours, frame and reaction through virtual methods.
 * The menu list also configures the drawer when its view loads, and answers a tap by installing a
 * newly built centre screen. The province list only closes the drawer on a tap, and records itself
 * in a weak static once its view has loaded.
 */
#include "screens/menu/MenuStandIns.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/system/Screen.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerBarButtonItem.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace menu {

namespace {

ns::Ref<ui::Color> rgb(int r, int g, int b) { return ui::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1); }

cg::Size screenSize() {
    auto b = ui::Screen::mainScreen()->bounds();
    return {b.size.width, b.size.height};
}

// The drawer's centre: a white screen in a navigation controller, titled after the chosen row, with
// the menu button on its left.
ns::Ref<ui::NavigationController> whiteCentre(const std::string& title) {
    auto screen = ui::makeViewController<ui::ViewController>();
    screen->view()->setBackgroundColor(ui::Color::whiteColor());
    screen->setTitle(title);
    // The screen holds the button through its navigation item, so a strong capture in the button's
    // handler would keep the screen alive in a cycle.
    ns::Weak<ui::ViewController> weak = screen;
    screen->navigationItem()->setLeftBarButtonItem(
        ZMDrawerBarButtonItem::initWithTarget(nullptr, "leftDrawerButtonPress:", [weak](ui::BarButtonItem&) {
            // The drawer is looked up at the press, because the screen is not yet inside one when
            // the button is made. With the screen or the drawer gone, the press does nothing.
            auto s = weak.lock();
            if (ZMDrawerController* drawer = s ? zm_drawerController(*s) : nullptr) drawer->toggleDrawerSide(1, true);
        }));
    auto nav = ui::NavigationController::withRootViewController(screen);
    nav->navigationBar()->setBarTintColor(rgb(40, 96, 160));
    nav->navigationBar()->setTranslucent(false);
    nav->navigationBar()->setBarStyle(ui::BarStyle::Black);
    nav->navigationBar()->setTintColor(ui::Color::whiteColor());
    return nav;
}

// Does not own the picker: once its last owner lets go, shared() returns null.
std::weak_ptr<ChooseProvinceViewController> sharedPicker;

}  // namespace

// Reads the subclass's colour, frame and tableMargin_ once, so a subclass must have its margin set
// before the view loads.
void RowsList::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(backgroundColor());
    auto table = ui::makeView<ui::TableView>(tableFrame());
    table->setAutoresizingMask(ui::ViewAutoresizingFlexibleHeight | tableMargin_);
    table->setBackgroundColor(ui::Color::clearColor());
    table->setRowHeight(40);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto self = std::static_pointer_cast<RowsList>(shared_from_this());
    table->setDataSource(ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
    table->setDelegate(ns::Weak<ui::TableViewDelegate>(std::shared_ptr<ui::TableViewDelegate>(self, this)));
    view()->addSubview(table);
}

ns::Ref<ui::TableViewCell> RowsList::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "row");
    cell->setBackgroundColor(ui::Color::clearColor());
    // at() throws for a row outside the list, so the row count and rows_ must agree.
    cell->textLabel()->setText(rows_.at(std::size_t(p.row)));
    cell->textLabel()->setTextColor(textColor());
    cell->textLabel()->setFont(ui::Font::systemFontOfSize(16));
    return cell;
}

void RowsList::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    table.deselectRowAtIndexPath(p, false);
    // Only rows inside the list reach chose(), which lets subclasses index rows() directly; with
    // six titles that means 0 to 5.
    if (p.row >= 0 && p.row < long(rows_.size())) chose(p.row);
}

// The order matters: the first title names the initial centre, and a tapped row's index picks the
// title of the next one.
ViewChooseListViewController::ViewChooseListViewController()
    : RowsList({"资讯", "供应", "求购", "商家", "消息", "更多"}) {}

void ViewChooseListViewController::viewDidLoad() {
    RowsList::viewDidLoad();
    // Outside a drawer the list still shows, but there is nothing to configure.
    ZMDrawerController* drawer = zm_drawerController(*this);
    if (!drawer) return;
    drawer->setCenterViewController(whiteCentre(rows().front()));
    drawer->setMaximumLeftDrawerWidth(kDrawerWidth);
    drawer->setMaximumRightDrawerWidth(kDrawerWidth);
    drawer->setShowsShadow(true);
    drawer->setCenterHiddenInteractionMode(0);
    ZMBaseDrawerVisualStateManager::sharedManager().setLeftDrawerAnimationType(2);
    ZMBaseDrawerVisualStateManager::sharedManager().setRightDrawerAnimationType(2);
    // The exclusive or flips bit 2 and leaves the others: a mask of 3 becomes 1, and 1 becomes 3.
    // Running it twice would restore the old mask, so it belongs in code that runs once per
    // drawer.
    drawer->setOpenDrawerGestureModeMask(drawer->openDrawerGestureModeMask() ^ 2u);
}

void ViewChooseListViewController::chose(long row) {
    ZMDrawerController* drawer = zm_drawerController(*this);
    if (!drawer) return;
    // Each tap builds a new centre, even for the row already on show, so no state carries over
    // from the previous one.
    drawer->setCenterViewControllerWithCloseAnimation(whiteCentre(rows().at(std::size_t(row))), true);
}

ns::Ref<ui::Color> ViewChooseListViewController::backgroundColor() const { return rgb(38, 44, 52); }
ns::Ref<ui::Color> ViewChooseListViewController::textColor() const { return ui::Color::whiteColor(); }
cg::Rect ViewChooseListViewController::tableFrame() const {
    // Starts 20 down and is 20 shorter than the screen, so it ends at the bottom edge: on a screen
    // 568 high, 20 + 548.
    return cg::makeRect(0, 20, kDrawerWidth, screenSize().height - 20);
}

ChooseProvinceViewController::ChooseProvinceViewController()
    : RowsList({"全国", "北京", "上海", "广东", "浙江", "江苏", "山东", "福建", "四川", "湖北"}) {
    // Set in the constructor because the base reads it when the view loads. The flexible left
    // margin keeps the table at the right edge as the view's width changes.
    tableMargin_ = ui::ViewAutoresizingFlexibleLeftMargin;
}

void ChooseProvinceViewController::viewDidLoad() {
    RowsList::viewDidLoad();
    // Registers after the base has built the table; a picker that loads later replaces this one.
    sharedPicker = std::static_pointer_cast<ChooseProvinceViewController>(shared_from_this());
}

ns::Ref<ChooseProvinceViewController> ChooseProvinceViewController::shared() { return sharedPicker.lock(); }

// The row is ignored: any choice just closes the drawer.
void ChooseProvinceViewController::chose(long) {
    if (ZMDrawerController* drawer = zm_drawerController(*this)) drawer->closeDrawerAnimated(true);
}

ns::Ref<ui::Color> ChooseProvinceViewController::backgroundColor() const { return rgb(236, 240, 244); }
ns::Ref<ui::Color> ChooseProvinceViewController::textColor() const { return rgb(30, 30, 30); }
cg::Rect ChooseProvinceViewController::tableFrame() const {
    auto s = screenSize();
    // Sits against the right edge: on a screen 320 wide it starts at 320 - 130 = 190.
    return cg::makeRect(s.width - ViewChooseListViewController::kDrawerWidth, 20,
                        ViewChooseListViewController::kDrawerWidth, s.height - 20);
}

}  // namespace menu
