#include "net/dialog/ZRAuthenticationDialog.h"

#include <algorithm>
#include <cmath>

#include "platform/cfnet/Authentication.h"
#include "platform/ns/Log.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Value.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"

namespace {

constexpr double kRowHeight = 44;
constexpr double kFieldInset = 10;
constexpr double kFooterHeight = 30;

struct DialogState {
    ns::Ref<ZRAuthenticationDialog> current;
    std::vector<ns::Ref<ZRHTTPRequest>> waiting;
};

DialogState& state() {
    static DialogState s;
    return s;
}

bool isPad() { return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

bool portrait(ui::DeviceOrientation o) {
    return o == ui::DeviceOrientation::Portrait || o == ui::DeviceOrientation::PortraitUpsideDown;
}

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
        if (std::find(s.waiting.begin(), s.waiting.end(), request) == s.waiting.end()) s.waiting.push_back(request);
        return;
    }
    auto dialog = std::make_shared<ZRAuthenticationDialog>();
    dialog->init(request, request->authenticationNeeded() == 2 ? ProxyAuthentication : ServerAuthentication);
    s.current = dialog;
    dialog->show();
}

ns::Ref<ZRAuthenticationDialog> ZRAuthenticationDialog::currentDialog() { return state().current; }

std::vector<ns::Ref<ZRHTTPRequest>> ZRAuthenticationDialog::waitingRequests() { return state().waiting; }

