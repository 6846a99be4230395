/*
 * Posts the page's text through one WeiboApi client kept by the screen, with islogin_ deciding
 * whether a tap on share posts or logs in. The login check and the end of a login set that flag,
 * and the answer to a post closes the screen with a toast. Callbacks do their work on the views
 * through onMain. sendShare disables the share button, and the end of a login enables it again.
 */
#include "social/screens/TencentShareViewController.h"

#include <fstream>
#include <iterator>

#include "core/MySingleton.h"
#include "json/zjson/ZJsonParsing.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace {

// The picture's bytes, from a file address or a path; nil when there are none.
ns::Ref<ns::Data> pictureData(const std::string& reference) {
    std::string path = reference.rfind("file://", 0) == 0 ? reference.substr(7) : reference;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ns::log("TencentShareViewController: no picture at " + reference + "; posting the text alone");
        return nullptr;
    }
    // The braces matter: with parentheses this line could be read as the declaration of a
    // function.
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ns::Data::withString(bytes);
}

}  // namespace

void TencentShareViewController::initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) {
    UIWeiBoShareViewController::initWithNibName(nibName, bundle);
    setTitle(ns::localizedString("腾讯微博") + ns::localizedString("分享"));
    auto& state = MySingleton::getInstance();
    // onExtend, onLogin, sendShare and the account actions use wbapi_ without a null check, so
    // this must have run before any of them.
    wbapi_ = WeiboApi::initWithAppKey(state.tencentKeyString(), state.tencentSecertString(),
                                      state.tencentCallbackString(), 0, 0);
}

void TencentShareViewController::onMain(std::function<void(TencentShareViewController&)> effect) {
    // The queued work holds the screen weakly: it does not keep a closed screen alive, and it is
    // skipped once the screen is gone.
    std::weak_ptr<TencentShareViewController> weak = self();
    dispatch::async(dispatch::mainQueue(), [weak, effect = std::move(effect)] {
        if (auto screen = weak.lock()) effect(*screen);
    });
}

void TencentShareViewController::onExtend() {
    wbapi_->checkAuthValid(1, std::static_pointer_cast<TCWBAuthDelegate>(self()));
}

void TencentShareViewController::didCheckAuthValid(bool valid, const std::string&) {
    // The flag is atomic, so it can be set on the callback's own thread; the login involves the
    // screen and goes through onMain.
    islogin_ = valid;
    if (!valid) onMain([](TencentShareViewController& s) { s.onLogin(); });
}

void TencentShareViewController::onLogin() {
    wbapi_->loginWithDelegate(std::static_pointer_cast<TCWBAuthDelegate>(self()), self());
}

// Login success, login failure and a post refused for want of a login all end here. The button is
// enabled in each case, since sendShare disabled it and the user could not try again otherwise.
void TencentShareViewController::loginEnded(bool loggedIn) {
    onMain([loggedIn](TencentShareViewController& s) {
        s.islogin_ = loggedIn;
        if (auto* button = s.shareButton()) button->setEnabled(true);
    });
}

void TencentShareViewController::DidAuthFinished(const ns::Ref<WeiboApiObject>&) { loginEnded(true); }

void TencentShareViewController::DidAuthFailWithError(const ns::Ref<ns::Error>&) { loginEnded(false); }

void TencentShareViewController::sendShare() {
    // Disabled at once, so that a second tap cannot send the same post twice.
    if (auto* button = shareButton()) button->setEnabled(false);
    // The text is not sent by itself after the login; the user taps share again once loginEnded
    // has enabled the button.
    if (!islogin_) {
        onLogin();
        return;
    }
    const std::string text = shareText();
    if (text.empty()) return;
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::str("json"), "format");
    params->setObject(ns::str(text), "content");
    if (shareImgPath()) {
        // A picture that cannot be read is left out, and the text is posted without it.
        if (auto picture = pictureData(*shareImgPath())) params->setObject(picture, "pic");
    }
    wbapi_->requestWithParams(params, "t/add_pic", "POST", std::static_pointer_cast<TCWBRequestDelegate>(self()));
}

// The service answers refusals with a body too ("ret" not 0): only "ret" 0 may be toasted as shared.
bool TencentShareViewController::isSuccessAnswer(const ns::Ref<ns::Data>& data) {
    if (!data) return false;
    // The parsed value has to stay in a variable, because answer is a plain pointer into it.
    const ns::Id parsed = JSONValue(data);
    auto* answer = ns::as<ns::Dictionary>(parsed);
    if (!answer) return false;
    auto ret = (*answer)["ret"];
    // The type is tested before the value is read, so {"ret":0} passes, while {"ret":3},
    // {"ret":"0"} and an answer without "ret" do not.
    return ret && ns::as<ns::Number>(ret) && ns::intValue(ret) == 0;
}

void TencentShareViewController::didReceiveRawData(const ns::Ref<ns::Data>& data, int) {
    // The answer is judged on the callback's thread, which touches no screen state, and only the
    // resulting bool travels to the main queue.
    const bool shared = isSuccessAnswer(data);
    onMain([shared](TencentShareViewController& s) { s.closeWithToast(shared ? "分享成功!" : "分享失败!"); });
}

void TencentShareViewController::didFailWithError(const ns::Ref<ns::Error>&, int) {
    onMain([](TencentShareViewController& s) { s.closeWithToast("分享失败!"); });
}

// A post refused for want of a login counts as a failed login: the next tap logs in.
void TencentShareViewController::didNeedRelogin(const ns::Ref<ns::Error>&, int) { loginEnded(false); }

void TencentShareViewController::changeAccountAction() {
    wbapi_->cancelAuth();
    onLogin();
}

void TencentShareViewController::onLogout() { wbapi_->cancelAuth(); }
