/*
 * Builds interface pieces that several pages share. One function makes a small text button over a
 * stretched picture; the other dresses a login page with such a button and a web view, and reuses
 * the first for its cancel control. Nothing is kept here between calls: the caller gets the web
 * view back and starts the load itself.
 */
#include "social/sina/ShareBarButton.h"

#include "platform/ns/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"

namespace {
constexpr double kNavigationBarHeight = 44;
constexpr double kStatusBarHeight = 20;
}  // namespace

ns::Ref<ui::Button> makeShareBarButton(const std::string& picture, int leftCap, int topCap, const std::string& title) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(cg::makeRect(0, 0, 60, 30));
    if (auto image = ui::Image::imageNamed(picture))
        button->setBackgroundImage(image->stretchableImage(leftCap, topCap), ui::ControlStateNormal);
    button->setTitle(ns::localizedString(title), ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
    return button;
}

ns::Ref<ui::WebView> installLoginPage(ui::ViewController& page, const std::shared_ptr<ui::WebViewDelegate>& delegate,
                                      std::function<void()> cancel, bool hideBackButton) {
    // The page sits below the bar, as its height (the screen less both bars) implies.
    page.setEdgesForExtendedLayout(ui::RectEdgeNone);
    page.view()->setBackgroundColor(ui::Color::whiteColor());
    auto button = makeShareBarButton("shareback-button", 14, 0, "取消");
    // The callback is moved into the handler, so what it captures can live as long as the button;
    // a callback that held the page strongly could keep both alive, as the page holds the button.
    button->addTarget(nullptr, "cancelAction", ui::ControlEventTouchUpInside,
                      [cancel = std::move(cancel)](ui::Control&, ui::Event*) { cancel(); });
    if (hideBackButton) page.navigationItem()->setHidesBackButton(true);
    page.navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::itemWithCustomView(button));

    const double screenHeight = ui::Screen::mainScreen()->bounds().size.height;
    // On a screen 568 high this gives 568 - 44 - 20 = 504.
    auto webView =
        ui::makeView<ui::WebView>(cg::makeRect(0, 0, 320, screenHeight - kNavigationBarHeight - kStatusBarHeight));
    webView->setDelegate(delegate);
    // The login's addresses and answers carry app keys, codes and tokens: never on disk.
    webView->setCachesLoads(false);
    page.view()->addSubview(webView);
    return webView;
}
