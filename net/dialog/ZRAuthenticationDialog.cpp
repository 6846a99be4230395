/*
 * Keeps the one login sheet that may be up and the queue of requests behind it, and carries the
 * typed answer back to the requests. A request enters through
 * presentAuthenticationDialogForRequest, which either shows a sheet or queues it. Login and cancel
 * answer the sheet's own request together with the waiting ones that match it, take them off the
 * queue and dismiss. Once the view is gone, viewDidDisappear frees the slot and presentNextDialog
 * runs on a later turn of the main run loop. The shared state has no lock, so it relies on staying
 * on the main thread.
 */
#include "net/dialog/ZRAuthenticationDialog.h"

#include <algorithm>

#include "platform/cfnet/Authentication.h"
#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"

namespace {

// `current` is set from just before show() until viewDidDisappear, and while it is set a new
// request is queued instead of shown. It is also the reference that keeps the sheet alive between
// calls.
struct DialogState {
    ns::Ref<ZRAuthenticationDialog> current;
    std::vector<ns::Ref<ZRHTTPRequest>> waiting;
};

DialogState& state() {
    static DialogState s;
    return s;
}

bool isPad() { return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// Does nothing for a request that is not in the list, so the answer loops can call it for the
// sheet's own request too.
void removeWaiting(const ns::Ref<ZRHTTPRequest>& r) {
    auto& w = state().waiting;
    w.erase(std::remove(w.begin(), w.end(), r), w.end());
}

// A request that has ended meanwhile (cancelled, failed, finished) has nobody left to ask for.
bool stillWaiting(const ns::Ref<ZRHTTPRequest>& r) { return r && !r->isCancelled() && !r->error() && !r->isFinished(); }

}  // namespace

// ----- Class-wide -----

void ZRAuthenticationDialog::registerWithRequestEngine() {
    ZRHTTPRequest::setAuthenticationDialogPresenter(
        [](const ns::Ref<ZRHTTPRequest>& request, bool) { presentAuthenticationDialogForRequest(request); });
}

void ZRAuthenticationDialog::presentAuthenticationDialogForRequest(const ns::Ref<ZRHTTPRequest>& request) {
    if (!request) return;
    auto& s = state();
    if (s.current) {
        // A request that asks again while it is queued keeps its place and is not added twice.
        if (std::find(s.waiting.begin(), s.waiting.end(), request) == s.waiting.end()) s.waiting.push_back(request);
        return;
    }
    auto dialog = ui::makeViewController<ZRAuthenticationDialog>();
    // An authenticationNeeded() of 2 makes a proxy sheet, any other value a server sheet.
    dialog->setRequest(request, request->authenticationNeeded() == 2 ? ProxyAuthentication : ServerAuthentication);
    // Must come before show(): when the sheet cannot be presented, show() cancels it at once, and
    // viewDidDisappear frees the slot only if this sheet is the current one.
    s.current = dialog;
    dialog->show();
}

ns::Ref<ZRAuthenticationDialog> ZRAuthenticationDialog::currentDialog() { return state().current; }

std::vector<ns::Ref<ZRHTTPRequest>> ZRAuthenticationDialog::waitingRequests() { return state().waiting; }

void ZRAuthenticationDialog::presentNextDialog() {
    auto& s = state();
    // Loops because presenting can fail at once and leave `current` empty again; the next waiting
    // request is then tried here.
    while (!s.current && !s.waiting.empty()) {
        auto next = s.waiting.front();
        s.waiting.erase(s.waiting.begin());
        if (!stillWaiting(next)) {
            ns::log("login dialog: a waiting request ended before its turn; no sheet for it");
            continue;
        }
        presentAuthenticationDialogForRequest(next);
    }
}

// Takes the sheet down without answering its requests; only login and cancel do that.
void ZRAuthenticationDialog::dismissCurrentDialog() {
    if (auto d = state().current) d->dismiss();
}

void ZRAuthenticationDialog::resetForTesting() {
    auto& s = state();
    auto shown = s.current;
    s = DialogState{};  // first, so that the sheet leaving below hands no turn to anyone
    if (!shown) return;
    // A slide under way is ended now: its completion holds the sheet, and a test that ends before the
    // slide does would otherwise leave the sheet and its presenter holding each other.
    shown->view()->layer()->removeAllAnimations();
    ui::Animator::tick();
    if (auto* from = shown->presentingViewController()) from->dismissViewControllerAnimated(false);
}

// ----- The sheet's life -----

void ZRAuthenticationDialog::initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) {
    ZRAutorotatingViewController::initWithNibName(nibName, bundle);
    // The observers hold the sheet weakly. A strong reference would keep it alive for as long as
    // it is registered, and the destructor that removes the observers would never run.
    std::weak_ptr<ns::Object> weak = weak_from_this();
    auto center = ns::NotificationCenter::defaultCenter();
    keyboardObserver_ = center->addObserverForName(
        ui::kKeyboardWillShowNotification, nullptr, [weak](const ns::Ref<ns::Notification>& n) {
            if (auto me = std::static_pointer_cast<ZRAuthenticationDialog>(weak.lock())) me->keyboardWillShow(n);
        });
    if (!isPad()) {
        orientationObserver_ =
            center->addObserverForName(ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
                                       [weak](const ns::Ref<ns::Notification>&) {
                                           auto me = std::static_pointer_cast<ZRAuthenticationDialog>(weak.lock());
                                           if (me) me->orientationChanged();
                                       });
    }
}

void ZRAuthenticationDialog::setRequest(const ns::Ref<ZRHTTPRequest>& request, int type) {
    request_ = request;
    type_ = type;
}

