// What the two route lists share: a screen pushed above the merchant's map with a back button, a
// white page under a 60-point header (the route-mode icon, the start and end, and a button back to
// the root screen) and a table below it, 438 points high on the tall screen and 350 elsewhere. It
// answers pushed messages only while the app state names its own screen code. The opener gives the
// texts before the push; they stay as given while the screen is shown. Main thread.
#pragma once

#include <optional>
#include <string>

#include "app/base/ZMBaseViewController.h"
#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class RouteListScreen : public ZMBaseViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    /// Title, back button: set as the screen is made.
    void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) override;
    void viewDidLoad() override;

    // Given by the opener before the push (nil shows as the empty text).
    void setStartName(std::optional<std::string> text) { startName_ = std::move(text); }
    void setEndName(std::optional<std::string> text) { endName_ = std::move(text); }
    /// The app picture of the header's icon ("icon_routesearch_seg_bus" and its kin).
    void setImageName(std::optional<std::string> name) { imageName_ = std::move(name); }
    const std::optional<std::string>& startName() const { return startName_; }
    const std::optional<std::string>& endName() const { return endName_; }
    const std::optional<std::string>& imageName() const { return imageName_; }

    /// The header button: back to the root screen of the stack, past the map.
    void backToMap();
    /// Answers a pushed message while the app state's screen code is this screen's.
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);

    /// The table's height: 438 when the main screen's mode is 640 x 1136 pixels, else 350.
    static double tableHeight();
    static constexpr double kHeaderHeight = 60, kTableTop = 66;

    ns::Ref<ui::ImageView> headerView;
    ns::Ref<ui::ImageView> imageView;
    ns::Ref<ui::Label> startToEndLabel;
    ns::Ref<ui::Button> backToMapButton;
    ns::Ref<ui::TableView> mapTable;

  protected:
    struct Look {
        std::string title;
        int screenCode;           // the app state's pushTypeView while this screen is in front
        std::string buttonImage;  // the header button's background
    };
    virtual Look look() const = 0;
    /// Puts this screen's texts into the header, between the icon and the button.
    virtual void addHeaderTexts(ui::ImageView& header) = 0;
    /// A header label: gray, system 15, centred, up to two lines, clear background.
    static ns::Ref<ui::Label> headerLabel(const cg::Rect& frame, const std::string& text);
    std::string startToEndText() const;
    /// The list's item at index when it is a T; nil for a missing list, an index past its end or
    /// another kind of object (route results are read only within what they hold).
    template <class T>
    static ns::Ref<T> itemAt(const ns::Ref<ns::Array>& list, long index) {
        if (!list || index < 0 || std::size_t(index) >= list->count()) return nullptr;
        return ns::asRef<T>(list->objectAtIndex(std::size_t(index)));
    }
    static long countOf(const ns::Ref<ns::Array>& list) { return list ? long(list->count()) : 0; }
    /// Pops this screen, animated (the left bar button).
    void popScreen();

  private:
    std::optional<std::string> startName_, endName_, imageName_;
};
