/*
 * Builds the parts that the app's screens share, such as the search bar, navigation buttons,
 * category strip and waiting overlay, and handles their alerts, share sheet and failed requests.
 * viewDidLoad() must run first, since searchBarMove(), addHintNotification() and deleteNewsImage()
 * use views it creates. initCatalogView() likewise comes before createSortButtons(), which takes
 * its geometry from the strip and the left arrow. Callbacks made here capture the screen weakly
 * and do nothing once it is gone. HTML and colour work is passed on to basehtml, sharing to
 * ShareSheet.
 */
#include "screens/base/ZMBaseViewController.h"

#include <algorithm>

#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "images/WebCache.h"
#include "json/zjson/ZJsonParsing.h"
#include "net/ZRHTTPRequest.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"
#include "screens/base/BaseHTML.h"
#include "screens/base/DetailScreenFactory.h"
#include "widgets/hud/ZMProgressHUD.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// The version text is read as a number up to its second dot, so "7.1.2" counts as 7.1 and passes.
bool systemSevenOrLater() {
    return ns::doubleValue(std::string_view(ui::Device::currentDevice()->systemVersion())) >= 7.0;
}

// Frames take half the image's reported size: an 88 by 60 image gives 44 by 30. A missing image
// gives a zero size, so the layout code needs no check of its own.
cg::Size halfSize(const ns::Ref<ui::Image>& image) {
    if (!image) return {0, 0};
    return {image->size().width / 2, image->size().height / 2};
}

}  // namespace

// Copies the string, so the result does not depend on the object's lifetime. Anything that is not
// a string gives no value, which lets callers tell an absent text from an empty one.
std::optional<std::string> ZMBaseViewController::textOf(const ns::Id& object) {
    const std::string* text = ns::asString(object);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Gives the screen's own type back from the base class's shared pointer, as needed for delegates
// and weak captures. It works only while a shared pointer owns the screen, so not from a
// constructor or destructor.
std::shared_ptr<ZMBaseViewController> ZMBaseViewController::self() {
    return std::dynamic_pointer_cast<ZMBaseViewController>(shared_from_this());
}

void ZMBaseViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::colorWithPatternImage(ui::Image::imageNamed("TableViewBackgroundImage.png")));
    // A starting value; createSortButtons() replaces it with the first category's id.
    currentSeletedTag = 100;
    const bool seven = systemSevenOrLater();
    if (seven) {
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        setExtendedLayoutIncludesOpaqueBars(false);
        setModalPresentationCapturesStatusBarAppearance(false);
    }
    commonModel = std::make_shared<CommonModel>();
    // The cast drops the fraction before comparing, so 993.9 becomes 993 and does not pass, while
    // 994 does.
    if (static_cast<long>(ns::foundationVersionNumber()) > 993) {
        std::weak_ptr<ZMBaseViewController> weak = self();
        // A strong capture in this block would keep the screen alive for as long as the observer
        // stays registered.
        ns::NotificationCenter::defaultCenter()->addObserver(
            shared_from_this(), "UIContentSizeCategoryDidChangeNotification", nullptr,
            [weak](const ns::Ref<ns::Notification>& n) {
                auto screen = weak.lock();
                if (!screen) return;
                auto info = n->userInfo();
                screen->contentSizeDidChange(info ? textOf(info->objectForStringKey("UIContentSizeCategoryNewValueKey"))
                                                  : std::nullopt);
            });
    }

    auto barImage = ui::Image::imageNamed("searchBar_bg.png");
    const cg::Size bar = halfSize(barImage);
    // The bar starts one bar height above the view's top edge, so it is out of sight until
    // searchBarMove() gives it another y.
    searchBarImageView = ui::makeView<ui::ImageView>(cg::makeRect(0, -bar.height, bar.width, bar.height));
    searchBarImageView->setImage(barImage);
    searchBarImageView->setBackgroundColor(ui::Color::clearColor());
    searchBarImageView->setUserInteractionEnabled(true);
    view()->addSubview(searchBarImageView);

    // With a 320 by 44 bar the field is 307 wide; from version 7 on it is 39 high at y 3, before
    // that 34 high at y 5.
    searchTextField =
        ui::makeView<ui::TextField>(cg::makeRect(10, seven ? 3 : 5, bar.width - 13, bar.height - (seven ? 5 : 10)));
    searchTextField->setFont(ui::Font::fontWithName("Arial", 15));
    searchTextField->setPlaceholder("请输入需要搜索的内容");
    searchTextField->setDelegate(self());
    searchTextField->setBorderStyle(ui::TextBorderStyle::None);
    searchTextField->setReturnKeyType(ui::ReturnKeyType::Search);
    searchTextField->setBackgroundColor(ui::Color::clearColor());
    searchTextField->setTextAlignment(ui::TextAlignment::Left);
    searchTextField->setTextColor(ui::Color::lightGrayColor());
    searchTextField->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    std::weak_ptr<ZMBaseViewController> weak = self();
    // Every edit of the text runs the begin-editing handler, which turns the light grey text
    // black.
    searchTextField->addTarget(shared_from_this(), "textFieldDidBeginEditing:", ui::ControlEventEditingChanged,
                               [weak](ui::Control& c, ui::Event*) {
                                   if (auto s = weak.lock())
                                       s->textFieldDidBeginEditing(static_cast<ui::TextField&>(c));
                               });
    // The clear handler is bound to the start of editing, so entering the field empties it and an
    // earlier search text does not stay.
    searchTextField->addTarget(shared_from_this(), "textFieldShouldClear:", ui::ControlEventEditingDidBegin,
                               [weak](ui::Control& c, ui::Event*) {
                                   if (auto s = weak.lock()) s->textFieldShouldClear(static_cast<ui::TextField&>(c));
                               });
    searchBarImageView->addSubview(searchTextField);
    // Created empty so that deleteNewsImage() has a view to hide even before addHintNotification()
    // has given it an image and a place.
    newsTipImageView = ui::makeView<ui::ImageView>(cg::Rect{});
}

