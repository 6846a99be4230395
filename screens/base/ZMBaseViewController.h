// The base of every screen of the app: its own request model, the bar look and bar buttons, the
// sliding search bar, the strip of category buttons, the failure toast, the alert offered for a
// pushed message, and through its collaborators the HTML rewriting of list cells and detail pages, its own
// hex colour parser (BaseHTML.h) and the share sheet (ShareSheet.h). Each screen calls the pieces it needs
// from its own viewDidLoad. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CommonModel.h"
#include "platform/cg/ImageSourceURL.h"
#include "platform/ns/Array.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/graphics/Color.h"
#include "screens/base/ShareSheet.h"

class ZRHTTPRequest;

namespace ui {
class TableView;
class WebView;
}  // namespace ui

class ZMBaseViewController : public ui::ViewController,
                             public ui::TextFieldDelegate,
                             public ui::AlertViewDelegate,
                             public ui::ActionSheetDelegate {
  public:
    std::string className() const override { return "ZMBaseViewController"; }

    void viewDidLoad() override;

    // ---- the bar ----
    void initNavigationBar();
    void NaviBarShowLogo();
    void addLeftBarButtonItem(ui::Control::Action action, const std::string& imageName,
                              const std::string& highlightedImageName, const std::optional<std::string>& title,
                              bool isNeedAddNilButton);
    void addRightBarButtonItem(ui::Control::Action action, const std::string& imageName,
                               const std::string& highlightedImageName, const std::optional<std::string>& title);
    /// One button per record ("imageName", "highlightedImageName"), tagged 1..n from left to right.
    void addRightBarButtonItems(ui::Control::Action action, const ns::Ref<ns::Array>& imageNames);
    void addButtonReturn(ui::Control::Action action);
    void addHintNotification(const std::optional<std::string>& ignored);
    void deleteNewsImage();

    // ---- search bar and category strip ----
    void searchBarMove(double y);
    void initCatalogView();
    /// Rebuilds the strip from category records ("categoryname", "id"); the first one is selected.
    void createSortButtons(const ns::Ref<ns::Array>& categories);
    virtual void skipOneSpace(ui::Control&) {}
    virtual void selectSortButton(ui::Control&) {}
    virtual void contentSizeDidChange(const std::optional<std::string>&) {}

    // ---- the waiting overlay ----
    void waiting(const std::string& title, const std::string& status);
    /// 2.5 s later, on the main queue: the overlay goes with "加载完成", unless the screen is gone or a
    /// show was asked for meanwhile (that show's work closes it).
    void dismissWaiting();
    /// The overlay goes now, without its mark or animation: for a failure that an alert then tells.
    static void closeWaitingAtOnce();

    // ---- text fields ----
    bool textFieldShouldClear(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    // ---- colours and HTML ----
    static double colorComponentFrom(const std::string& text, std::size_t start, std::size_t length);
    /// "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB" (alpha first); any other length is fully transparent.
    static ns::Ref<ui::Color> colorWithHexString(const std::string& text);
    /// Plain text of HTML for list cells and share texts.
    static std::string flattenHTML(const std::string& html);
    /// The detail page with each picture fitted to a 300-point-wide view.
    static std::string webViewflattenHTML(const std::string& html);
    /// The limits of fetching the pixel size of a picture without size attributes (tests shorten them).
    static void setImageSizeLimitsForTesting(const std::optional<cg::ImageSourceURLLimits>& limits);
    static void EnabledWebViewScroll(ui::View& webView);

    // ---- requests ----
    /// The response body as JSON, or nil for a body that is not UTF-8 JSON.
    ns::Id parseJsonRequest(const ns::Ref<ZRHTTPRequest>& request);
    /// The default failure callback: the toast when the request carries an error.
    virtual void requestFailed(const ns::Ref<ZRHTTPRequest>& request);
    /// requestFailed on this screen while it lives, for FatherModel's failure side.
    FatherModel::Callback failureCallback();

    // ---- pushed messages ----
    /// The alert offering a pushed message, tagged with the message id.
    void thePushOperation(const std::optional<std::string>& title, const std::optional<std::string>& msg, long infoid);
    /// Answers only the push alerts this screen showed: a subclass's own alerts (whatever their tag)
    /// are left to the subclass.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override;
    /// Whether the alert is a push alert this screen showed and has not yet been answered.
    bool isPushAlert(const ui::AlertView& alert) const;
    void returnDetailsViewController(long infoid);

    // ---- the share sheet ----
    void popUpActionSheet();
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long buttonIndex) override;
    void shareWeiXin();
    /// The sheet on show (nil once dismissed or before the first one).
    ui::ActionSheet* shownActionSheet() const;
    /// The object's text when it is one (a number or anything else is no text).
    static std::optional<std::string> textOf(const ns::Id& object);
    /// The app's name as the share texts give it.
    static std::string appDisplayName();
    /// "我在<app>客户端查看<title>,下载地址:<link>", cut to 100 UTF-16 units without splitting a pair.
    std::string shareText() const;

    // Fields, as the screens use them.
    ns::Ref<CommonModel> commonModel;
    ns::Ref<ui::ImageView> searchBarImageView;
    ns::Ref<ui::TextField> searchTextField;
    ns::Ref<ui::ImageView> catalogBgView;
    int currentSeletedTag = 0;
    ns::Ref<ui::Button> leftCatalogBtn;
    bool isWeiXin = false;
    ns::Ref<ui::ImageView> newsTipImageView;
    ns::Ref<ui::TableView> viewChooseTableView;

    ns::Ref<ui::ScrollView> catalogView;
    // The share inputs: the detail screen fills them before popUpActionSheet. shareContent may hold
    // something other than text (a record's value as it came); it is sent as "" then.
    std::optional<std::string> shareTitleName;
    ns::Id shareContent;
    std::optional<std::string> shareImageUrl;
    std::optional<std::string> shareContentID;
    std::optional<std::string> shareType;
    ns::Ref<ui::ImageView> pushImageView;

  private:
    std::shared_ptr<ZMBaseViewController> self();
    ns::Ref<ui::Button> imageButton(const std::string& imageName, const std::string& highlightedImageName,
                                    const std::optional<std::string>& title, ui::Control::Action action);

    ShareSheet shareSheet_;
    // The push alerts shown and not yet answered, known by identity: their tag is a message id,
    // which any number a subclass tags its own alerts with can equal.
    std::vector<std::weak_ptr<ui::AlertView>> pushAlerts_;
};