ZRAuthenticationDialog::~ZRAuthenticationDialog() {
    auto center = ns::NotificationCenter::defaultCenter();
    if (keyboardObserver_) center->removeObserver(keyboardObserver_);
    if (orientationObserver_) center->removeObserver(orientationObserver_);
    // The window holds the hidden view as a subview, so it has to be taken out here.
    // isViewLoaded() avoids making a view just to remove it.
    if (presentingController_ && presentingController_->isViewLoaded())
        presentingController_->view()->removeFromSuperview();
}

// When no window fits, the controller is still returned, with its view in no window; show() tests
// for that. Later calls return the same controller and do not search again.
ui::ViewController* ZRAuthenticationDialog::presentingController() {
    if (presentingController_) return presentingController_.get();
    presentingController_ = ui::makeViewController<ui::ViewController>();
    const auto& v = presentingController_->view();
    v->setAutoresizingMask(ui::ViewAutoresizingNone);
    v->setFrame(cg::Rect{});
    v->setUserInteractionEnabled(false);
    // The application's first window that is shown at the normal level: a sheet in a hidden window
    // would wait for an answer nobody can give.
    for (auto* w : ui::Window::windows()) {
        if (!w->isHidden() && w->windowLevel() == ui::kWindowLevelNormal) {
            w->addSubview(v);
            break;
        }
    }
    return presentingController_.get();
}

// A challenge without a scheme counts as not NTLM.
bool ZRAuthenticationDialog::isNTLM() const {
    auto scheme =
        type_ == ProxyAuthentication ? request_->proxyAuthenticationScheme() : request_->authenticationScheme();
    return scheme && *scheme == cfnet::kHTTPAuthenticationSchemeNTLM;
}

void ZRAuthenticationDialog::viewDidDisappear(bool) {
    // Ignores a sheet that no longer holds the slot, as after resetForTesting or a second call, so
    // it cannot give away another sheet's turn.
    if (state().current.get() != this) return;
    state().current.reset();
    // Deferred so that the next sheet is not presented from inside this one's disappearance. The
    // block uses no member, as the sheet may be gone by then.
    ns::RunLoop::main()->perform([] { presentNextDialog(); }, {ns::kRunLoopCommonModes});
}

// ----- Answers -----

std::vector<ns::Ref<ZRHTTPRequest>> ZRAuthenticationDialog::requestsRequiringTheseCredentials() const {
    std::vector<ns::Ref<ZRHTTPRequest>> out;
    auto mine = request_->url();
    bool proxy = type_ == ProxyAuthentication;
    auto realmOf = [proxy](const ZRHTTPRequest& r) {
        return proxy ? r.proxyAuthenticationRealm() : r.authenticationRealm();
    };
    for (auto& r : state().waiting) {
        // The sheet's own request can also be in the queue, if it asked again while shown. It is
        // skipped here and added once at the end.
        if (r == request_ || r->authenticationNeeded() != request_->authenticationNeeded()) continue;
        auto theirs = r->url();
        // Without a URL on either side nothing can be matched, and the sheet then answers its own
        // request only.
        if (!mine || !theirs) continue;
        if (theirs->host() != mine->host() || theirs->scheme() != mine->scheme()) continue;
        // Ports match when both are absent, or when this sheet's request has one and it is equal.
        bool portsMatch = mine->port() ? theirs->port() == mine->port() : !theirs->port();
        if (!portsMatch) continue;
        if (realmOf(*r) != realmOf(*request_)) continue;
        out.push_back(r);
    }
    out.push_back(request_);
    return out;
}

void ZRAuthenticationDialog::loginWithCredentialsFromDialog() {
    if (dismissing_) return;
    // Dismissing can drop the shared state's reference to the sheet, so this one keeps it alive
    // until the method returns.
    auto keep = std::static_pointer_cast<ZRAuthenticationDialog>(shared_from_this());
    std::string user = usernameField() ? usernameField()->text() : "";
    std::string password = passwordField() ? passwordField()->text() : "";
    // Read once before any request is retried, so that all requests served here are treated alike.
    bool ntlm = isNTLM();
    std::string domain = ntlm && domainField() ? domainField()->text() : "";
    // The loop runs over a list of its own, so removeWaiting can erase from the queue meanwhile.
    for (auto& r : requestsRequiringTheseCredentials()) {
        if (type_ == ProxyAuthentication) {
            r->setProxyUsername(user);
            r->setProxyPassword(password);
            if (ntlm) r->setProxyDomain(domain);
        } else {
            r->setUsername(user);
            r->setPassword(password);
            if (ntlm) r->setDomain(domain);
        }
        r->retryUsingSuppliedCredentials();
        removeWaiting(r);
    }
    // Comes after the loop, so that the requests just answered have left the queue before the next
    // turn is given.
    dismiss();
}

void ZRAuthenticationDialog::cancelAuthenticationFromDialog() {
    if (dismissing_) return;
    auto keep = std::static_pointer_cast<ZRAuthenticationDialog>(shared_from_this());
    for (auto& r : requestsRequiringTheseCredentials()) {
        r->cancelAuthentication();
        removeWaiting(r);
    }
    dismiss();
}

void ZRAuthenticationDialog::dismiss() {
    if (dismissing_) return;
    // Never set back: a sheet is answered or dismissed once, and a second tap while it slides away
    // does nothing.
    dismissing_ = true;
    auto keep = std::static_pointer_cast<ZRAuthenticationDialog>(shared_from_this());
    for (auto& f : fields_) f->resignFirstResponder();
    if (auto* from = presentingViewController()) {
        from->dismissViewControllerAnimated(true);  // viewDidDisappear follows when the slide ends
    } else {
        viewDidDisappear(false);  // never shown: nothing to take away
    }
}

TD_RESET_HOOK("ZRAuthenticationDialog", &ZRAuthenticationDialog::resetForTesting);