// ---- the bar ----

void ZMBaseViewController::initNavigationBar() {
    auto* navigation = navigationController();
    if (!navigation) return;
    // The bar belongs to the navigation controller, so the background and title colours set here
    // also show on the other screens of the same stack.
    auto* bar = navigation->navigationBar();
    bar->setBackgroundImage(
        ui::Image::imageNamed(systemSevenOrLater() ? "NavigationBackImage.png" : "NavigationBackImageNormal.png"),
        ui::BarMetrics::Default);
    auto attributes = ns::MutableDictionary::dictionary();
    attributes->setObject(ui::Color::whiteColor(), ui::kTextAttributeTextColor);
    attributes->setObject(ui::Color::clearColor(), ui::kTextAttributeTextShadowColor);
    bar->setTitleTextAttributes(attributes);
}

void ZMBaseViewController::NaviBarShowLogo() {
    auto logo = ui::makeView<ui::ImageView>(cg::makeRect(0, 0, 150, 27));
    logo->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    logo->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    setImageWithURL(*logo, MySingleton::getInstance().applogoURLString(),
                    ui::Image::imageNamed("NaviLogoWaitingImage.png"));
    navigationItem()->setTitleView(logo);
}

// The normal image alone decides the button's size; the highlighted image and the title do not
// widen it. An empty action leaves the button without a target.
ns::Ref<ui::Button> ZMBaseViewController::imageButton(const std::string& imageName,
                                                      const std::string& highlightedImageName,
                                                      const std::optional<std::string>& title,
                                                      ui::Control::Action action) {
    auto image = ui::Image::imageNamed(imageName);
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    const cg::Size size = halfSize(image);
    button->setFrame(cg::makeRect(0, 0, size.width, size.height));
    button->setImage(image, ui::ControlStateNormal);
    button->setImage(ui::Image::imageNamed(highlightedImageName), ui::ControlStateHighlighted);
    button->setTitle(title, ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
    if (action) button->addTarget(shared_from_this(), "barButton:", ui::ControlEventTouchUpInside, std::move(action));
    return button;
}

void ZMBaseViewController::addLeftBarButtonItem(ui::Control::Action action, const std::string& imageName,
                                                const std::string& highlightedImageName,
                                                const std::optional<std::string>& title, bool isNeedAddNilButton) {
    auto button = imageButton(imageName, highlightedImageName, title, std::move(action));
    // The left button carries tag 100 and the right one 101, so an action shared by both can tell
    // them apart.
    button->setTag(100);
    auto item = ui::BarButtonItem::itemWithCustomView(button);
    // The second item is a button of the same size with no image and no target, which only takes
    // up room on the left side. This branch leaves the back item as it is, while the plain one
    // clears it.
    if (isNeedAddNilButton) {
        auto empty = ui::Button::buttonWithType(ui::ButtonType::Custom);
        empty->setFrame(button->frame());
        navigationItem()->setLeftBarButtonItems({item, ui::BarButtonItem::itemWithCustomView(empty)});
        return;
    }
    navigationItem()->setBackBarButtonItem(nullptr);
    navigationItem()->setLeftBarButtonItem(item);
}

void ZMBaseViewController::addRightBarButtonItem(ui::Control::Action action, const std::string& imageName,
                                                 const std::string& highlightedImageName,
                                                 const std::optional<std::string>& title) {
    auto button = imageButton(imageName, highlightedImageName, title, std::move(action));
    button->setTag(101);
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::itemWithCustomView(button));
}

