/*
 * Builds the side menu's table and switches the drawer's centre between sections. A tapped row's
 * record yields a type, and that type indexes both the screens and their navigation controllers,
 * which are made on demand and then reused. Whether the section is already the centre decides if
 * its loading call runs, while the refresh call follows in either case. The message marker is not
 * stored in the cells: code changes the view state in the settings and then reloads the table,
 * which draws it afresh.
 */
#include "screens/menu/ViewChooseListViewController.h"

#include "app/base/ZMNavigationController.h"
#include "app/core/MySingleton.h"
#include "app/core/SettingsManager.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/Label.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Device.h"
#include "screens/common/ListPaging.h"
#include "screens/menu/ChooseProvinceViewController.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace {

// A type used as a row index. This holds because viewDidLoad adds the rows in type order, so the
// record with type 4 sits at row 4.
constexpr long kMessageRow = menu::kMessage;

// Half the image's reported size, or zero for a missing image, so callers can lay out without a
// null check: 48 by 40 becomes 24 by 20.
cg::Size halfSize(const ns::Ref<ui::Image>& image) {
    return image ? cg::Size{image->size().width / 2, image->size().height / 2} : cg::Size{0, 0};
}

bool systemSevenOrLater() {
    return ns::doubleValue(std::string_view(ui::Device::currentDevice()->systemVersion())) >= 7.0;
}

// The keys written here are the ones read back later: title and image when a cell is drawn, type
// when a row is chosen, and title again when a section is made.
ns::Ref<ns::Dictionary> row(const char* title, const char* image, int type) {
    auto d = ns::MutableDictionary::dictionary();
    d->setObject(ns::str(title), "title");
    d->setObject(ns::str(image), "image");
    d->setObject(ns::num(type), "type");
    return d;
}

}  // namespace

// The subviews start with empty frames because the icon's size is not known yet;
// cellForRowAtIndexPath sets both frames once it has the image.
void ChooseItemCell::initWithFrame(const cg::Rect& frame) {
    ui::TableViewCell::initWithFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    chooseItemImage = ui::makeView<ui::ImageView>(cg::Rect{});
    chooseItemImage->setBackgroundColor(ui::Color::clearColor());
    contentView()->addSubview(chooseItemImage);
    chooseItemTitle = ui::makeView<ui::Label>(cg::Rect{});
    chooseItemTitle->setBackgroundColor(ui::Color::clearColor());
    chooseItemTitle->setFont(ui::Font::systemFontOfSize(17));
    chooseItemTitle->setTextColor(ui::Color::whiteColor());
    contentView()->addSubview(chooseItemTitle);
}

void ViewChooseListViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    searchBarImageView->setImage(nullptr);
    view()->setBackgroundColor(
        ui::Color::colorWithPatternImage(ui::Image::imageNamed("ViewChooseBackgroundImage.png")));

    // From system version 7 on, a view reaches under the status bar, so the table starts 20 points
    // lower there.
    viewChooseTableView = ui::makeView<ui::TableView>(
        cg::makeRect(0, systemSevenOrLater() ? 20 : 0, kDrawerWidth, view()->bounds().size.height),
        ui::TableViewStyle::Plain);
    // The aliased pointers made from this share the controller's ownership but point at its
    // delegate or data source base. They are handed over as weak references, so the table does not
    // keep its own controller alive.
    auto self = std::static_pointer_cast<ViewChooseListViewController>(shared_from_this());
    viewChooseTableView->setDelegate(
        ns::Weak<ui::TableViewDelegate>(std::shared_ptr<ui::TableViewDelegate>(self, this)));
    viewChooseTableView->setDataSource(
        ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
    viewChooseTableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    viewChooseTableView->setBackgroundColor(ui::Color::clearColor());
    viewChooseTableView->setScrollEnabled(false);
    view()->addSubview(viewChooseTableView);

    // Keep the rows in type order. makeSection uses the type as an index into this array to find
    // the title, and the marker test compares the row index with a type.
    auto rows = ns::MutableArray::array();
    rows->addObject(row("资讯", "ChooseInformation.png", menu::kInformation));
    rows->addObject(row("供应", "ChooseSupply.png", menu::kSupply));
    rows->addObject(row("求购", "ChooseBuying.png", menu::kBuying));
    rows->addObject(row("商家", "ChooseBusiness.png", menu::kBusiness));
    rows->addObject(row("消息", "ChooseMessage.png", menu::kMessage));
    rows->addObject(row("更多", "ChooseMore.png", menu::kMore));
    // Must be set before makeSection below, which reads the section's title from it.
    chooseArray_ = rows;

    // The information list is the first screen the user sees.
    makeSection(menu::kInformation);
    // The drawer can be null, so the calls on it are guarded; the table and the observers are set
    // up regardless.
    ZMDrawerController* drawer = zm_drawerController(*this);
    if (drawer) drawer->setCenterViewControllerWithCloseAnimation(navigations_[menu::kInformation], false);

    ZMBaseDrawerVisualStateManager::sharedManager().setLeftDrawerAnimationType(2);
    ZMBaseDrawerVisualStateManager::sharedManager().setRightDrawerAnimationType(2);
    if (drawer) {
        drawer->setMaximumLeftDrawerWidth(kDrawerWidth);
        drawer->setMaximumRightDrawerWidth(kDrawerWidth);
        drawer->setShowsShadow(true);
        drawer->setCenterHiddenInteractionMode(0);
        // Xor flips the bit of value 2 instead of clearing it: a mask of 7 becomes 5, but 5 would
        // become 7. The result therefore depends on the mask the drawer had before.
        drawer->setOpenDrawerGestureModeMask(drawer->openDrawerGestureModeMask() ^ 2u);
    }

    // Loaded first so that row 0 exists when it is selected. That row matches the information list
    // already placed in the centre.
    viewChooseTableView->reloadData();
    viewChooseTableView->selectRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0), false,
                                              ui::TableViewScrollPosition::None);

    // The notification centre keeps the handlers, so they hold the controller weakly and do
    // nothing once it is gone.
    std::weak_ptr<ViewChooseListViewController> weak = self;
    auto centre = ns::NotificationCenter::defaultCenter();
    centre->addObserver(shared_from_this(), "kMessageNotification", nullptr, [weak](const ns::Ref<ns::Notification>&) {
        if (auto s = weak.lock()) s->realMessage();
    });
    centre->addObserver(shared_from_this(), "kNotificationFrame", nullptr, [weak](const ns::Ref<ns::Notification>&) {
        if (auto s = weak.lock()) s->tableViewReload();
    });
}

