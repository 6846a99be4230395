/*
 * Posts the page's text, with a picture if one is set, through a WBEngine and turns the engine's
 * callbacks into toasts. The base page's viewDidLoad and each tap on share go through
 * prepareSendShare, which builds a new engine and tells whether a stored login can be used. If
 * not, login starts and nothing is posted, so the user has to tap share again. A post's result
 * closes the screen; login trouble leaves it open.
 */
#include "social/screens/SinaShareViewController.h"

#include "core/MySingleton.h"
#include "platform/ns/Bundle.h"
#include "platform/ui/graphics/Image.h"

SinaShareViewController::~SinaShareViewController() {
    // The engine may be held elsewhere for longer than the screen, so it is detached here.
    if (weiBoEngine_) weiBoEngine_->delegate.reset();
}

void SinaShareViewController::initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) {
    UIWeiBoShareViewController::initWithNibName(nibName, bundle);
    setTitle(ns::localizedString("新浪微博分享"));
}

void SinaShareViewController::viewDidLoad() {
    UIWeiBoShareViewController::viewDidLoad();
    // The button exists only once the base viewDidLoad has run, and these settings replace the
    // title given there.
    if (auto* account = accountButton()) {
        account->setTitle(ns::localizedString("登出"), ui::ControlStateNormal);
        account->setTitleColor(ui::Color::blueColor(), ui::ControlStateNormal);
    }
}

bool SinaShareViewController::prepareSendShare() {
    auto& state = MySingleton::getInstance();
    auto self = std::static_pointer_cast<SinaShareViewController>(shared_from_this());
    // The old engine goes with its request, which reports nothing.
    if (weiBoEngine_) weiBoEngine_->delegate.reset();
    weiBoEngine_ = WBEngine::initWithAppKey(state.sinaKeyString(), state.sinaSecertString());
    weiBoEngine_->rootViewController = std::static_pointer_cast<ui::ViewController>(self);
    // This pointer shares ownership with the screen but points at its WBEngineDelegate part.
    weiBoEngine_->delegate = std::shared_ptr<WBEngineDelegate>(self, static_cast<WBEngineDelegate*>(this));
    weiBoEngine_->redirectURI = state.sinaCallbackString();
    weiBoEngine_->isUserExclusive = false;
    // Both tests are needed, as a stored login may be present but expired.
    if (weiBoEngine_->isLoggedIn() && !weiBoEngine_->isAuthorizeExpired()) return true;
    weiBoEngine_->logIn();
    return false;
}

void SinaShareViewController::sendShare() {
    // The engine used below is the one this call has just made. An empty text is checked only
    // afterwards, so such a call can still start a login.
    if (!prepareSendShare()) return;
    const std::string text = shareText();
    if (text.empty()) return;
    ns::Ref<ui::Image> picture;
    if (shareImgPath()) picture = ui::Image::imageWithContentsOfFile(*shareImgPath());
    weiBoEngine_->sendWeiBoWithText(text, picture);
}

void SinaShareViewController::changeAccountAction() {
    auto keep = shared_from_this();
    // The logout goes to the current engine, so it must come before prepareSendShare replaces it.
    if (weiBoEngine_) weiBoEngine_->logOut();
    prepareSendShare();
}

void SinaShareViewController::engineRequestDidSucceedWithResult(WBEngine&, const ns::Id&) {
    closeWithToast("分享成功!");
}

void SinaShareViewController::engineRequestDidFailWithError(WBEngine&, const ns::Ref<ns::Error>&) {
    closeWithToast("分享失败!");
}

void SinaShareViewController::engineNotAuthorized(WBEngine&) {
    changeAccountAction();
    toast("请先登录!");
}

void SinaShareViewController::engineAlreadyLoggedIn(WBEngine&) { toast("已经登录!"); }

void SinaShareViewController::engineAuthorizeExpired(WBEngine&) {
    changeAccountAction();
    toast("请重新登录!");
}