void ZMBaseViewController::addRightBarButtonItems(ui::Control::Action action, const ns::Ref<ns::Array>& imageNames) {
    // The bar puts its first right item at the right edge, so walking from the last record leaves
    // the buttons in the records' order from left to right.
    std::vector<ns::Ref<ui::BarButtonItem>> items;
    const long count = imageNames ? static_cast<long>(imageNames->count()) : 0;
    for (long i = count - 1; i >= 0; --i) {
        // A record that is not a dictionary still gets a button, with empty image names, so the
        // tags of the others keep matching their positions in the array.
        auto record = ns::asRef<ns::Dictionary>(imageNames->objectAtIndex(i));
        auto name = record ? textOf(record->objectForStringKey("imageName")) : std::nullopt;
        auto highlighted = record ? textOf(record->objectForStringKey("highlightedImageName")) : std::nullopt;
        auto button = imageButton(name.value_or(""), highlighted.value_or(""), std::nullopt, action);
        // The tag is the record's position counted from 1, not the order of creation: three
        // records are built with tags 3, 2, 1 and read 1, 2, 3 from left to right.
        button->setTag(i + 1);
        items.push_back(ui::BarButtonItem::itemWithCustomView(button));
    }
    navigationItem()->setRightBarButtonItems(items);
}

void ZMBaseViewController::addButtonReturn(ui::Control::Action action) {
    auto image = ui::Image::imageNamed("back.png");
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    const cg::Size size = halfSize(image);
    button->setFrame(cg::makeRect(0, 7, size.width, size.height));
    button->setImage(image, ui::ControlStateNormal);
    button->setTintColor(ui::Color::whiteColor());
    button->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(14));
    if (action) button->addTarget(shared_from_this(), "return:", ui::ControlEventTouchUpInside, std::move(action));
    // The button sits inside the title view and not in a bar item, so a title view, for example
    // the one from NaviBarShowLogo(), must be set before this call; without one the button is
    // dropped.
    if (auto titleView = navigationItem()->titleView()) titleView->addSubview(button);
}

void ZMBaseViewController::addHintNotification(const std::optional<std::string>&) {
    auto image = ui::Image::imageNamed("newsTips.png");
    newsTipImageView->setImage(image);
    // The tip is put in place hidden, so calling this method does not yet show anything.
    newsTipImageView->setHidden(true);
    const cg::Size size = halfSize(image);
    newsTipImageView->setFrame(cg::makeRect(20, -5, size.width, size.height));
    auto item = navigationItem()->leftBarButtonItem();
    // Only an item built around a custom view, as addLeftBarButtonItem() makes it, has a view to
    // carry the tip; with a plain item the tip stays detached.
    if (item && item->customView()) item->customView()->addSubview(newsTipImageView);
}

void ZMBaseViewController::deleteNewsImage() {
    newsTipImageView->setHidden(true);
    // The hidden tip is announced with this screen as the notification's object, so observers can
    // tell which screen it came from.
    ns::NotificationCenter::defaultCenter()->postNotification("kNotificationFrame", shared_from_this());
}

// ---- search bar and category strip ----

void ZMBaseViewController::searchBarMove(double y) {
    cg::Rect frame = searchBarImageView->frame();
    frame.origin.y = y;
    ui::ViewAnimation::beginAnimations("searchBarMove", nullptr);
    ui::ViewAnimation::setAnimationDuration(0.3);
    ui::ViewAnimation::setAnimationCurve(ui::ViewAnimationCurve::EaseInOut);
    ui::ViewAnimation::setAnimationDelegate(shared_from_this());
    // The frame must change between begin and commit; set outside that pair, the bar would jump to
    // its new y instead of sliding for 0.3 seconds.
    searchBarImageView->setFrame(frame);
    ui::ViewAnimation::commitAnimations();
}

