// A view that shows web pages: it loads a request through URL loading (the request's cache policy
// and time-out, the shared cookie storage) or an HTML string with a base address, lays the page out
// and draws it inside its scroll view, keeps a back-forward list, follows links and submits forms
// when tapped, puts a text field over a text or password input that is tapped (what is typed there is
// the input's value, and the return key submits its form), detects telephone numbers and links when
// asked, and answers the scripts the app
// evaluates. Its delegate is asked before every navigation and every redirect hop, and hears when a
// load starts, finishes (after every picture has loaded or failed and the page was laid out again)
// or fails. Main thread only; callbacks come on the main run loop. Destroying the view cancels its
// loads; no delegate method runs after that.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Error.h"
#include "platform/ns/URLConnection.h"
#include "platform/ns/URLRequest.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/web/DataDetectors.h"
#include "platform/ui/web/WebPage.h"

namespace ui {

class WebDocumentView;
class WebScript;

enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

class WebView;

/// Optional methods: the defaults allow every load and ignore the events.
class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView&, const ns::Ref<ns::URLRequest>&, WebViewNavigationType) {
        return true;
    }
    /// Whether the page that answered is shown; a refused one ends the load as failed (frame load
    /// interrupted) and leaves the page shown before.
    virtual bool shouldShowResponse(WebView&, const ns::Ref<ns::URLResponse>&) { return true; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const ns::Ref<ns::Error>&) {}
};

/// Errors of the web view itself (URL loading's own errors keep their domain).
inline constexpr const char* kWebViewErrorDomain = "WebViewErrorDomain";
enum : long {
    WebViewErrorFrameLoadInterrupted = 102,  // the delegate refused a redirect or the answer
    WebViewErrorPageTooLarge = 103,
};

class WebView : public View {
  public:
    std::string className() const override { return "UIWebView"; }
    WebView();
    void initWithFrame(const cg::Rect& frame) override;
    ~WebView() override;

    /// The scroll view that holds the page; the web view's first subview.
    ScrollView& scrollView() const { return *scrollView_; }
    const ns::Ref<ScrollView>& scrollViewRef() const { return scrollView_; }

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<WebViewDelegate>& d) { delegate_ = d; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool s);
    unsigned dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(unsigned types) { dataDetectorTypes_ = types; }
    /// Whether the view's page, form and picture answers may go to the shared disk cache (default yes).
    /// A login page turns it off: its addresses and answers carry tokens and codes.
    bool cachesLoads() const { return cachesLoads_; }
    void setCachesLoads(bool caches) { cachesLoads_ = caches; }

    // Loading.
    void loadRequest(const ns::Ref<ns::URLRequest>& request);
    void loadHTMLString(const std::string& html, const ns::Ref<ns::URL>& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const { return loading_; }
    /// True while any web view is loading a page or its pictures (scripted runs wait for them to end).
    static bool isAnyLoading();
    /// The request of the page shown (or being loaded).
    ns::Ref<ns::URLRequest> request() const { return request_; }

    /// Runs a script against the page; "" for errors, time-outs and results without a value.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    /// How long one script may run (seconds of wall clock).
    void setScriptBudget(double seconds);

    // Driving the page as a person would (tests, scripted input).
    std::vector<WebPage::Link> links() const;
    /// Follows the index-th link (document order); false when there is none.
    bool followLinkAtIndex(std::size_t index);
    /// Follows the first link whose text is `text` (spaces at the ends ignored).
    bool followLinkWithText(const std::string& text);
    /// Fills the first field named `name`.
    bool fillField(const std::string& name, const std::string& value);
    std::optional<std::string> fieldValue(const std::string& name) const;
    /// Submits the index-th form.
    bool submitFormAtIndex(std::size_t index);
    /// What a tap at a page point does (text input, link, submit button, detected number or link).
    void tapAtPagePoint(cg::Point p);
    /// The text field over the input being typed into; nil while none is.
    TextField* editingField() const { return editingInput_ ? inputField_.get() : nullptr; }
    /// The page's content height (0 before a page is shown).
    double pageHeight() const;
    WebPage* page() const { return page_.get(); }

    void layoutSubviews() override;

    // Internal: the loaders report here.
    struct Loader;
    struct ImageLoader;

  private:
    struct Entry {
        ns::Ref<ns::URLRequest> request;
        std::optional<std::string> html;  // a string load
        ns::Ref<ns::URL> baseURL;
    };

    void setLoading(bool loading);
    bool askDelegate(const ns::Ref<ns::URLRequest>& request, WebViewNavigationType type);
    void navigate(const Entry& entry, WebViewNavigationType type, std::optional<std::size_t> historyIndex);
    void followHref(const std::string& href, WebViewNavigationType type);
    void submit(const WebFormSubmission& submission);
    void cancelLoads(bool reportInterruption);
    void startLoad(const Entry& entry, WebViewNavigationType type, std::optional<std::size_t> historyIndex);
    void reportStart(unsigned generation);
    bool redirectAllowed(unsigned generation, const ns::Ref<ns::URLRequest>& request);
    void pageLoaded(unsigned generation, const ns::Ref<ns::URLResponse>& response, const std::string& bytes,
                    const ns::Ref<ns::URLRequest>& finalRequest);
    void loadFailed(unsigned generation, const ns::Ref<ns::Error>& error);
    void commit(const std::string& html, const ns::Ref<ns::URL>& baseURL);
    void startImages();
    void imageDone(unsigned generation, const std::string& address, const ns::Ref<cg::Image>& image);
    void finish(unsigned generation);
    void layoutPage();
    void placeDocument();
    void beginEditingInput(const WebPage::TextInputHit& hit);
    void endEditingInput();
    void placeInputField();

    std::weak_ptr<WebViewDelegate> delegate_;
    ns::Ref<ScrollView> scrollView_;
    ns::Ref<WebDocumentView> documentView_;
    ns::Ref<ImageView> topShadow_, bottomShadow_;
    std::shared_ptr<WebPage> page_;
    ns::Ref<TextField> inputField_;
    litehtml::element::ptr editingInput_;
    std::shared_ptr<WebImageMap> images_ = std::make_shared<WebImageMap>();
    std::unique_ptr<WebScript> script_;
    double scriptBudget_ = 0.5;
    bool scalesPageToFit_ = false;
    bool cachesLoads_ = true;
    unsigned dataDetectorTypes_ = DataDetectorTypePhoneNumber;
    bool loading_ = false, startReported_ = false;
    unsigned generation_ = 0;
    double laidOutWidth_ = -1;
    ns::Ref<ns::URLRequest> request_;
    ns::Ref<ns::URLConnection> connection_;
    std::vector<ns::Ref<ns::URLConnection>> imageConnections_;
    std::size_t imagesPending_ = 0;
    // What the load in flight will do to the back-forward list when it commits.
    Entry pendingEntry_;
    WebViewNavigationType pendingType_ = WebViewNavigationType::Other;
    std::optional<std::size_t> pendingIndex_;
    std::vector<Entry> history_;
    std::size_t historyIndex_ = 0;  // valid when history_ is not empty
};

}  // namespace ui
