// What the side menu and the province picker ask of a section's screen, and the makers the
// composition root registers for the sections the menu does not make itself. A section screen
// answers only the calls its section receives; the others do nothing. Main thread.
#pragma once

#include <functional>
#include <string>

#include "platform/ns/Object.h"

namespace ui {
class ViewController;
}

namespace menu {

/// The menu's rows, by their "type".
enum SectionType : int { kInformation = 0, kSupply = 1, kBuying = 2, kBusiness = 3, kMessage = 4, kMore = 5 };
inline constexpr int kSectionCount = 6;

class SectionScreen {
  public:
    virtual ~SectionScreen() = default;
    /// Every choice of the section's row.
    virtual void cilckRefresh() {}
    /// Supply and purchase requests: the first page, when the section becomes the centre.
    virtual void requestPageData() {}
    /// Merchants: the category list, when the section becomes the centre.
    virtual void getBussinessSortList() {}
    /// Messages: every choice of the row.
    virtual void refreshMessage() {}
    /// More: when the section becomes the centre.
    virtual void initData() {}
    /// The province picker's choice, for the tab that opened it.
    virtual void reloadSupply(int /*provinceCode*/) {}
    virtual void reloadBuying(int /*provinceCode*/) {}
    virtual void getBusinessListForprovinceID(int /*provinceCode*/) {}
};

/// Makes the screen of a section; the menu wraps it in its navigation controller and keeps both.
using SectionMaker = std::function<ns::Ref<ui::ViewController>()>;

class SectionScreens {
  public:
    /// Registers the maker of a row's screen (types 1 to 5; type 0 is the information list).
    static void registerMaker(int type, SectionMaker maker);
    /// The registered screen, or a plain base screen titled `title` whose refresh calls do nothing (the
    /// supply, purchase-request and merchant ones open the province picker from their bar's right).
    static ns::Ref<ui::ViewController> make(int type, const std::string& title);
    static void resetForTesting();
};

/// The section calls a screen answers (nil for a controller that is not a section screen).
SectionScreen* sectionScreenOf(ui::ViewController* screen);

}  // namespace menu