void ZMBaseViewController::initCatalogView() {
    const double width = view()->bounds().size.width;
    auto stripImage = ui::Image::imageNamed("information_Bar.png");
    catalogBgView = ui::makeView<ui::ImageView>(cg::makeRect(0, 0, width, halfSize(stripImage).height));
    catalogBgView->setImage(stripImage);
    catalogBgView->setBackgroundColor(ui::Color::clearColor());
    catalogBgView->setUserInteractionEnabled(true);
    view()->addSubview(catalogBgView);

    const double stripHeight = catalogBgView->frame().size.height;
    std::weak_ptr<ZMBaseViewController> weak = self();
    // Both arrows keep 2.5 points from their edge and are centred vertically: in a 320-wide view
    // an arrow 15 wide starts at 2.5 on the left and at 302.5 on the right.
    auto arrow = [&](const std::string& name, bool left) {
        auto image = ui::Image::imageNamed(name);
        const cg::Size size = halfSize(image);
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        const double x = left ? 2.5 : width - 2.5 - size.width;
        button->setFrame(cg::makeRect(x, stripHeight / 2 - size.height / 2, size.width, size.height));
        button->setImage(image, ui::ControlStateNormal);
        button->addTarget(shared_from_this(), "skipOneSpace:", ui::ControlEventTouchUpInside,
                          [weak](ui::Control& c, ui::Event*) {
                              if (auto s = weak.lock()) s->skipOneSpace(c);
                          });
        // Both arrows start disabled, so a tap does not reach skipOneSpace() until they are
        // enabled.
        button->setEnabled(false);
        catalogBgView->addSubview(button);
        return button;
    };
    // Only the left arrow is kept in a member, because createSortButtons() measures from it; the
    // strip owns the right one as a subview.
    leftCatalogBtn = arrow("information_left.png", true);
    arrow("information_right.png", false);
}

void ZMBaseViewController::createSortButtons(const ns::Ref<ns::Array>& categories) {
    // Takes the earlier row of categories out first, so that calling this again replaces the row
    // instead of stacking a second one over it.
    if (catalogView && catalogView->superview()) catalogView->removeFromSuperview();
    const cg::Rect arrow = leftCatalogBtn ? leftCatalogBtn->frame() : cg::Rect{};
    const double stripHeight = catalogBgView ? catalogBgView->frame().size.height : 0;
    // Leaves 5 points between the row and each arrow, taking both arrows to be equally wide. With
    // a 320-wide view and arrows 15 wide, the row starts at 22.5 and is 275 wide, ending at 297.5,
    // where the right arrow begins at 302.5.
    catalogView = ui::makeView<ui::ScrollView>(cg::makeRect(arrow.origin.x + arrow.size.width + 5, 0,
                                                            view()->bounds().size.width - 2 * arrow.size.width - 15,
                                                            stripHeight));
    catalogView->setBackgroundColor(ui::Color::clearColor());
    catalogView->setPagingEnabled(false);
    catalogView->setTag(10000);
    catalogView->setShowsHorizontalScrollIndicator(false);
    if (catalogBgView) catalogBgView->addSubview(catalogView);

    const double y = systemSevenOrLater() ? 0 : 7;
    std::weak_ptr<ZMBaseViewController> weak = self();
    // x is the left edge of the next button and ends up as the content width. Buttons 40 and 60
    // wide land at 10 and 60 and leave x at 130, which includes a 10-point margin after the last
    // one.
    double x = 10;
    const std::size_t count = categories ? categories->count() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto record = ns::asRef<ns::Dictionary>(categories->objectAtIndex(i));
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
        button->setTitle(record ? textOf(record->objectForStringKey("categoryname")) : std::nullopt,
                         ui::ControlStateNormal);
        button->setTitleColor(colorWithHexString("b9b9b9"), ui::ControlStateNormal);
        button->setTitleColor(colorWithHexString("4581b8"), ui::ControlStateSelected);
        // Comes after the font and title are set, since the fitted size depends on them. Only the
        // size is kept; the next frame sets the position.
        button->sizeToFit();
        const cg::Size fitted = button->frame().size;
        button->setFrame(cg::makeRect(x, y, fitted.width, fitted.height));
        x += fitted.width + 10;
        // The category id travels in the tag, so the tapped button alone tells which category was
        // chosen. A record that is not a dictionary gets 0.
        button->setTag(record ? ns::intValue(record->objectForStringKey("id")) : 0);
        // The first category starts out selected, and the remembered tag has to agree with it. An
        // empty list leaves the tag at its earlier value.
        if (i == 0) {
            button->setSelected(true);
            currentSeletedTag = static_cast<int>(button->tag());
        }
        button->addTarget(shared_from_this(), "selectSortButton:", ui::ControlEventTouchUpInside,
                          [weak](ui::Control& c, ui::Event*) {
                              if (auto s = weak.lock()) s->selectSortButton(c);
                          });
        catalogView->addSubview(button);
    }
    catalogView->setContentSize({x, catalogView->bounds().size.height});
}