// Zero until viewDidLoad has filled the rows.
long ViewChooseListViewController::numberOfRowsInSection(ui::TableView&, long) {
    return chooseArray_ ? long(chooseArray_->count()) : 0;
}

ns::Ref<ui::TableViewCell> ViewChooseListViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    // A new cell is made for each request instead of taking one from the reuse queue. If that
    // changes, the marker added below would pile up on reused cells.
    auto cell = ui::makeView<ChooseItemCell>(cg::makeRect(0, 0, 320, 44), ui::TableViewCellStyle::Default,
                                             std::string("ChooseItemCellIdentifier"));
    auto record = screens::recordAt(chooseArray_, std::size_t(p.row));
    auto image = ui::Image::imageNamed(record->stringForKey("image"));
    const cg::Size icon = halfSize(image);
    cell->chooseItemImage->setImage(image);
    // Centres the icon in the row: one 20 points high gets y = (50 - 20) / 2 = 15.
    cell->chooseItemImage->setFrame(cg::makeRect(22, (kRowHeight - icon.height) / 2, icon.width, icon.height));
    cell->chooseItemTitle->setText(record->stringForKey("title"));
    // The title starts 12 points right of the icon. With an icon 24 wide it runs from 22 + 24 + 12
    // = 58 to 126, just inside the 130-point drawer.
    cell->chooseItemTitle->setFrame(cg::makeRect(22 + icon.width + 12, 0, 68, kRowHeight));
    auto selected = ui::makeView<ui::ImageView>(cg::Rect{});
    selected->setImage(ui::Image::imageNamed("SelectedItemImage.png"));
    cell->setSelectedBackgroundView(selected);
    if (p.row == kMessageRow) {
        auto tipImage = ui::Image::imageNamed("newsTips.png");
        const cg::Size tip = halfSize(tipImage);
        auto tipView = ui::makeView<ui::ImageView>(cg::makeRect(38, 7, tip.width, tip.height));
        tipView->setImage(tipImage);
        // The flag is read when the cell is built, so a change to it shows only after the table
        // reloads.
        tipView->setHidden(!SettingsManager::sharedSettingsManager().viewState());
        cell->addSubview(tipView);
    }
    return cell;
}

void ViewChooseListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    if (!chooseArray_ || p.row < 0 || p.row >= long(chooseArray_->count())) return;
    chooseSection(screens::recordAt(chooseArray_, std::size_t(p.row))->intForKey("type"));
    if (ZMDrawerController* drawer = zm_drawerController(*this)) drawer->toggleDrawerSide(1, true);
}