void ZRAuthenticationDialog::presentNextDialog() {
    auto& s = state();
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

void ZRAuthenticationDialog::dismissCurrentDialog() {
    if (auto d = state().current) d->dismiss();
}

void ZRAuthenticationDialog::resetForTesting() {
    auto& s = state();
    if (s.current && s.current->view_) s.current->presentingHost_.detach(*s.current->view_);
    s = DialogState{};
}

// ----- The sheet -----

void ZRAuthenticationDialog::init(const ns::Ref<ZRHTTPRequest>& request, int type) {
    request_ = request;
    type_ = type;
    std::weak_ptr<ns::Object> weak = weak_from_this();
    auto center = ns::NotificationCenter::defaultCenter();
    keyboardObserver_ = center->addObserverForName(
        ui::kKeyboardWillShowNotification, nullptr, [weak](const ns::Ref<ns::Notification>& n) {
            auto me = std::static_pointer_cast<ZRAuthenticationDialog>(weak.lock());
            if (me) me->keyboardWillShow(n);
        });
    if (!isPad()) {
        orientationObserver_ =
            center->addObserverForName(ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
                                       [weak](const ns::Ref<ns::Notification>&) {
                                           auto me = std::static_pointer_cast<ZRAuthenticationDialog>(weak.lock());
                                           if (me) me->orientationChanged();
                                       });
    }
    view_ = ui::makeView<ui::View>(cg::Rect{});
    view_->setBackgroundColor(ui::Color::colorWithRed(0.94, 0.94, 0.96, 1));
}

ZRAuthenticationDialog::~ZRAuthenticationDialog() {
    auto center = ns::NotificationCenter::defaultCenter();
    if (keyboardObserver_) center->removeObserver(keyboardObserver_);
    if (orientationObserver_) center->removeObserver(orientationObserver_);
    if (view_ && view_->superview()) view_->removeFromSuperview();
}

bool ZRAuthenticationDialog::isNTLM() const {
    auto scheme =
        type_ == ProxyAuthentication ? request_->proxyAuthenticationScheme() : request_->authenticationScheme();
    return scheme && *scheme == cfnet::kHTTPAuthenticationSchemeNTLM;
}

ns::Ref<ui::TextField> ZRAuthenticationDialog::makeField(const std::string& placeholder, bool secure) {
    auto f = ui::makeView<ui::TextField>(cg::Rect{});
    f->setPlaceholder(placeholder);
    f->setSecureTextEntry(secure);
    f->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    f->setAutocorrectionType(ui::TextAutocorrectionType::No);
    return f;
}

ns::Ref<ui::Label> ZRAuthenticationDialog::makeSectionLabel(const std::string& text) {
    auto l = ui::makeView<ui::Label>(cg::Rect{});
    l->setText(text);
    l->setFont(ui::Font::systemFontOfSize(14));
    l->setTextColor(ui::Color::colorWithWhite(0.43, 1));
    l->setBackgroundColor(ui::Color::clearColor());
    l->setNumberOfLines(0);
    return l;
}

void ZRAuthenticationDialog::show() {
    for (auto sub : std::vector<ns::Ref<ui::View>>(view_->subviews())) sub->removeFromSuperview();
    fields_.clear();

    bar_ = ui::makeView<ui::NavigationBar>(cg::Rect{});
    bar_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    item_ = ui::NavigationItem::itemWithTitle(titleText());
    std::weak_ptr<ns::Object> weak = weak_from_this();
    auto action = [weak](void (ZRAuthenticationDialog::*fn)()) {
        return [weak, fn](ui::BarButtonItem&) {
            if (auto me = std::static_pointer_cast<ZRAuthenticationDialog>(weak.lock())) (me.get()->*fn)();
        };
    };
    cancelItem_ = ui::BarButtonItem::itemWithBarButtonSystemItem(
        ui::BarButtonSystemItem::Cancel, nullptr,
        "cancelAuthenticationFromDialog:", action(&ZRAuthenticationDialog::cancelAuthenticationFromDialog));
    loginItem_ = ui::BarButtonItem::itemWithTitle(
        "Login", ui::BarButtonItemStyle::Done, nullptr,
        "loginWithCredentialsFromDialog:", action(&ZRAuthenticationDialog::loginWithCredentialsFromDialog));
    item_->setLeftBarButtonItem(cancelItem_);
    item_->setRightBarButtonItem(loginItem_);
    bar_->pushNavigationItem(item_);
    view_->addSubview(bar_);

    tableView_ = ui::makeView<ui::View>(cg::Rect{});
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    headerLabel_ = makeSectionLabel(headerText());
    footerLabel_ = makeSectionLabel(footerText());
    tableView_->addSubview(headerLabel_);
    fields_.push_back(makeField("User", false));
    fields_.push_back(makeField("Password", true));
    if (isNTLM()) fields_.push_back(makeField("Domain", false));
    for (auto& f : fields_) {
        auto cell = ui::makeView<ui::View>(cg::Rect{});
        cell->setBackgroundColor(ui::Color::whiteColor());
        cell->addSubview(f);
        tableView_->addSubview(cell);
    }
    tableView_->addSubview(footerLabel_);
    view_->addSubview(tableView_);

    // Presented over the application's first window, sliding up from the bottom edge.
    ui::Window* first = nullptr;
    for (auto* w : ui::Window::windows())
        if (!w->isHidden() && w->windowLevel() == ui::kWindowLevelNormal) {
            first = w;
            break;
        }
    presentingHost_.attach(view_, first);
    showTitle();
    fields_.front()->becomeFirstResponder();
    auto end = view_->frame();
    auto start = end;
    start.origin.y += end.size.height;
    view_->setFrame(start);
    ui::ViewAnimation::animate(kAnimationDuration, [this, end] { view_->setFrame(end); });
}

std::string ZRAuthenticationDialog::titleText() const {
    if (type_ == ProxyAuthentication) return request_->proxyHost().value_or("");
    auto url = request_->url();
    return url ? url->host().value_or("") : "";
}

std::string ZRAuthenticationDialog::promptText() const { return item_ ? item_->prompt().value_or("") : ""; }

std::string ZRAuthenticationDialog::headerText() const {
    auto realm = type_ == ProxyAuthentication ? request_->proxyAuthenticationRealm() : request_->authenticationRealm();
    return realm.value_or("");
}

std::string ZRAuthenticationDialog::footerText() const {
    auto scheme =
        type_ == ProxyAuthentication ? request_->proxyAuthenticationScheme() : request_->authenticationScheme();
    auto url = request_->url();
    bool basic = scheme && *scheme == cfnet::kHTTPAuthenticationSchemeBasic;
    bool https = url && url->scheme() && *url->scheme() == "https";
    return basic && !https ? "Password will be sent in the clear." : "Password will be sent securely.";
}

int ZRAuthenticationDialog::numberOfSections() const { return isNTLM() ? 2 : 1; }

double ZRAuthenticationDialog::headerHeight() const { return isPad() ? 54 : 30; }

ui::TextField* ZRAuthenticationDialog::usernameField() const { return fields_.size() > 0 ? fields_[0].get() : nullptr; }
ui::TextField* ZRAuthenticationDialog::passwordField() const { return fields_.size() > 1 ? fields_[1].get() : nullptr; }
ui::TextField* ZRAuthenticationDialog::domainField() const { return fields_.size() > 2 ? fields_[2].get() : nullptr; }

void ZRAuthenticationDialog::showTitle() {
    if (!bar_) return;
    bool prompt = portrait(ui::Device::currentDevice()->orientation());
    if (!prompt) {
        item_->setPrompt(std::nullopt);
    } else {
        item_->setPrompt(type_ == ProxyAuthentication ? "Login to this secure proxy server."
                                                      : "Login to this secure server.");
    }
    auto b = view_->bounds();
    double top = ui::Application::sharedApplication()->statusBarFrame().size.height;
    double barHeight = bar_->sizeThatFits(cg::Size{b.size.width, 0}).height;
    bar_->setFrame(cg::makeRect(0, top, b.size.width, barHeight));
    tableView_->setFrame(
        cg::makeRect(0, top + barHeight, b.size.width, std::max(0.0, b.size.height - top - barHeight)));
    layoutTable();
}

void ZRAuthenticationDialog::layoutTable() {
    double width = tableView_->bounds().size.width;
    double y = 0;
    headerLabel_->setFrame(cg::makeRect(15, y, std::max(0.0, width - 30), headerHeight()));
    y += headerHeight();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i == 2) y += 20;  // the domain row opens a section of its own
        auto* cell = fields_[i]->superview();
        cell->setFrame(cg::makeRect(0, y, width, kRowHeight - 0.5));
        fields_[i]->setFrame(cg::rectInset(cell->bounds(), kFieldInset, kFieldInset));
        y += kRowHeight;
    }
    footerLabel_->setFrame(cg::makeRect(15, y, std::max(0.0, width - 30), kFooterHeight));
}