// ---- the waiting overlay ----

void ZMBaseViewController::waiting(const std::string& title, const std::string& status) {
    ZMProgressHUD::setDisplayStyle(1);
    ZMProgressHUD::showWithTitle(title, status);
}

void ZMBaseViewController::dismissWaiting() {
    // Tied to this screen: a screen already gone leaves the HUD to whoever shows it next. Tied to the
    // overlay's current show too: a show asked for meanwhile (this screen's next load, a detail opened
    // from it) is later work, which this close would end with "加载完成" before it has loaded.
    std::weak_ptr<ns::Object> weak = shared_from_this();
    const unsigned shows = ZMProgressHUD::sharedHUD().showRequests();
    // The common modes let the delay run out while the user is scrolling; in the default mode
    // alone the overlay would stay until the scroll ended. The block captures just the count, so
    // it does not keep the screen alive.
    ns::RunLoop::main()->performAfterDelay(
        [shows] {
            if (ZMProgressHUD::sharedHUD().showRequests() != shows) return;
            ZMProgressHUD::dismissWithSuccess("加载完成");
        },
        2.5, {ns::kRunLoopCommonModes}, ns::PerformTarget(weak));
}

void ZMBaseViewController::closeWaitingAtOnce() {
    // The style belongs to the shared overlay, not to this screen, so it is saved and put back
    // around the one dismissal; left at kNone it would also apply to overlays shown later by other
    // screens.
    const int style = ZMProgressHUD::sharedHUD().presentationStyle();
    ZMProgressHUD::setPresentationStyle(ZMProgressHUD::kNone);
    ZMProgressHUD::dismiss();
    ZMProgressHUD::setPresentationStyle(style);
}

// ---- text fields ----

bool ZMBaseViewController::textFieldShouldClear(ui::TextField& field) {
    field.setText("");
    return true;
}

void ZMBaseViewController::textFieldDidBeginEditing(ui::TextField& field) {
    field.setTextColor(ui::Color::blackColor());
}

bool ZMBaseViewController::textFieldShouldReturn(ui::TextField& field) { return field.resignFirstResponder(); }

void ZMBaseViewController::EnabledWebViewScroll(ui::View& webView) {
    // Hides image views that are direct children of the web view's scroll views; those nested
    // deeper are left alone.
    for (const auto& sub : webView.subviews()) {
        if (!ns::as<ui::ScrollView>(sub)) continue;
        for (const auto& inner : sub->subviews())
            if (ns::as<ui::ImageView>(inner)) inner->setHidden(true);
    }
    // front() on an empty list is undefined, so an empty web view returns here. Bouncing is
    // switched off only when the very first subview is a scroll view.
    if (webView.subviews().empty()) return;
    if (auto* scroll = ns::as<ui::ScrollView>(webView.subviews().front())) scroll->setBounces(false);
}

// ---- colours and HTML: the helpers' own ----

double ZMBaseViewController::colorComponentFrom(const std::string& text, std::size_t start, std::size_t length) {
    return basehtml::colorComponentFrom(text, start, length);
}

ns::Ref<ui::Color> ZMBaseViewController::colorWithHexString(const std::string& text) {
    return basehtml::colorWithHexString(text);
}

std::string ZMBaseViewController::flattenHTML(const std::string& html) { return basehtml::flattenHTML(html); }

