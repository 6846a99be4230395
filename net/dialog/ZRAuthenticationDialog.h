// The request engine's own login sheet, for a server or a proxy that asks for credentials nobody
// else supplied: a view controller presented modally (a form sheet on a pad) from a hidden controller
// in the application's first window, holding a navigation bar over a grouped table of text fields.
// One sheet at a time: requests that need the same credentials (same host, port, scheme and realm)
// are answered by the same login or cancel; others wait their turn and get a sheet of their own once
// this one's view has disappeared. Registered with the engine at start-up (registerWithRequestEngine),
// so that the engine itself needs no views. Main thread only; the answers reach each request through
// retryUsingSuppliedCredentials / cancelAuthentication, which hop to its network thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "net/ZRHTTPRequest.h"
#include "net/dialog/ZRAutorotatingViewController.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class ZRAuthenticationDialog : public ZRAutorotatingViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
  public:
    /// 0 server, 1 proxy.
    enum { ServerAuthentication = 0, ProxyAuthentication = 1 };
    static constexpr double kAnimationDuration = ui::ViewController::kPresentationDuration;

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

    void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) override;
    const ns::Ref<ZRHTTPRequest>& request() const { return request_; }
    int type() const { return type_; }
    bool didEnableRotationNotifications() const { return didEnableRotationNotifications_; }
    /// The hidden controller the sheet is presented from, made on first use.
    ui::ViewController* presentingController();

    /// Builds the bar and the table for the request and presents the sheet (animated).
    void show();
    /// The bar's prompt line for the orientation, and the table below the bar.
    void showTitle();
    /// Turns the sheet to the status bar's orientation (animated).
    void orientationChanged();
    void keyboardWillShow(const ns::Ref<ns::Notification>& note);
    /// The sheet has gone: the next waiting request gets its turn.
    void viewDidDisappear(bool animated) override;

    // The sheet's parts (for its actions and for tests).
    ui::TableView* tableView() const { return tableView_.get(); }
    /// The text fields of rows (0,0), (0,1) and, only when the scheme is NTLM, (1,0).
    ui::TextField* usernameField() const;
    ui::TextField* passwordField() const;
    ui::TextField* domainField() const;
    ui::NavigationBar* navigationBar() const { return bar_.get(); }
    /// The bar's system Cancel item (left) and its "Login" item (done style, right).
    ui::BarButtonItem* cancelItem() const { return cancelItem_.get(); }
    ui::BarButtonItem* loginItem() const { return loginItem_.get(); }
    std::string titleText() const;
    /// Empty when the bar shows no prompt.
    std::string promptText() const;
    /// Section 0's header: the realm.
    std::string headerText() const;
    /// The last section's footer.
    std::string footerText() const;
    /// Sections of the table: 1, or 2 with the domain row for NTLM.
    int numberOfSections() const;
    double headerHeight() const;
    /// The table's bottom content inset (the keyboard's height once it has come up).
    double tableBottomInset() const;

    // The table's data source and delegate.
    long numberOfSectionsInTableView(ui::TableView&) override { return numberOfSections(); }
    long numberOfRowsInSection(ui::TableView&, long section) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, long section) override;
    std::optional<std::string> titleForFooterInSection(ui::TableView&, long section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long section) override;

    /// The waiting requests that this sheet's answer serves, then the sheet's own request, last.
    std::vector<ns::Ref<ZRHTTPRequest>> requestsRequiringTheseCredentials() const;
    void loginWithCredentialsFromDialog();
    void cancelAuthenticationFromDialog();
    void dismiss();

  protected:
    ZRAuthenticationDialog() = default;
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);

  private:
    void setRequest(const ns::Ref<ZRHTTPRequest>& request, int type);
    bool isNTLM() const;
    /// The realm of the challenge this sheet answers (the proxy's for a proxy sheet).
    std::optional<std::string> realm() const;
    void buildTable();
    void finished();
    ns::Ref<ui::TextField> makeField(const std::string& placeholder, bool secure);

    ns::Ref<ZRHTTPRequest> request_;
    int type_ = ServerAuthentication;
    bool didEnableRotationNotifications_ = false;
    bool dismissing_ = false;
    ns::Ref<ui::ViewController> presentingController_;
    ns::Ref<ui::NavigationBar> bar_;
    ns::Ref<ui::NavigationItem> item_;  // title, prompt, cancel and login
    ns::Ref<ui::BarButtonItem> cancelItem_, loginItem_;
    ns::Ref<ui::TableView> tableView_;
    std::vector<ns::Ref<ui::TableViewCell>> cells_;  // one per row, kept so typed text survives scrolling
    std::vector<ns::Ref<ui::TextField>> fields_;
    ns::Id keyboardObserver_, orientationObserver_;
};
