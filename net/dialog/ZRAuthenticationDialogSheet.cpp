// The login sheet's views: the bar, the grouped table of fields and its data source, the layout for
// the orientation and the keyboard.
#include <algorithm>
#include <cmath>

#include "net/dialog/ZRAuthenticationDialog.h"
#include "platform/cfnet/Authentication.h"
#include "platform/ns/Log.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Value.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"

namespace {

constexpr double kFieldInset = 10;
constexpr double kFooterHeight = 30;

bool isPad() { return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// Any value besides the two upright ones counts as not portrait, and showTitle then shows no
// prompt.
bool portrait(ui::DeviceOrientation o) {
    return o == ui::DeviceOrientation::Portrait || o == ui::DeviceOrientation::PortraitUpsideDown;
}

}  // namespace

// Capitalization and correction are off so that names and passwords stay as typed. The frame is
// empty until buildTable fits the field into its cell.
ns::Ref<ui::TextField> ZRAuthenticationDialog::makeField(const std::string& placeholder, bool secure) {
    auto f = ui::makeView<ui::TextField>(cg::Rect{});
    f->setPlaceholder(placeholder);
    f->setSecureTextEntry(secure);
    f->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    f->setAutocorrectionType(ui::TextAutocorrectionType::No);
    return f;
}

// The order matters: the bar and the table are built first, then the sheet is presented, and only
// then laid out and given the keyboard, because the layout reads the bounds the view has once
// presented.
void ZRAuthenticationDialog::show() {
    const auto& root = view();
    // Walks a copy, since removing a view changes the list of subviews.
    for (auto sub : std::vector<ns::Ref<ui::View>>(root->subviews())) sub->removeFromSuperview();
    root->setBackgroundColor(ui::Color::colorWithRed(0.94, 0.94, 0.96, 1));

    bar_ = ui::makeView<ui::NavigationBar>(cg::Rect{});
    bar_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    item_ = ui::NavigationItem::itemWithTitle(titleText());
    std::weak_ptr<ns::Object> weak = weak_from_this();
    // Wraps a method as a bar item's handler. The sheet owns the items and the items own their
    // handlers, so a strong reference here would be a cycle that keeps the sheet alive.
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
    root->addSubview(bar_);

    buildTable();
    root->addSubview(tableView_);

    if (isPad()) setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    auto keep = std::static_pointer_cast<ZRAuthenticationDialog>(shared_from_this());
    auto* from = presentingController();
    if (from->view()->window()) from->presentViewController(keep, true);
    // Tests the outcome, not just the window, so it also catches a presentation that was asked for
    // but did not take place.
    if (presentingViewController() != from) {
        // Nobody could ever answer a sheet that is not on screen: the requests fail instead of waiting.
        ns::log("login dialog: no window to present the sheet in; the credentials are refused");
        // With nothing presented, dismiss() calls viewDidDisappear directly, which frees the slot
        // for the next request before show() returns.
        cancelAuthenticationFromDialog();
        return;
    }
    showTitle();
    if (auto* first = usernameField()) first->becomeFirstResponder();
}

void ZRAuthenticationDialog::buildTable() {
    tableView_ = ui::makeView<ui::TableView>(cg::Rect{}, ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    auto me = std::static_pointer_cast<ZRAuthenticationDialog>(shared_from_this());
    // The sheet owns the table, so the table refers back to it weakly.
    tableView_->setDataSource(ns::Weak<ui::TableViewDataSource>(me));
    tableView_->setDelegate(ns::Weak<ui::TableViewDelegate>(me));
    // The order of the fields is fixed: User 0, Password 1, Domain 2. The field accessors and
    // cellForRowAtIndexPath find them by these positions, and cells_ runs parallel to fields_.
    fields_.clear();
    cells_.clear();
    fields_.push_back(makeField("User", false));
    fields_.push_back(makeField("Password", true));
    if (isNTLM()) fields_.push_back(makeField("Domain", false));
    for (auto& f : fields_) {
        auto cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, std::nullopt);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto* content = cell->contentView();
        // Leaves 10 points on each side: a content view of 320 by 44 gives a field of 300 by 24 at
        // (10, 10). The flexible width and height keep that margin when the cell is resized.
        f->setFrame(cg::rectInset(content->bounds(), kFieldInset, kFieldInset));
        f->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        content->addSubview(f);
        cells_.push_back(cell);
    }
}

// Names the host that wants the credentials, the proxy's or the URL's; empty when it is not known.
std::string ZRAuthenticationDialog::titleText() const {
    if (type_ == ProxyAuthentication) return request_->proxyHost().value_or("");
    auto url = request_->url();
    return url ? url->host().value_or("") : "";
}

std::string ZRAuthenticationDialog::promptText() const { return item_ ? item_->prompt().value_or("") : ""; }

std::optional<std::string> ZRAuthenticationDialog::realm() const {
    return type_ == ProxyAuthentication ? request_->proxyAuthenticationRealm() : request_->authenticationRealm();
}

std::string ZRAuthenticationDialog::headerText() const { return realm().value_or(""); }

std::string ZRAuthenticationDialog::footerText() const {
    auto scheme =
        type_ == ProxyAuthentication ? request_->proxyAuthenticationScheme() : request_->authenticationScheme();
    auto url = request_->url();
    bool basic = scheme && *scheme == cfnet::kHTTPAuthenticationSchemeBasic;
    bool https = url && url->scheme() && *url->scheme() == "https";
    return basic && !https ? "Password will be sent in the clear." : "Password will be sent securely.";
}

// buildTable adds the Domain field on the same isNTLM() test, so sections and cells agree as long
// as the request's scheme stays the same.
int ZRAuthenticationDialog::numberOfSections() const { return isNTLM() ? 2 : 1; }

double ZRAuthenticationDialog::headerHeight() const { return isPad() ? 54 : 30; }

double ZRAuthenticationDialog::tableBottomInset() const { return tableView_ ? tableView_->contentInset().bottom : 0; }

// The three accessors give null before buildTable has run, and domainField also when the scheme
// was not NTLM. Login reads a missing field as empty text.
ui::TextField* ZRAuthenticationDialog::usernameField() const { return fields_.size() > 0 ? fields_[0].get() : nullptr; }
ui::TextField* ZRAuthenticationDialog::passwordField() const { return fields_.size() > 1 ? fields_[1].get() : nullptr; }
ui::TextField* ZRAuthenticationDialog::domainField() const { return fields_.size() > 2 ? fields_[2].get() : nullptr; }

// ----- The table's data source and delegate -----

long ZRAuthenticationDialog::numberOfRowsInSection(ui::TableView&, long section) {
    if (section == 0) return 2;
    return section == 1 && isNTLM() ? 1 : 0;
}

ns::Ref<ui::TableViewCell> ZRAuthenticationDialog::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // Flattens the path to a position in cells_: (0,1) gives 1, the password, and (1,0) gives 2 +
    // 0 = 2, the domain. A position past the end, such as 2 when there are only two cells, yields
    // nil.
    std::size_t index = std::size_t(path.section == 0 ? path.row : 2 + path.row);
    return index < cells_.size() ? cells_[index] : nullptr;
}

