/*
 * Builds the page that both share screens stand on, leaving posting and login to virtual hooks
 * such as sendShare and prepareSendShare. viewDidLoad creates the controls and then runs the
 * preparing hooks, so a subclass may start a login while the page is still loading. Edits arrive
 * as notifications and go through loadStauts, which updates the counter and decides whether share
 * can be tapped. Button and observer handlers hold the screen weakly.
 */
#include "social/screens/UIWeiBoShareViewController.h"

#include "platform/ns/Bundle.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "social/sina/ShareBarButton.h"
#include "widgets/toast/ZTAlertCenter.h"

UIWeiBoShareViewController::~UIWeiBoShareViewController() {
    // The notification centre keeps an observer until it is removed. There is none if the view
    // never loaded.
    if (textObserver_) ns::NotificationCenter::defaultCenter()->removeObserver(textObserver_);
}

void UIWeiBoShareViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The content then starts below the navigation bar, so the y positions used here count from
    // the bar's lower edge.
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    view()->setBackgroundColor(ui::Color::lightGrayColor());
    if (auto* nav = navigationController()) {
        if (auto bar = ui::Image::imageNamed("shareNavbar.png"))
            nav->navigationBar()->setBackgroundImage(bar, ui::BarMetrics::Default);
    }
    // The screen owns the buttons and they own their handlers; a strong pointer in a handler would
    // close the circle and the screen would never be freed.
    ns::Weak<UIWeiBoShareViewController> weak =
        std::static_pointer_cast<UIWeiBoShareViewController>(shared_from_this());

    auto back = makeShareBarButton("shareback-button", 14, 0, "取消");
    back->addTarget(nullptr, "onBackClicked", ui::ControlEventTouchUpInside, [weak](ui::Control&, ui::Event*) {
        if (auto self = weak.lock()) self->onBackClicked();
    });
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::itemWithCustomView(back));

    shareButton_ = makeShareBarButton("shareNavbar-icon", 2, 2, "分享");
    // Touch-down: the post starts as the finger lands.
    shareButton_->addTarget(nullptr, "sendShare", ui::ControlEventTouchDown, [weak](ui::Control&, ui::Event*) {
        if (auto self = weak.lock()) self->sendShare();
    });
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::itemWithCustomView(shareButton_));

    textView_ = ui::makeView<ui::TextView>(cg::makeRect(10, 10, 300, 120));
    textView_->setFont(ui::Font::systemFontOfSize(16));
    textView_->layer()->setCornerRadius(5);
    textView_->setText(promptText_.value_or(""));
    view()->addSubview(textView_);

    countLabel_ = ui::makeView<ui::Label>(cg::makeRect(100, 135, 200, 30));
    countLabel_->setTextAlignment(ui::TextAlignment::Right);
    countLabel_->setFont(ui::Font::systemFontOfSize(14));
    countLabel_->setBackgroundColor(ui::Color::clearColor());
    view()->addSubview(countLabel_);

    // Passing textView_ as the sender limits this to edits in this box, so other text views do not
    // affect the counter.
    textObserver_ = ns::NotificationCenter::defaultCenter()->addObserverForName(
        ui::kTextViewTextDidChangeNotification, textView_, [weak](const ns::Ref<ns::Notification>&) {
            if (auto self = weak.lock()) self->textChanged();
        });

    accountButton_ = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    accountButton_->setFrame(cg::makeRect(10, 135, 90, 30));
    accountButton_->setTitle(ns::localizedString("更换账户"), ui::ControlStateNormal);
    accountButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    accountButton_->setTag(kAccountButtonTag);
    accountButton_->addTarget(nullptr, "changeAccountAction", ui::ControlEventTouchUpInside,
                              [weak](ui::Control&, ui::Event*) {
                                  if (auto self = weak.lock()) self->changeAccountAction();
                              });
    view()->addSubview(accountButton_);

    // The prompt was put in the box before the observer existed, so the first count is made by
    // hand. It needs the share button and the label created above.
    loadStauts(*textView_);
    loadDefaultKey();
    // The hooks run last, so overrides can rely on every control being in place. The returned bool
    // does not matter here, as nothing is being posted yet.
    prepareSendShare();
}

bool UIWeiBoShareViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait;
}

void UIWeiBoShareViewController::onBackClicked() { dismissViewControllerAnimated(true); }

void UIWeiBoShareViewController::textChanged() {
    // Before the view loads there is no box, and loadStauts would use a button and a label that do
    // not exist yet.
    if (textView_) loadStauts(*textView_);
}

void UIWeiBoShareViewController::loadStauts(ui::TextView& box) {
    // Characters outside the basic plane, such as most emoji, count as two units: 139 letters and
    // one such emoji make 141, one over the limit.
    const int n = static_cast<int>(ns::utf16Length(box.text()));
    // With 0 units share is off and 140 are left; with 140 share is on and 0 are left; with 141
    // share is off and the label reports 1 too many.
    if (n <= kMaxCharacters) {
        shareButton_->setEnabled(n > 0);
        countLabel_->setTextColor(ui::Color::blackColor());
        countLabel_->setText(ns::format(ns::localizedString("还可以输入%d字"), kMaxCharacters - n));
        return;
    }
    shareButton_->setEnabled(false);
    countLabel_->setTextColor(ui::Color::redColor());
    countLabel_->setText(ns::format(ns::localizedString("已超%d字"), n - kMaxCharacters));
    // Shown again on every edit for as long as the text stays too long.
    toast("不能超过140字");
}

void UIWeiBoShareViewController::toast(const std::string& key) {
    ZTAlertCenter::defaultCenter()->postAlertWithMessage(ns::localizedString(key));
}

void UIWeiBoShareViewController::closeWithToast(const std::string& key) {
    if (!presentingViewController()) {
        // Not shown modally (a test, a scene that pushed it): nothing to close, the toast still tells.
        toast(key);
        return;
    }
    // The completion captures only the key, and toast is static, so the message still appears if
    // the screen has been destroyed by then.
    dismissViewControllerAnimated(true, [key] { toast(key); });
}
