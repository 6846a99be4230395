/*
 * Keeps a table with one maker per menu row and turns a row's type into a screen, falling back to
 * a plain placeholder when the table has nothing to offer. The table is read at the moment make is
 * called, so a maker has to be registered before its row is first asked for; a placeholder already
 * handed out is not replaced here. The placeholder inherits the empty section calls, so the menu
 * can treat it like a finished section.
 */
#include "screens/menu/SectionScreen.h"

#include <array>

#include "screens/base/ZMBaseViewController.h"
#include "core/MySingleton.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace menu {

namespace {

// Built on first use, so a registration running during another file's static initialisation still
// finds a constructed table.
std::array<SectionMaker, kSectionCount>& makers() {
    static std::array<SectionMaker, kSectionCount> m;
    return m;
}

// A section whose screen is not registered yet: the bar, the row's title and the drawer button.
class StandInSection : public ZMBaseViewController, public SectionScreen {
  public:
    StandInSection(int type, std::string title) : type_(type), title_(std::move(title)) {}
    std::string className() const override { return "StandInSection"; }
    void viewDidLoad() override {
        ZMBaseViewController::viewDidLoad();
        initNavigationBar();
        setTitle(title_);
        // The bar buttons keep these handlers, so a strong pointer in them would make the screen
        // own itself.
        std::weak_ptr<StandInSection> weak = std::static_pointer_cast<StandInSection>(shared_from_this());
        addLeftBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                auto self = weak.lock();
                if (ZMDrawerController* drawer = self ? zm_drawerController(*self) : nullptr)
                    drawer->toggleDrawerSide(1, true);
            },
            "NavigationInfomation.png", "NavigationInfomationHighlighted.png", std::nullopt, true);
        // The tabs that filter by province open the picker, as theirs will.
        const int page = type_ == kSupply ? 2 : type_ == kBuying ? 1 : type_ == kBusiness ? 0 : -1;
        // Page numbers run against the row types: type 1 gives 2, type 2 gives 1 and type 3 gives
        // 0. The remaining rows give -1 and get no right button.
        if (page < 0) return;
        navigationItem()->setRightBarButtonItem(ui::BarButtonItem::itemWithTitle(
            "地区", ui::BarButtonItemStyle::Plain, nullptr, "chooseProvince:", [weak, page](ui::BarButtonItem&) {
                auto self = weak.lock();
                ZMDrawerController* drawer = self ? zm_drawerController(*self) : nullptr;
                if (!drawer) return;
                // Written before the right side opens, so that what appears there can already read
                // which tab asked.
                MySingleton::getInstance().chooseProvinceFromPage = page;
                drawer->toggleDrawerSide(2, true);
            }));
    }

  private:
    int type_;
    std::string title_;
};

}  // namespace

void SectionScreens::registerMaker(int type, SectionMaker maker) {
    if (type >= 0 && type < kSectionCount) makers()[std::size_t(type)] = std::move(maker);
}

ns::Ref<ui::ViewController> SectionScreens::make(int type, const std::string& title) {
    if (type >= 0 && type < kSectionCount && makers()[std::size_t(type)])
        if (auto screen = makers()[std::size_t(type)]()) return screen;
    return ui::makeViewController<StandInSection>(type, title);
}

void SectionScreens::resetForTesting() { makers() = {}; }

// A null screen gives null too. The cast goes by the object's real type, since the two bases are
// unrelated.
SectionScreen* sectionScreenOf(ui::ViewController* screen) { return dynamic_cast<SectionScreen*>(screen); }

}  // namespace menu

TD_RESET_HOOK("menu::SectionScreens", &menu::SectionScreens::resetForTesting);