void ZRAuthenticationDialog::orientationChanged() {
    if (!view_->superview()) return;
    auto host = view_->superview()->bounds();
    double angle = 0;
    bool landscape = false;
    switch (ui::Application::sharedApplication()->statusBarOrientation()) {
        case ui::InterfaceOrientation::Portrait:
            break;
        case ui::InterfaceOrientation::PortraitUpsideDown:
            angle = M_PI;
            break;
        case ui::InterfaceOrientation::LandscapeLeft:
            angle = M_PI / 2, landscape = true;
            break;
        case ui::InterfaceOrientation::LandscapeRight:
            angle = -M_PI / 2, landscape = true;
            break;
    }
    cg::Size size = landscape ? cg::Size{host.size.height, host.size.width} : host.size;
    ui::ViewAnimation::animate(kAnimationDuration, [&] {
        view_->setTransform(cg::affineTransformMakeRotation(angle));
        view_->setBounds(cg::makeRect(0, 0, size.width, size.height));
        view_->setCenter(cg::Point{host.size.width / 2, host.size.height / 2});
        showTitle();
    });
}

void ZRAuthenticationDialog::keyboardWillShow(const ns::Ref<ns::Notification>& note) {
    if (isPad() || !note->userInfo()) return;
    auto* frame = ns::as<ui::Value>(note->userInfo()->objectForStringKey(ui::kKeyboardFrameEndUserInfoKey));
    if (frame) tableBottomInset_ = frame->rectValue().size.height;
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
        if (r == request_ || r->authenticationNeeded() != request_->authenticationNeeded()) continue;
        auto theirs = r->url();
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
    auto keep = std::static_pointer_cast<ZRAuthenticationDialog>(shared_from_this());
    std::string user = usernameField()->text(), password = passwordField()->text();
    bool ntlm = isNTLM();
    std::string domain = ntlm && domainField() ? domainField()->text() : "";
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
    dismissing_ = true;
    auto keep = std::static_pointer_cast<ZRAuthenticationDialog>(shared_from_this());
    for (auto& f : fields_) f->resignFirstResponder();
    auto gone = view_->frame();
    gone.origin.y += gone.size.height;
    // The class-wide reference keeps the sheet until it has disappeared; the animation, which its own
    // view holds, must not (a sheet dropped mid-slide would keep itself alive).
    std::weak_ptr<ns::Object> weak = weak_from_this();
    ui::ViewAnimation::animate(
        kAnimationDuration, [this, gone] { view_->setFrame(gone); },
        [weak](bool) {
            if (auto me = std::static_pointer_cast<ZRAuthenticationDialog>(weak.lock())) me->didDisappear();
        });
}

void ZRAuthenticationDialog::didDisappear() {
    presentingHost_.detach(*view_);
    if (state().current.get() == this) state().current.reset();
    ns::RunLoop::main()->perform([] { presentNextDialog(); }, {ns::kRunLoopCommonModes});
}