std::string ZMBaseViewController::webViewflattenHTML(const std::string& html) {
    return basehtml::webViewflattenHTML(html);
}

void ZMBaseViewController::setImageSizeLimitsForTesting(const std::optional<cg::ImageSourceURLLimits>& limits) {
    basehtml::setImageSizeLimitsForTesting(limits);
}

// ---- requests ----

ns::Id ZMBaseViewController::parseJsonRequest(const ns::Ref<ZRHTTPRequest>& request) {
    // Runs before the early returns, so the activity indicator also goes off for a missing request
    // or an unusable body.
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    if (!request) return nullptr;
    auto body = request->responseData();
    // The parser gets the raw bytes, so a body that is not valid UTF-8 is turned away first and
    // reads as null, just like an absent one.
    if (!body || !ns::utf8IsValid(body->view())) return nullptr;
    return JSONValue(body->view());
}

void ZMBaseViewController::requestFailed(const ns::Ref<ZRHTTPRequest>& request) {
    // A request that carries no error, or no request at all, stays silent.
    if (request && request->error()) ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
}

FatherModel::Callback ZMBaseViewController::failureCallback() {
    // The callback may outlive the screen; a request that fails after the screen is gone then
    // shows no toast.
    std::weak_ptr<ZMBaseViewController> weak = self();
    return [weak](const ns::Ref<ZRHTTPRequest>& request) {
        if (auto s = weak.lock()) s->requestFailed(request);
    };
}

// ---- pushed messages ----

void ZMBaseViewController::thePushOperation(const std::optional<std::string>& title,
                                            const std::optional<std::string>& msg, long infoid) {
    auto alert = ui::AlertView::alertWithTitle(title, msg, self(), "取消", {"查看详情"});
    // The tag carries the message's id to the click handler, so several alerts can be open at once
    // and each leads to its own detail.
    alert->setTag(infoid);
    // Alerts that are gone leave expired entries behind; sweeping them with each new message keeps
    // the list from growing.
    std::erase_if(pushAlerts_, [](const auto& shown) { return shown.expired(); });
    pushAlerts_.push_back(alert);
    alert->show();
}

bool ZMBaseViewController::isPushAlert(const ui::AlertView& alert) const {
    // An expired entry locks to null, which cannot equal the address of a live alert, so stale
    // entries do not cause a false match.
    return std::any_of(pushAlerts_.begin(), pushAlerts_.end(),
                       [&](const auto& shown) { return shown.lock().get() == &alert; });
}

void ZMBaseViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) {
    // Other alerts may also have this screen as their delegate; their tags are not message ids, so
    // they must not open a detail.
    if (!isPushAlert(alert)) return;
    // The entry is removed before the button is acted on, so a second report for the same alert
    // finds no match and is ignored.
    std::erase_if(pushAlerts_, [&](const auto& shown) { return shown.expired() || shown.lock().get() == &alert; });
    if (buttonIndex == 1) {
        returnDetailsViewController(alert.tag());
    } else if (buttonIndex == 0) {
        SettingsManager::sharedSettingsManager().setViewState(true);
    }
}

void ZMBaseViewController::returnDetailsViewController(long infoid) {
    // Set before the detail is made, so the maker and the new screen can already read it. It stays
    // set even when no screen is produced or there is no navigation controller to push it.
    MySingleton::getInstance().pushNotification = 130;
    auto detail = DetailScreenFactory::make(0, infoid);
    if (detail && navigationController()) navigationController()->pushViewController(detail, true);
}

// ---- the share sheet: its own ----

void ZMBaseViewController::popUpActionSheet() { shareSheet_.popUp(self()); }

ui::ActionSheet* ZMBaseViewController::shownActionSheet() const { return shareSheet_.shown(); }

void ZMBaseViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long buttonIndex) {
    // Passes a shared pointer and not a plain reference, because a WeChat share has to keep the
    // screen alive until its timer fires.
    ShareSheet::choose(self(), sheet, buttonIndex);
}

// The second half of a WeChat share, called by the timer that startWeChat() sets; it expects
// isWeiXin and pushImageView to have been prepared by then.
void ZMBaseViewController::shareWeiXin() { ShareSheet::sendToWeChat(*this); }

std::string ZMBaseViewController::appDisplayName() { return ShareSheet::appDisplayName(); }

std::string ZMBaseViewController::shareText() const { return ShareSheet::text(shareTitleName); }
