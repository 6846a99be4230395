/*
 * Shows the provinces in the drawer's right side and passes the chosen one's code to a list
 * screen. Two static references decide which picker is the shared one: a weak one to the picker
 * whose view loaded last, and a strong one to a picker made on request before that. A tap moves
 * the mark, toggles the drawer, and then works through a chain of checks that ends in one reload
 * call on the tab that opened the picker. Rows and taps both fetch the province list afresh from
 * the settings, so a row number has meaning only against the current list.
 */
#include "screens/menu/ChooseProvinceViewController.h"

#include "app/core/MySingleton.h"
#include "app/core/SettingsManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "screens/common/ListPaging.h"
#include "screens/menu/SectionScreen.h"
#include "screens/menu/ViewChooseListViewController.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace {

// Images are laid out at half their reported size, so 40 by 30 takes 20 by 15. A missing image
// gives a zero size, which leaves an empty view instead of a null access.
cg::Size halfSize(const ns::Ref<ui::Image>& image) {
    return image ? cg::Size{image->size().width / 2, image->size().height / 2} : cg::Size{0, 0};
}

// The picker whose view loaded (the drawer's), held by the drawer; one made here when asked before.
std::weak_ptr<ChooseProvinceViewController>& loaded() {
    // Weak, so this reference does not keep the picker alive after its owner lets it go; lock()
    // then fails and the shared accessor falls back to made().
    static std::weak_ptr<ChooseProvinceViewController> picker;
    return picker;
}
ns::Ref<ChooseProvinceViewController>& made() {
    // Strong, because a picker made on request may have no other owner yet.
    static ns::Ref<ChooseProvinceViewController> picker;
    return picker;
}

// The province list; anything but an array of records reads as no provinces.
ns::Ref<ns::Array> provinces() { return SettingsManager::sharedSettingsManager().provinceArray(); }

}  // namespace

// The subviews are sized from the controller's kWidth and kRowHeight, not from the frame passed
// in, so the 320 by 44 frame used when a cell is made does not affect their layout. Changing
// either constant moves them all.
void ChooseProvinceCell::initWithFrame(const cg::Rect& frame) {
    ui::TableViewCell::initWithFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    const double h = ChooseProvinceViewController::kRowHeight;
    provinceNameLabel = ui::makeView<ui::Label>(cg::makeRect(0, 0, ChooseProvinceViewController::kWidth, h));
    provinceNameLabel->setTextColor(ui::Color::whiteColor());
    provinceNameLabel->setFont(ui::Font::systemFontOfSize(15));
    provinceNameLabel->setTextAlignment(ui::TextAlignment::Center);
    provinceNameLabel->setBackgroundColor(ui::Color::clearColor());
    contentView()->addSubview(provinceNameLabel);

    auto mark = ui::Image::imageNamed("SelectedProvince.png");
    const cg::Size m = halfSize(mark);
    // The mark's right edge sits at x = 120, ten short of the 130 width, and it is centred in
    // height: a mark 15 high starts at (41 - 15) / 2 = 13.
    selectedProvinceImageView =
        ui::makeView<ui::ImageView>(cg::makeRect(120 - m.width, (h - m.height) / 2, m.width, m.height));
    selectedProvinceImageView->setImage(mark);
    selectedProvinceImageView->setHidden(true);
    selectedProvinceImageView->setBackgroundColor(ui::Color::clearColor());
    contentView()->addSubview(selectedProvinceImageView);

    auto line = ui::Image::imageNamed("ProvinceCellSeparatorImage.png");
    const cg::Size l = halfSize(line);
    // Placed by its own height so that it ends exactly at the row's bottom edge.
    auto separator = ui::makeView<ui::ImageView>(cg::makeRect(0, h - l.height, l.width, l.height));
    separator->setImage(line);
    contentView()->addSubview(separator);
}

// A loaded picker wins over one made here. The made one is kept, so repeated calls before any view
// loads return the same object.
ns::Ref<ChooseProvinceViewController> ChooseProvinceViewController::shareChooseProvinceViewController() {
    if (auto picker = loaded().lock()) return picker;
    if (!made()) made() = ui::makeViewController<ChooseProvinceViewController>();
    return made();
}

// Drops both references, so the next request makes a new picker even if an old one is still alive
// elsewhere.
void ChooseProvinceViewController::resetForTesting() {
    loaded().reset();
    made().reset();
}

void ChooseProvinceViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    view()->setBackgroundColor(
        ui::Color::colorWithPatternImage(ui::Image::imageNamed("ChooseProvinceBackgroundImage.png")));
    auto me = std::static_pointer_cast<ChooseProvinceViewController>(shared_from_this());
    loaded() = me;
    // Another picker has taken over, so the one made on request is released. If this is that very
    // picker, the strong reference stays, as it may be the only owner.
    if (made() != me) made().reset();
    // Loading the view puts the mark on the first row, whatever row was set before.
    selectedCellRow_ = 0;

    auto titleImage = ui::Image::imageNamed("ChooseProvinceTitleImage.png");
    const double titleHeight = halfSize(titleImage).height;
    auto title = ui::makeView<ui::ImageView>(cg::makeRect(0, 0, kWidth, titleHeight));
    title->setImage(titleImage);
    title->setBackgroundColor(ui::Color::clearColor());
    view()->addSubview(title);
    auto label = ui::makeView<ui::Label>(cg::makeRect(0, 0, kWidth, titleHeight));
    label->setText("选择地区");
    label->setTextColor(ui::Color::whiteColor());
    label->setFont(ui::Font::systemFontOfSize(17));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    title->addSubview(label);

    // The table takes the height left under the title image; without that image the title height
    // is 0 and the table fills the view.
    provinceTableView_ = ui::makeView<ui::TableView>(
        cg::makeRect(0, titleHeight, kWidth, view()->bounds().size.height - titleHeight), ui::TableViewStyle::Plain);
    auto self = std::static_pointer_cast<ChooseProvinceViewController>(shared_from_this());
    // The aliasing shared_ptr shares ownership with the controller but points at its delegate
    // base. Handing it over as a weak reference avoids a cycle, since the controller holds the
    // table. The data source below follows the same pattern.
    provinceTableView_->setDelegate(
        ns::Weak<ui::TableViewDelegate>(std::shared_ptr<ui::TableViewDelegate>(self, this)));
    provinceTableView_->setDataSource(
        ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
    provinceTableView_->setBackgroundColor(ui::Color::clearColor());
    provinceTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view()->addSubview(provinceTableView_);
}

long ChooseProvinceViewController::numberOfRowsInSection(ui::TableView&, long) {
    auto list = provinces();
    return list ? long(list->count()) : 0;
}

ns::Ref<ui::TableViewCell> ChooseProvinceViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                               const ui::IndexPath& p) {
    auto cell = std::dynamic_pointer_cast<ChooseProvinceCell>(
        table.dequeueReusableCellWithIdentifier("ChooseProvinceCellIdentifier"));
    if (!cell)
        cell = ui::makeView<ChooseProvinceCell>(cg::makeRect(0, 0, 320, 44), ui::TableViewCellStyle::Default,
                                                std::string("ChooseProvinceCellIdentifier"));
    auto record = screens::recordAt(provinces(), std::size_t(p.row));
    cell->provinceNameLabel->setText(record->stringForKey("name"));
    // Written for every row, because a reused cell may still show the mark from its earlier row.
    cell->selectedProvinceImageView->setHidden(p.row != selectedCellRow_);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void ChooseProvinceViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    // Must be stored before the reload, because the cells compare their row with this value to
    // place the mark.
    selectedCellRow_ = int(p.row);
    table.reloadData();
    ZMDrawerController* drawer = zm_drawerController(*this);
    if (drawer) drawer->toggleDrawerSide(2, true);

    auto record = screens::recordAt(provinces(), std::size_t(p.row));
    const int code = record->intForKey("code");

    // The choice goes to the tab that opened the picker, and only while that tab is on show: any other
    // centre (the picker can be pulled open over every tab) keeps the moved mark and nothing more.
    const int page = MySingleton::getInstance().chooseProvinceFromPage;
    // Page 1, for example, selects the buying section and ends in reloadBuying(code). An unknown
    // page gives -1, and the tap ends after the mark and the drawer.
    const int section = page == 2 ? menu::kSupply : page == 1 ? menu::kBuying : page == 0 ? menu::kBusiness : -1;
    if (section < 0 || !drawer) return;
    auto* sideMenu = dynamic_cast<ViewChooseListViewController*>(drawer->leftDrawerViewController().get());
    if (!sideMenu) return;
    const auto& navigation = sideMenu->sectionNavigationController(section);
    // Compares the objects themselves: the section's own navigation controller must be the
    // drawer's current centre, otherwise the code is not delivered.
    if (!navigation || drawer->centerViewController() != navigation) return;
    menu::SectionScreen* tab = menu::sectionScreenOf(sideMenu->sectionViewController(section).get());
    if (!tab) return;
    if (section == menu::kSupply)
        tab->reloadSupply(code);
    else if (section == menu::kBuying)
        tab->reloadBuying(code);
    else
        tab->getBusinessListForprovinceID(code);
}

TD_RESET_HOOK("ChooseProvinceViewController", &ChooseProvinceViewController::resetForTesting);
