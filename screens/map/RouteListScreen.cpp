/*
 * Builds the page common to the route lists in two stages: title and back button at
 * initialisation, then header, table and push observer when the view loads. What differs between
 * the lists comes from the subclass through look() and addHeaderTexts(), and the table asks this
 * same object for its rows. The icon's name is read once, in viewDidLoad, so it must be set before
 * the view loads.
 */
#include "screens/map/RouteListScreen.h"

#include "app/core/MySingleton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/PushRouting.h"

// Must run after construction, when a shared_ptr already owns the screen: look() is pure virtual
// here and shared_from_this() needs that owner.
void RouteListScreen::initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) {
    ZMBaseViewController::initWithNibName(nibName, bundle);
    setTitle(look().title);
    std::weak_ptr<ns::Object> weak = shared_from_this();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = std::static_pointer_cast<RouteListScreen>(weak.lock())) s->popScreen();
        },
        "return.png", "returnhighlighted.png", "", false);
}

// Compares pixels exactly, so every other mode, larger ones included, gets 350. From kTableTop at
// 66 the table ends at 504 or at 416.
double RouteListScreen::tableHeight() {
    const auto mode = ui::Screen::mainScreen()->currentMode();
    return (mode.size.width == 640 && mode.size.height == 1136) ? 438 : 350;
}

ns::Ref<ui::Label> RouteListScreen::headerLabel(const cg::Rect& frame, const std::string& text) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setTextColor(ui::Color::grayColor());
    label->setNumberOfLines(2);
    label->setFont(ui::Font::systemFontOfSize(15));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(text);
    return label;
}

// A name not given shows as nothing rather than as "(null)".
std::string RouteListScreen::startToEndText() const { return startName_.value_or("") + "→" + endName_.value_or(""); }

void RouteListScreen::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    initNavigationBar();
    const Look shown = look();
    view()->setBackgroundColor(ui::Color::whiteColor());

    headerView = ui::makeView<ui::ImageView>(cg::makeRect(0, 0, 320, kHeaderHeight));
    headerView->setImage(ui::Image::imageNamed("bg_table_head.png"));
    headerView->setUserInteractionEnabled(true);
    view()->addSubview(headerView);

    imageView = ui::makeView<ui::ImageView>(cg::makeRect(12, 22, 24, 24));
    imageView->setImage(ui::Image::imageNamed(imageName_.value_or("")));
    headerView->addSubview(imageView);

    // Added before the button, so the button stays on top where a text reaches under it.
    addHeaderTexts(*headerView);

    backToMapButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    backToMapButton->setFrame(cg::makeRect(249, 11, 60, 44));
    if (auto face = ui::Image::imageNamed(shown.buttonImage))
        backToMapButton->setBackgroundImage(face->stretchableImage(10, 10), ui::ControlStateNormal);
    // Held weakly by both callbacks below: the screen owns the button, and a strong reference in
    // its handler would keep the screen alive for good.
    std::weak_ptr<ns::Object> weak = shared_from_this();
    backToMapButton->addTarget(shared_from_this(), "backToMap:", ui::ControlEventTouchUpInside,
                               [weak](ui::Control&, ui::Event*) {
                                   if (auto s = std::static_pointer_cast<RouteListScreen>(weak.lock())) s->backToMap();
                               });
    headerView->addSubview(backToMapButton);

    mapTable = ui::makeView<ui::TableView>(cg::makeRect(0, kTableTop, 320, tableHeight()), ui::TableViewStyle::Plain);
    mapTable->setBackgroundColor(ui::Color::whiteColor());
    auto self = std::static_pointer_cast<RouteListScreen>(shared_from_this());
    // These pointers share the screen's existing ownership and point at its interface bases; a
    // fresh shared_ptr made from this would delete the screen a second time.
    mapTable->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
    mapTable->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
    view()->addSubview(mapTable);

    // Stored before observing starts, so the first push already finds this screen's code.
    MySingleton::getInstance().pushTypeView = shown.screenCode;
    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = std::static_pointer_cast<RouteListScreen>(weak.lock())) s->realMessage(info);
    });
}

// Goes back one screen, where backToMap drops everything above the root; both do nothing outside a
// navigation controller.
void RouteListScreen::popScreen() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void RouteListScreen::backToMap() {
    if (auto* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void RouteListScreen::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    screens::answerPush(*this, look().screenCode, userInfo);
}