// Handles a choice in a fixed order: make the section if needed, note whether it is already the
// centre, run the loading step for a newly centred section, then send the refresh. Messages get
// refreshMessage and have their marker cleared; the other types get cilckRefresh.
void ViewChooseListViewController::chooseSection(int type) {
    if (type < 0 || type >= menu::kSectionCount) return;
    makeSection(type);
    // Read before the switch, because makeCentre changes the answer; asked afterwards, it would
    // make the loading calls be skipped.
    const bool centre = isCentre(type);
    // Null when the registered maker returned a controller that is not a section screen. Such a
    // screen is still shown, but it receives no calls.
    menu::SectionScreen* screen = menu::sectionScreenOf(screens_[std::size_t(type)].get());
    // The supply, buying and business tabs share one picker, so its choice goes back to the first
    // row when one of them becomes the centre. Its table may not exist yet, hence the check.
    auto resetPicker = [] {
        auto picker = ChooseProvinceViewController::shareChooseProvinceViewController();
        picker->setSelectedCellRow(0);
        if (picker->provinceTableView()) picker->provinceTableView()->reloadData();
    };
    switch (type) {
        case menu::kInformation:
        case menu::kMessage:
            if (!centre) makeCentre(type, true);
            break;
        case menu::kSupply:
            if (!centre) {
                // The centre is set before the request here, the reverse of the purchase requests
                // below.
                makeCentre(type, true);
                if (screen) screen->requestPageData();
                resetPicker();
            }
            break;
        case menu::kBuying:
            // The page is asked for before the screen shows: on a first choice its view has not loaded.
            if (!centre) {
                if (screen) screen->requestPageData();
                makeCentre(type, true);
                resetPicker();
            }
            break;
        case menu::kBusiness:
            if (!centre) {
                makeCentre(type, true);
                if (screen) screen->getBussinessSortList();
                resetPicker();
            }
            break;
        case menu::kMore:
            if (!centre) {
                makeCentre(type, true);
                if (screen) screen->initData();
            }
            break;
    }
    if (type == menu::kMessage) {
        if (screen) screen->refreshMessage();
        // Cleared before the reload below, because the cells read this flag while they are being
        // built.
        SettingsManager::sharedSettingsManager().setViewState(false);
        newsTipImageView->setHidden(true);
        viewChooseTableView->reloadData();
        MySingleton::getInstance().pushTypeView = 104;
    } else if (screen) {
        screen->cilckRefresh();
    }
}

// Needs a type in range and the rows in place. Screen and navigation controller are stored
// together, so testing the latter is enough to know that both exist. The type doubles as the row
// index for the title: type 2 reads the third row.
void ViewChooseListViewController::makeSection(int type) {
    const auto i = std::size_t(type);
    if (navigations_[i]) return;
    screens_[i] = menu::SectionScreens::make(type, screens::recordAt(chooseArray_, i)->stringForKey("title"));
    auto navigation = ui::makeViewController<ZMNavigationController>();
    navigation->setViewControllers({screens_[i]}, false);
    navigations_[i] = navigation;
}

// A section not made yet gives false, so a drawer with an empty centre is not mistaken for showing
// it.
bool ViewChooseListViewController::isCentre(int type) const {
    ZMDrawerController* drawer = zm_drawerController(*this);
    const auto& nav = navigations_[std::size_t(type)];
    return drawer && nav && drawer->centerViewController() == nav;
}

// Does nothing without a drawer. isCentre then stays false too, so the loading calls run again at
// the next choice of the same row.
void ViewChooseListViewController::makeCentre(int type, bool animated) {
    if (ZMDrawerController* drawer = zm_drawerController(*this))
        drawer->setCenterViewControllerWithCloseAnimation(navigations_[std::size_t(type)], animated);
}

// The flag is set before the reload, so that the rebuilt message cell shows its marker.
void ViewChooseListViewController::realMessage() {
    SettingsManager::sharedSettingsManager().setViewState(true);
    viewChooseTableView->reloadData();
}

// Needs the table to exist; viewDidLoad registers the observer that calls this after making it.
void ViewChooseListViewController::tableViewReload() { viewChooseTableView->reloadData(); }

// Returns a reference, so an out-of-range type needs an object that outlives the call; the static
// null serves for that. For a valid type the reference is to the slot itself and shows the screen
// once it is made.
const ns::Ref<ui::ViewController>& ViewChooseListViewController::sectionViewController(int type) const {
    static const ns::Ref<ui::ViewController> none;
    return type >= 0 && type < menu::kSectionCount ? screens_[std::size_t(type)] : none;
}

const ns::Ref<ui::NavigationController>& ViewChooseListViewController::sectionNavigationController(int type) const {
    static const ns::Ref<ui::NavigationController> none;
    return type >= 0 && type < menu::kSectionCount ? navigations_[std::size_t(type)] : none;
}