std::optional<std::string> ZRAuthenticationDialog::titleForHeaderInSection(ui::TableView&, long section) {
    if (section != 0) return std::nullopt;
    return realm();
}

std::optional<std::string> ZRAuthenticationDialog::titleForFooterInSection(ui::TableView&, long section) {
    // The footer belongs to the last section: section 0 normally, section 1 with NTLM, where it
    // stands below the domain row. heightForFooterInSection uses the same test and has to keep
    // matching it.
    if (section != numberOfSections() - 1) return std::nullopt;
    return footerText();
}

std::optional<double> ZRAuthenticationDialog::heightForHeaderInSection(ui::TableView&, long section) {
    if (section != 0) return std::nullopt;
    return headerHeight();
}

std::optional<double> ZRAuthenticationDialog::heightForFooterInSection(ui::TableView&, long section) {
    if (section != numberOfSections() - 1) return std::nullopt;
    return kFooterHeight;
}

// ----- Layout -----

void ZRAuthenticationDialog::showTitle() {
    // The bar, its item and the table are all made in show(), so before that there is nothing to
    // lay out.
    if (!bar_) return;
    if (portrait(ui::Device::currentDevice()->orientation())) {
        item_->setPrompt(type_ == ProxyAuthentication ? "Login to this secure proxy server."
                                                      : "Login to this secure server.");
    } else {
        item_->setPrompt(std::nullopt);
    }
    auto b = view()->bounds();
    double top = ui::Application::sharedApplication()->statusBarFrame().size.height;
    // Measured only after the prompt has been set or cleared, because a navigation bar with a
    // prompt is taller.
    double barHeight = bar_->sizeThatFits(cg::Size{b.size.width, 0}).height;
    bar_->setFrame(cg::makeRect(0, top, b.size.width, barHeight));
    // The table takes what the status bar and the bar leave: in a view 480 high with top 20 and a
    // bar of 74 it starts at 94 and is 386 high. The max keeps the height from going negative in a
    // very small view.
    tableView_->setFrame(
        cg::makeRect(0, top + barHeight, b.size.width, std::max(0.0, b.size.height - top - barHeight)));
    view()->layoutIfNeeded();  // the bar places its items and the table its rows now
}

// Turns the view itself with a transform inside its superview. It is wired up only off the pad,
// and does nothing while the view is not in a superview.
void ZRAuthenticationDialog::orientationChanged() {
    if (!isViewLoaded() || !view()->superview()) return;
    auto host = view()->superview()->bounds();
    // An orientation that none of the cases names leaves the sheet upright.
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
    // Sideways, the view's own width runs along the host's height: in a host of 320 by 480 the
    // bounds become 480 by 320, and the quarter turn makes them cover the host again.
    cg::Size size = landscape ? cg::Size{host.size.height, host.size.width} : host.size;
    auto* v = view().get();
    // The block captures locals by reference, so it has to run before this method returns.
    ui::ViewAnimation::animate(kAnimationDuration, [&] {
        // Sets bounds and center instead of the frame, which is not meaningful for a view whose
        // transform is not the identity.
        v->setTransform(cg::affineTransformMakeRotation(angle));
        v->setBounds(cg::makeRect(0, 0, size.width, size.height));
        v->setCenter(cg::Point{host.size.width / 2, host.size.height / 2});
        // Has to follow setBounds, since it lays out from the new bounds; inside the block, the
        // bar and the table move along with the turn.
        showTitle();
    });
}

void ZRAuthenticationDialog::keyboardWillShow(const ns::Ref<ns::Notification>& note) {
    // The observer is registered when the sheet is initialized, so a keyboard may come up before
    // the table exists.
    if (isPad() || !tableView_ || !note->userInfo()) return;
    auto* frame = ns::as<ui::Value>(note->userInfo()->objectForStringKey(ui::kKeyboardFrameEndUserInfoKey));
    if (!frame) return;
    double height = frame->rectValue().size.height;
    auto inset = tableView_->contentInset();
    // Replaces the inset instead of adding to it: a keyboard that goes from 216 to 253 high leaves
    // 253, not 469. The other three edges keep their values.
    inset.bottom = height;
    tableView_->setContentInset(inset);
    auto indicators = tableView_->scrollIndicatorInsets();
    indicators.bottom = height;
    tableView_->setScrollIndicatorInsets(indicators);
}
