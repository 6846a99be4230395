// The request engine's own login sheet, for a server or a proxy that asks for credentials nobody
// else supplied. One sheet at a time: requests that need the same credentials (same host, port,
// scheme and realm) are answered by the same login or cancel; others wait their turn and get a sheet
// of their own once this one has gone. Registered with the engine at start-up (registerWithRequestEngine),
// so that the engine itself needs no views. Main thread only; the answers reach each request through
// retryUsingSuppliedCredentials / cancelAuthentication, which hop to its network thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "net/ZRHTTPRequest.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/AlertHost.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

class ZRAuthenticationDialog : public ns::Object {
  public:
    /// 0 server, 1 proxy.
    enum { ServerAuthentication = 0, ProxyAuthentication = 1 };
    static constexpr double kAnimationDuration = 0.3;

    std::string className() const override { return "ZRAuthenticationDialog"; }
    ~ZRAuthenticationDialog() override;

    /// Makes this class the engine's login dialog (the program calls it once at start-up).
    static void registerWithRequestEngine();
    /// A sheet for the request when none is shown; else the request waits in the list.
    static void presentAuthenticationDialogForRequest(const ns::Ref<ZRHTTPRequest>& request);
    /// The sheet on screen, or nil.
    static ns::Ref<ZRAuthenticationDialog> currentDialog();
    /// Requests waiting for a sheet, oldest first.
    static std::vector<ns::Ref<ZRHTTPRequest>> waitingRequests();
    /// Takes the first waiting request that still waits and presents a sheet for it.
    static void presentNextDialog();
    /// Dismisses the sheet on screen, if any.
    static void dismissCurrentDialog();
    /// Tests: no sheet, no waiting requests (what is on screen is removed without answers).
    static void resetForTesting();

    const ns::Ref<ZRHTTPRequest>& request() const { return request_; }
    int type() const { return type_; }
    bool didEnableRotationNotifications() const { return didEnableRotationNotifications_; }

    /// Lays out the bar and the fields for the request and shows the sheet (animated).
    void show();
    /// The bar's prompt line for the orientation, and the fields below the bar.
    void showTitle();
    /// Turns the sheet to the status bar's orientation (animated).
    void orientationChanged();
    void keyboardWillShow(const ns::Ref<ns::Notification>& note);

    // The sheet's parts (for its actions and for tests).
    ui::View* view() const { return view_.get(); }
    ui::TextField* usernameField() const;
    ui::TextField* passwordField() const;
    /// Only when the scheme is NTLM.
    ui::TextField* domainField() const;
    ui::NavigationBar* navigationBar() const { return bar_.get(); }
    /// The bar's system Cancel item (left) and its "Login" item (done style, right).
    ui::BarButtonItem* cancelItem() const { return cancelItem_.get(); }
    ui::BarButtonItem* loginItem() const { return loginItem_.get(); }
    std::string titleText() const;
    /// Empty when the bar shows no prompt.
    std::string promptText() const;
    std::string headerText() const;
    std::string footerText() const;
    /// Sections of the table: 1, or 2 with the domain row for NTLM.
    int numberOfSections() const;
    double headerHeight() const;
    /// The bottom inset the keyboard asked for (its height).
    double tableBottomInset() const { return tableBottomInset_; }

    /// The waiting requests that this sheet's answer serves, then the sheet's own request, last.
    std::vector<ns::Ref<ZRHTTPRequest>> requestsRequiringTheseCredentials() const;
    void loginWithCredentialsFromDialog();
    void cancelAuthenticationFromDialog();
    void dismiss();

  private:
    void init(const ns::Ref<ZRHTTPRequest>& request, int type);
    bool isNTLM() const;
    void layoutTable();
    void didDisappear();
    ns::Ref<ui::TextField> makeField(const std::string& placeholder, bool secure);
    ns::Ref<ui::Label> makeSectionLabel(const std::string& text);

    ns::Ref<ZRHTTPRequest> request_;
    int type_ = ServerAuthentication;
    bool didEnableRotationNotifications_ = false;
    bool dismissing_ = false;
    ns::Ref<ui::View> view_;  // the sheet, covering the window it is presented over
    ns::Ref<ui::NavigationBar> bar_;
    ns::Ref<ui::NavigationItem> item_;  // title, prompt, cancel and login
    ns::Ref<ui::BarButtonItem> cancelItem_, loginItem_;
    ns::Ref<ui::View> tableView_;  // the grouped table: header, rows, footer
    ns::Ref<ui::Label> headerLabel_, footerLabel_;
    std::vector<ns::Ref<ui::TextField>> fields_;
    double tableBottomInset_ = 0;
    ui::AlertHost presentingHost_;
    ns::Id keyboardObserver_, orientationObserver_;
};
