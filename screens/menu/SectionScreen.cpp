#include "screens/menu/SectionScreen.h"

#include <array>

#include "app/base/ZMBaseViewController.h"
#include "platform/ui/NavigationItem.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace menu {

namespace {

std::array<SectionMaker, kSectionCount>& makers() {
    static std::array<SectionMaker, kSectionCount> m;
    return m;
}

// A section whose screen is not registered yet: the bar, the row's title and the drawer button.
class StandInSection : public ZMBaseViewController, public SectionScreen {
  public:
    explicit StandInSection(std::string title) : title_(std::move(title)) {}
    std::string className() const override { return "StandInSection"; }
    void viewDidLoad() override {
        ZMBaseViewController::viewDidLoad();
        initNavigationBar();
        setTitle(title_);
        std::weak_ptr<StandInSection> weak = std::static_pointer_cast<StandInSection>(shared_from_this());
        addLeftBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                auto self = weak.lock();
                if (ZMDrawerController* drawer = self ? zm_drawerController(*self) : nullptr)
                    drawer->toggleDrawerSide(1, true);
            },
            "NavigationInfomation.png", "NavigationInfomationHighlighted.png", std::nullopt, true);
    }

  private:
    std::string title_;
};

}  // namespace

void SectionScreens::registerMaker(int type, SectionMaker maker) {
    if (type >= 0 && type < kSectionCount) makers()[std::size_t(type)] = std::move(maker);
}

ns::Ref<ui::ViewController> SectionScreens::make(int type, const std::string& title) {
    if (type >= 0 && type < kSectionCount && makers()[std::size_t(type)])
        if (auto screen = makers()[std::size_t(type)]()) return screen;
    return ui::makeViewController<StandInSection>(title);
}

void SectionScreens::resetForTesting() { makers() = {}; }

SectionScreen* sectionScreenOf(ui::ViewController* screen) { return dynamic_cast<SectionScreen*>(screen); }

}  // namespace menu
