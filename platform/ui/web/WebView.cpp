/*
 * Carries a web view from a request to a finished page and handles what the user does with it.
 * navigate() asks the delegate, startLoad() opens a connection or queues given HTML, commit()
 * builds the page and settles the history, and startImages() leads to finish(). Each load has a
 * generation number; callbacks compare it with generation_ and drop out once a newer load, a
 * cancel or a failure has raised it. layoutPage() fits the page to the view, and placeDocument()
 * keeps a document view over the visible part. One text field, laid over the page, takes typing
 * for its inputs.
 */
#include "platform/ui/web/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/cg/ImageSource.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/web/WebDocumentView.h"
#include "platform/ui/web/WebFormRequest.h"
#include "platform/ui/web/WebScript.h"

namespace ui {

namespace {

// 8 << 20 is 8,388,608 bytes. A page past this limit fails its load, while a picture past the next
// one only counts as a failed picture.
constexpr std::size_t kMaxPageBytes = std::size_t(8) << 20;
constexpr std::size_t kMaxImageBytes = std::size_t(8) << 20;
// Counts loads started; addresses beyond it are entered as nil pictures and not fetched.
constexpr std::size_t kMaxImagesPerPage = 64;
// Also the number of one-point rows drawn by shadowImage(), so it should stay a whole number.
constexpr double kShadowHeight = 8;

// Text of nothing but white space gives "". The casts matter because isspace() is undefined for
// negative char values, which UTF-8 bytes can be.
std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A nil address or one without a scheme gives "", so callers compare without null checks; "HTTP"
// gives "http".
std::string schemeOf(const ns::Ref<ns::URL>& url) { return url && url->scheme() ? lowered(*url->scheme()) : ""; }

// For failures the view decides on itself, such as a refused response or a page that is too large.
ns::Ref<ns::Error> webError(long code, const std::string& text, const ns::Ref<ns::URL>& url) {
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str(text), ns::kLocalizedDescriptionKey);
    if (url) info->setObject(ns::str(url->absoluteString()), "NSErrorFailingURLStringKey");
    return ns::Error::make(kWebViewErrorDomain, code, info);
}

// Differs from webError() only in its domain: a cancelled load is reported among the URL loading
// errors.
ns::Ref<ns::Error> urlError(long code, const std::string& text, const ns::Ref<ns::URL>& url) {
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str(text), ns::kLocalizedDescriptionKey);
    if (url) info->setObject(ns::str(url->absoluteString()), "NSErrorFailingURLStringKey");
    return ns::Error::make(ns::kURLErrorDomain, code, info);
}

// The charset a page names for itself in its first bytes (<meta charset> or http-equiv).
std::optional<std::string> sniffCharset(const std::string& bytes) {
    // Only the first 2048 bytes are searched, and the name comes back in lower case: <meta
    // charset="GBK"> gives "gbk".
    std::string head = lowered(bytes.substr(0, 2048));
    auto at = head.find("charset=");
    if (at == std::string::npos) return std::nullopt;
    // Skips the 8 characters of "charset=", then an opening quote or blanks if there are any.
    at += 8;
    while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' ')) ++at;
    std::size_t end = at;
    while (end < head.size() &&
           (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_'))
        ++end;
    if (end == at) return std::nullopt;
    return head.substr(at, end - at);
}

// Page bytes as UTF-8: the response's charset, else the page's own, else UTF-8, else GB18030 (the
// pages here are Chinese); bytes that fit none come through replaced, never dropping the page.
std::string decodePage(const std::string& bytes, const ns::Ref<ns::URLResponse>& response) {
    // Candidates in order of preference. An unknown name, or one whose encoding does not fit the
    // bytes, falls through to the next.
    std::vector<std::string> names;
    if (response && response->textEncodingName()) names.push_back(*response->textEncodingName());
    if (auto own = sniffCharset(bytes)) names.push_back(*own);
    for (const auto& name : names) {
        if (auto enc = ns::encodingForIANACharsetName(name)) {
            if (auto text = ns::stringWithBytes(bytes, *enc)) return *text;
        }
    }
    // UTF-8 goes before GB18030 because GB-encoded Chinese is seldom valid UTF-8, while UTF-8 text
    // can often pass as GB18030 and come out as the wrong characters.
    if (auto text = ns::stringWithBytes(bytes, ns::UTF8StringEncoding)) return *text;
    if (auto text = ns::stringWithBytes(bytes, ns::GB18030StringEncoding)) return *text;
    std::string out;
    // Works byte by byte, so a three-byte character turns into three question marks and the output
    // is plain ASCII.
    for (unsigned char c : bytes) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The characters replaced are ASCII and never occur inside a UTF-8 multi-byte sequence, so going
// byte by byte leaves other text whole.
std::string escapeHTML(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// A soft vertical shade for the edges of the page, dark at `darkAtTop`'s end.
ns::Ref<Image> shadowImage(bool darkAtTop) {
    graphicsBeginImageContextWithOptions(cg::Size{1, kShadowHeight}, false, 1);
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) return nullptr;
    for (int i = 0; i < static_cast<int>(kShadowHeight); ++i) {
        // k runs from 1/8 to 1 and is squared for a soft fall-off. Dark at the top, row 0 has k =
        // 1 and alpha 0.25, and row 7 has k = 1/8 and alpha of about 0.004.
        double k = (darkAtTop ? kShadowHeight - i : i + 1) / kShadowHeight;
        ctx->setRGBFillColor(0, 0, 0, 0.25 * k * k);
        ctx->fillRect(cg::Rect(0, i, 1, 1));
    }
    auto image = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    return image;
}

}  // namespace

// ----- Loaders: they hold the view weakly and speak only for the load they were made for -----

struct WebView::Loader : ns::URLConnectionDelegate {
    std::weak_ptr<WebView> view;
    unsigned generation = 0;
    std::string body;
    ns::Ref<ns::URLResponse> response;
    // `refused` marks a redirect that was turned down, `done` an outcome already handled; once
    // `done` is set, data, finish and failure callbacks do nothing.
    bool refused = false, done = false, cacheable = true;

    ns::Ref<ns::URLRequest> willSendRequest(ns::URLConnection&, const ns::Ref<ns::URLRequest>& request,
                                            const ns::Ref<ns::URLResponse>& redirectResponse) override {
        // With no redirect response this is the first request, which navigate() has already put to
        // the delegate.
        if (!redirectResponse) return request;
        auto v = view.lock();
        if (!v || !v->redirectAllowed(generation, request)) {
            // The load is not failed here: later body bytes are dropped, and didFinishLoading()
            // turns the mark into an interruption error.
            refused = true;
            return nullptr;
        }
        return request;
    }
    void didReceiveResponse(ns::URLConnection&, const ns::Ref<ns::URLResponse>& r) override { response = r; }
    std::optional<ns::CachedURLResponse> willCacheResponse(ns::URLConnection&,
                                                           const ns::CachedURLResponse& cached) override {
        if (!cacheable) return std::nullopt;
        return cached;
    }
    void didReceiveData(ns::URLConnection& c, const ns::Ref<ns::Data>& d) override {
        if (done || refused) return;
        // Checked before appending, so the body never grows past the limit; exactly 8,388,608
        // bytes still pass.
        if (body.size() + d->length() > kMaxPageBytes) {
            // Set before cancelling, so a callback that follows the cancel cannot report a second
            // outcome.
            done = true;
            c.cancel();
            if (auto v = view.lock())
                v->loadFailed(generation, webError(WebViewErrorPageTooLarge, "The page is too large.",
                                                   c.currentRequest() ? c.currentRequest()->url : nullptr));
            return;
        }
        body.append(reinterpret_cast<const char*>(d->bytes()), d->length());
    }
    void didFinishLoading(ns::URLConnection& c) override {
        if (done) return;
        done = true;
        auto v = view.lock();
        if (!v) return;
        // After redirects this is the last request followed, and pageLoaded() stores it in place
        // of the one first asked for.
        auto current = c.currentRequest();
        if (refused) {
            v->loadFailed(generation, webError(WebViewErrorFrameLoadInterrupted, "Frame load interrupted",
                                               current ? current->url : nullptr));
            return;
        }
        v->pageLoaded(generation, response, body, current);
    }
    void didFailWithError(ns::URLConnection&, const ns::Ref<ns::Error>& e) override {
        if (done) return;
        done = true;
        if (auto v = view.lock()) v->loadFailed(generation, e);
    }
};

struct WebView::ImageLoader : ns::URLConnectionDelegate {
    std::weak_ptr<WebView> view;
    unsigned generation = 0;
    std::string address;
    std::string body;
    // Stays 200 for a response that is not HTTP, which is then judged by its body alone.
    int status = 200;
    bool done = false, cacheable = true;

    std::optional<ns::CachedURLResponse> willCacheResponse(ns::URLConnection&,
                                                           const ns::CachedURLResponse& cached) override {
        if (!cacheable) return std::nullopt;
        return cached;
    }

    // The single way out for success and failure. A loader reports at most once, so it lowers the
    // view's pending count at most once.
    void report(const ns::Ref<cg::Image>& image) {
        if (done) return;
        done = true;
        if (auto v = view.lock()) v->imageDone(generation, address, image);
    }
    void didReceiveResponse(ns::URLConnection&, const ns::Ref<ns::URLResponse>& r) override {
        if (auto http = std::dynamic_pointer_cast<ns::HTTPURLResponse>(r)) status = http->statusCode();
    }
    void didReceiveData(ns::URLConnection& c, const ns::Ref<ns::Data>& d) override {
        if (done) return;
        if (body.size() + d->length() > kMaxImageBytes) {
            // An oversized picture is reported as nil rather than dropped silently; otherwise the
            // count would never reach zero and the page would not finish.
            c.cancel();
            report(nullptr);
            return;
        }
        body.append(reinterpret_cast<const char*>(d->bytes()), d->length());
    }
    void didFinishLoading(ns::URLConnection&) override {
        // An error status may carry a body, such as an HTML message, so the status is checked
        // before anything is decoded.
        if (status >= 400 || body.empty()) {
            report(nullptr);
            return;
        }
        report(cg::decodeImage(ns::Data::withBytes(body.data(), body.size())));
    }
    void didFailWithError(ns::URLConnection&, const ns::Ref<ns::Error>&) override { report(nullptr); }
};

// ----- Set-up -----

WebView::WebView() = default;

// The view must already be owned by a shared_ptr: shared_from_this() below throws otherwise, so
// this work cannot move into the constructor.
void WebView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::whiteColor());
    setOpaque(true);
    cg::Rect inside(0, 0, frame.size.width, frame.size.height);
    scrollView_ = makeView<ScrollView>(inside);
    scrollView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    scrollView_->setClipsToBounds(true);
    addSubview(scrollView_);
    // The shadows lie just outside the content, at y from -8 to 0 and below its end, so they come
    // into sight only when the page is pulled past an edge. Each is dark on the side that touches
    // the page.
    topShadow_ = makeView<ImageView>(cg::Rect(0, -kShadowHeight, frame.size.width, kShadowHeight));
    topShadow_->setImage(shadowImage(false));
    bottomShadow_ = makeView<ImageView>(cg::Rect(0, frame.size.height, frame.size.width, kShadowHeight));
    bottomShadow_->setImage(shadowImage(true));
    scrollView_->addSubview(topShadow_);
    scrollView_->addSubview(bottomShadow_);
    documentView_ = makeView<WebDocumentView>(inside);
    // The handlers are kept by views this one owns, so a strong capture would form a cycle and the
    // view would never be freed.
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    documentView_->setTapHandler([weak](cg::Point p) {
        if (auto self = weak.lock()) self->tapAtPagePoint(p);
    });
    scrollView_->addSubview(documentView_);
    // The page view covers only what the scroll view shows, so a long page needs no giant backing store.
    scrollView_->addObserver(documentView_, "contentOffset", 0,
                             [weak](const std::string&, const ns::Ref<ns::Dictionary>&) {
                                 // Each change of offset moves the document view and the page
                                 // origin it draws from together.
                                 if (auto self = weak.lock()) self->placeDocument();
                             });
}

WebView::~WebView() {
    // Takes this view out of the shared count; without it, a view destroyed in mid-load would
    // leave isAnyLoading() true for good.
    setLoading(false);
    ++generation_;
    if (connection_) connection_->cancel();
    for (auto& c : imageConnections_) c->cancel();
}

namespace {
std::size_t viewsLoading = 0;                                     // main thread only, as the views are
// The token object is kept on the heap for the whole run, so no static destructor touches it at
// exit.
ns::Activity::Token* viewsLoadingWork = new ns::Activity::Token;  // while viewsLoading > 0
}  // namespace

bool WebView::isAnyLoading() { return viewsLoading > 0; }

void WebView::setLoading(bool loading) {
    // Only real changes pass, so a view is counted once however often this is called.
    if (loading == loading_) return;
    loading_ = loading;
    if (loading) {
        // The activity belongs to the views together: with two loading, the first begins it, the
        // second only raises the count, and the last to stop ends it.
        if (viewsLoading++ == 0) *viewsLoadingWork = ns::Activity::begin("web pages or their pictures loading");
    } else {
        if (--viewsLoading == 0) viewsLoadingWork->reset();
    }
}

void WebView::setScalesPageToFit(bool s) {
    if (s == scalesPageToFit_) return;
    scalesPageToFit_ = s;
    if (page_) layoutPage();
}

void WebView::setScriptBudget(double seconds) {
    // Zero, negative, infinite and NaN values fall back to 0.5; NaN fails the comparison with 0.
    scriptBudget_ = seconds > 0 && std::isfinite(seconds) ? seconds : 0.5;
    // An interpreter gets its budget when made, so the old one is dropped and the next evaluation
    // makes another. Globals set by earlier scripts go with it.
    script_.reset();
}

// ----- Navigation -----

bool WebView::askDelegate(const ns::Ref<ns::URLRequest>& request, WebViewNavigationType type) {
    // No delegate means consent. The locked pointer also keeps the delegate alive during the call.
    auto d = delegate_.lock();
    return !d || d->shouldStartLoadWithRequest(*this, request, type);
}

void WebView::loadRequest(const ns::Ref<ns::URLRequest>& request) {
    if (!request) return;
    // The entry holds a copy, so changes the caller later makes to its request do not reach the
    // load or the history.
    navigate(Entry{request->copyRequest(), std::nullopt, nullptr}, WebViewNavigationType::Other, std::nullopt);
}

void WebView::loadHTMLString(const std::string& html, const ns::Ref<ns::URL>& baseURL) {
    // The request needs some address, but the entry still carries the nil base for the page.
    auto url = baseURL ? baseURL : ns::URL::withString("about:blank");
    navigate(Entry{ns::URLRequest::requestWithURL(url), html, baseURL}, WebViewNavigationType::Other, std::nullopt);
}

// `historyIndex` is given only for back and forward moves. The delegate is asked before anything
// changes, so a refusal leaves the current page and any running load alone.
void WebView::navigate(const Entry& entry, WebViewNavigationType type, std::optional<std::size_t> historyIndex) {
    if (!entry.request || !entry.request->url) return;
    if (!askDelegate(entry.request, type)) return;
    std::string scheme = schemeOf(entry.request->url);
    if (!entry.html && scheme == "about") {
        // An empty string of HTML stands for the page, which sends startLoad() down its path
        // without a connection.
        startLoad(Entry{entry.request, std::string(), nullptr}, type, historyIndex);
        return;
    }
    if (!entry.html && scheme != "http" && scheme != "https") {
        // Other schemes (telephone, mail, other apps) belong to whoever opens them.
        auto app = Application::sharedApplication();
        // When another app takes the address, startLoad() is not reached and the current page
        // stays.
        std::string address = entry.request->url->absoluteString();
        if (app && app->canOpenURL(address)) {
            app->openURL(address);
            return;
        }
        startLoad(entry, type, historyIndex);  // URL loading reports the unsupported address
        return;
    }
    startLoad(entry, type, historyIndex);
}

void WebView::cancelLoads(bool reportInterruption) {
    // Read before the flags below are cleared. A load whose start the delegate never heard of is
    // not reported as interrupted either.
    bool wasReported = loading_ && startReported_;
    auto interrupted = request_;
    // Makes queued blocks and late callbacks of the old load drop out, even those that cancelling
    // cannot recall.
    ++generation_;
    setLoading(false);
    startReported_ = false;
    if (connection_) connection_->cancel();
    connection_ = nullptr;
    for (auto& c : imageConnections_) c->cancel();
    imageConnections_.clear();
    imagesPending_ = 0;
    if (reportInterruption && wasReported) {
        // The delegate is told last, when the view is already idle, because it may call back into
        // the view.
        if (auto d = delegate_.lock())
            d->didFailLoadWithError(
                *this, urlError(ns::URLErrorCancelled, "cancelled", interrupted ? interrupted->url : nullptr));
    }
}

// Ends the previous load before setting up its own state; the other order would let cancelLoads()
// wipe the new load.
void WebView::startLoad(const Entry& entry, WebViewNavigationType type, std::optional<std::size_t> historyIndex) {
    cancelLoads(true);
    unsigned generation = ++generation_;
    setLoading(true);
    request_ = entry.request;
    // The pending values wait for commit(), so a load that fails leaves the history untouched.
    pendingEntry_ = entry;
    pendingType_ = type;
    pendingIndex_ = historyIndex;
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    auto loop = ns::RunLoop::main();
    // Queued instead of called directly, so the delegate hears of the start after loadRequest() or
    // loadHTMLString() has returned.
    loop->perform(
        [weak, generation] {
            if (auto self = weak.lock()) self->reportStart(generation);
        },
        {ns::kRunLoopCommonModes}, ns::PerformTarget(weak));  // dropped once the view is gone
    if (entry.html) {
        std::string html = *entry.html;
        ns::Ref<ns::URL> base = entry.baseURL;
        loop->perform(
            [weak, generation, html, base] {
                auto self = weak.lock();
                // A newer load or a stop may have come between queueing and running.
                if (!self || generation != self->generation_) return;
                self->commit(html, base);
            },
            {ns::kRunLoopCommonModes}, ns::PerformTarget(weak));
        return;
    }
    auto loader = std::make_shared<Loader>();
    loader->view = weak;
    loader->generation = generation;
    loader->cacheable = cachesLoads_;
    connection_ = std::make_shared<ns::URLConnection>(entry.request->copyRequest(), loader);
    // Scheduled before start(), and in the common modes, so that loading goes on while the user
    // scrolls.
    connection_->scheduleInRunLoop(loop, ns::kRunLoopCommonModes);
    connection_->start();
}

void WebView::reportStart(unsigned generation) {
    // Reached from the queued block and from finish(); `startReported_` lets only the first of
    // them through.
    if (generation != generation_ || startReported_ || !loading_) return;
    startReported_ = true;
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
}

bool WebView::redirectAllowed(unsigned generation, const ns::Ref<ns::URLRequest>& request) {
    if (generation != generation_) return false;
    // Redirects are put to the delegate as Other, whatever kind of navigation began the load.
    if (!askDelegate(request, WebViewNavigationType::Other)) return false;
    request_ = request;
    return true;
}

void WebView::pageLoaded(unsigned generation, const ns::Ref<ns::URLResponse>& response, const std::string& bytes,
                         const ns::Ref<ns::URLRequest>& finalRequest) {
    if (generation != generation_) return;
    // A refused response ends as an interruption error, with the page shown before still in place.
    if (auto d = delegate_.lock(); d && !d->shouldShowResponse(*this, response)) {
        auto url = finalRequest ? finalRequest->url : (request_ ? request_->url : nullptr);
        loadFailed(generation, webError(WebViewErrorFrameLoadInterrupted, "Frame load interrupted", url));
        return;
    }
    connection_ = nullptr;
    if (finalRequest) {
        request_ = finalRequest;
        // The history then holds the address after redirects, which is where reload and back will
        // go.
        pendingEntry_.request = finalRequest;
    }
    ns::Ref<ns::URL> base = response && response->url() ? response->url() : (request_ ? request_->url : nullptr);
    // A response without a MIME type is taken as HTML.
    std::string mime = response && response->MIMEType() ? lowered(*response->MIMEType()) : "text/html";
    std::string html;
    if (mime.rfind("image/", 0) == 0 && base) {
        // The picture becomes a page of its own. The bytes just received are not used;
        // startImages() loads the address like that of any other picture.
        html = "<html><body style=\"margin:0\"><img src=\"" + escapeHTML(base->absoluteString()) + "\"></body></html>";
    } else if (mime == "text/plain") {
        // Escaped, so that markup in a text file shows as characters instead of being parsed.
        html = "<html><body><pre>" + escapeHTML(decodePage(bytes, response)) + "</pre></body></html>";
    } else {
        html = decodePage(bytes, response);
    }
    commit(html, base);
}

void WebView::loadFailed(unsigned generation, const ns::Ref<ns::Error>& error) {
    if (generation != generation_) return;
    // Raised so that anything still under way for this load is ignored. Failures come before
    // commit(), so the earlier page and the history stay as they were.
    ++generation_;
    connection_ = nullptr;
    setLoading(false);
    startReported_ = false;
    if (auto d = delegate_.lock()) d->didFailLoadWithError(*this, error);
}

void WebView::commit(const std::string& html, const ns::Ref<ns::URL>& baseURL) {
    // Must come first: it writes the typed text into page_ through an element of that page, and
    // page_ is replaced below.
    endEditingInput();
    // The back-forward list changes when a page arrives, not when it is asked for.
    if (pendingIndex_ && *pendingIndex_ < history_.size()) {
        // Back and forward only move the index; the entries on both sides stay.
        historyIndex_ = *pendingIndex_;
    } else if (pendingType_ == WebViewNavigationType::Reload && !history_.empty()) {
        history_[historyIndex_] = pendingEntry_;
    } else {
        // A new page cuts off what lay ahead: with A, B, C and the index at 0, loading D leaves A,
        // D and the index at 1.
        if (!history_.empty()) history_.resize(historyIndex_ + 1);
        history_.push_back(pendingEntry_);
        historyIndex_ = history_.size() - 1;
    }
    // A fresh map for each page, so pictures of the last page are not carried over.
    images_ = std::make_shared<WebImageMap>();
    page_ = std::make_shared<WebPage>(html, baseURL, images_);
    // Globals and cached element objects belong to the old page, so the next script gets a new
    // interpreter.
    script_.reset();
    laidOutWidth_ = -1;
    documentView_->setPage(page_);
    // The first layout has no pictures yet, which puts the text on screen while they load;
    // imageDone() lays out again at the end.
    layoutPage();
    startImages();
}

void WebView::startImages() {
    unsigned generation = generation_;
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    auto loop = ns::RunLoop::main();
    std::size_t started = 0;
    for (const auto& address : page_->imageAddresses()) {
        // An address listed twice is fetched once, since the first pass has already entered it as
        // nil.
        if (images_->count(address)) continue;
        auto url = ns::URL::withString(address);
        std::string scheme = schemeOf(url);
        if (started >= kMaxImagesPerPage || (scheme != "http" && scheme != "https")) {
            (*images_)[address] = nullptr;
            continue;
        }
        (*images_)[address] = nullptr;
        auto loader = std::make_shared<ImageLoader>();
        loader->view = weak;
        loader->generation = generation;
        loader->address = address;
        loader->cacheable = cachesLoads_;
        double timeout = request_ ? request_->timeoutInterval : 60.0;
        auto req = ns::URLRequest::requestWithURL(url, ns::URLRequestCachePolicy::UseProtocolCachePolicy, timeout);
        auto c = std::make_shared<ns::URLConnection>(req, loader);
        c->scheduleInRunLoop(loop, ns::kRunLoopCommonModes);
        imageConnections_.push_back(c);
        ++started;
    }
    // Set before the connections start, because imageDone() ignores reports while the count is
    // zero.
    imagesPending_ = started;
    for (auto& c : imageConnections_) c->start();
    if (started == 0) {
        // With no pictures to wait for, the end is still queued, so the delegate is not called
        // from inside commit().
        loop->perform(
            [weak, generation] {
                if (auto self = weak.lock()) self->finish(generation);
            },
            {ns::kRunLoopCommonModes}, ns::PerformTarget(weak));
    }
}

void WebView::imageDone(unsigned generation, const std::string& address, const ns::Ref<cg::Image>& image) {
    if (generation != generation_ || imagesPending_ == 0) return;
    (*images_)[address] = image;
    // Pictures go into the map as they come, but the page is laid out once, after the last: three
    // pictures count 2, 1, 0.
    if (--imagesPending_ > 0) return;
    imageConnections_.clear();
    // Before finish(), so a delegate that asks for the page height gets the one with pictures.
    layoutPage();
    finish(generation);
}

void WebView::finish(unsigned generation) {
    if (generation != generation_ || !loading_) return;
    // Makes sure the delegate hears the start before the finish, even if the queued report has not
    // run yet.
    reportStart(generation);
    setLoading(false);
    startReported_ = false;
    // Called after the loading state is cleared, so a delegate that starts another load here finds
    // the view idle.
    if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

// Stops without an error to the delegate; a page already committed stays on screen.
void WebView::stopLoading() { cancelLoads(false); }

void WebView::reload() {
    if (!history_.empty()) {
        // An entry made from an HTML string is built again from that string. The Reload type makes
        // commit() replace the entry instead of adding one.
        navigate(history_[historyIndex_], WebViewNavigationType::Reload, std::nullopt);
    } else if (request_) {
        // Nothing has been committed yet, so the last request is tried again.
        navigate(Entry{request_, std::nullopt, nullptr}, WebViewNavigationType::Reload, std::nullopt);
    }
}

bool WebView::canGoBack() const { return !history_.empty() && historyIndex_ > 0; }

// Written with + 1 on the left, as size() - 1 would wrap around for an empty list.
bool WebView::canGoForward() const { return !history_.empty() && historyIndex_ + 1 < history_.size(); }

void WebView::goBack() {
    // The index does not move here but in commit(), so a refused or failed move leaves the
    // position right.
    if (canGoBack()) navigate(history_[historyIndex_ - 1], WebViewNavigationType::BackForward, historyIndex_ - 1);
}

void WebView::goForward() {
    if (canGoForward()) navigate(history_[historyIndex_ + 1], WebViewNavigationType::BackForward, historyIndex_ + 1);
}

// ----- Layout and drawing -----

void WebView::layoutSubviews() {
    View::layoutSubviews();
    if (!page_) return;
    // Only a new width can change line breaks enough to need a layout here; a new height just
    // moves the visible window.
    if (bounds().size.width != laidOutWidth_) {
        layoutPage();
    } else {
        placeDocument();
    }
}

void WebView::layoutPage() {
    if (!page_) return;
    cg::Size size = bounds().size;
    // Records the view's width, not the wider one a scaled page may be laid out at, since
    // layoutSubviews() compares it with the view.
    laidOutWidth_ = size.width;
    page_->setImages(images_);
    page_->layout(size.width, size.height);
    double scale = 1;
    // A page too wide is laid out again at its own width and then shrunk: 980 wide in a 320 view
    // gives a scale of 320 / 980, about 0.33.
    if (scalesPageToFit_ && page_->contentWidth() > size.width && size.width > 0) {
        page_->layout(page_->contentWidth(), size.height);
        scale = size.width / std::max(1.0, page_->contentWidth());
    }
    documentView_->setPageScale(scale);
    // Both calls read the scale set just above, so they must follow it.
    placeDocument();
    placeInputField();
}

void WebView::placeDocument() {
    if (!page_) return;
    double scale = documentView_->pageScale();
    cg::Size view = scrollView_->bounds().size;
    double width = bounds().size.width;
    // In scaled units, and never less than the view, so a short page still fills it.
    double height = std::max(page_->scrollHeight() * scale, view.height);
    if (scrollView_->contentSize() != cg::Size{width, height}) scrollView_->setContentSize(cg::Size{width, height});
    // The window of the page in sight, kept within the content.
    double shown = std::min(height, std::max(1.0, view.height));
    // A view taller than one backing store can hold shows the part that fits.
    shown =
        std::min(shown, std::floor(static_cast<double>(cg::kMaxImageSide) / std::max(1.0, contentScaleFactor())) - 1);
    // With 2000 of content and 480 shown, an offset of 1900 is held at 1520 and one of -30 at 0,
    // so the page does not slide out of its view while bouncing.
    double top = std::clamp(scrollView_->contentOffset().y, 0.0, std::max(0.0, height - shown));
    cg::Rect frame(0, top, width, shown);
    if (documentView_->frame() != frame) documentView_->setFrame(frame);
    // The origin is in page units: a top of 320 at scale 0.5 is 640 down the page.
    documentView_->setPageOrigin(cg::Point{0, top / scale});
    documentView_->setNeedsDisplay();
    topShadow_->setFrame(cg::Rect(0, -kShadowHeight, width, kShadowHeight));
    bottomShadow_->setFrame(cg::Rect(0, height, width, kShadowHeight));
}

// In page units, before scaling; 0 without a page.
double WebView::pageHeight() const { return page_ ? page_->scrollHeight() : 0; }

// ----- Scripts -----

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& source) {
    // Made on first use and kept until the next page or budget change, so globals set by one call
    // are there for the next.
    if (!script_) script_ = std::make_unique<WebScript>(scriptBudget_);
    std::string href = request_ && request_->url ? request_->url->absoluteString() : "about:blank";
    std::string result = script_->evaluate(source, page_.get(), href);
    // One layout after the script has ended covers however many styles it set.
    if (script_->changedStyles() && page_) {
        layoutPage();
    }
    return result;
}

// ----- Links, forms and taps -----

std::vector<WebPage::Link> WebView::links() const { return page_ ? page_->links() : std::vector<WebPage::Link>{}; }

void WebView::followHref(const std::string& href0, WebViewNavigationType type) {
    std::string href = trim(href0);
    // The prefix is 11 characters long, and substr() copes with shorter text. Such links and empty
    // ones are ignored.
    if (href.empty() || lowered(href.substr(0, 11)) == "javascript:") return;
    if (href[0] == '#') return;  // a place on this page
    // An address the page cannot resolve gives nullopt, then a nil URL, and the link is not
    // followed.
    auto resolved = page_ ? page_->resolve(href) : std::optional<std::string>(href);
    auto url = resolved ? ns::URL::withString(*resolved) : nullptr;
    if (!url) return;
    double timeout = request_ ? request_->timeoutInterval : 60.0;
    navigate(Entry{ns::URLRequest::requestWithURL(url, ns::URLRequestCachePolicy::UseProtocolCachePolicy, timeout),
                   std::nullopt, nullptr},
             type, std::nullopt);
}

bool WebView::followLinkAtIndex(std::size_t index) {
    auto all = links();
    // True says that the link exists, not that its page loads: the delegate may still refuse it.
    if (index >= all.size()) return false;
    followHref(all[index].href, WebViewNavigationType::LinkClicked);
    return true;
}

bool WebView::followLinkWithText(const std::string& text) {
    std::string wanted = trim(text);
    // links() returns its own list, so following a link cannot disturb the loop. The first link
    // whose text matches exactly wins.
    for (const auto& link : links()) {
        if (link.text == wanted) {
            followHref(link.href, WebViewNavigationType::LinkClicked);
            return true;
        }
    }
    return false;
}

bool WebView::fillField(const std::string& name, const std::string& value) {
    if (!page_ || !page_->setFieldValue(name, value)) return false;
    documentView_->setNeedsDisplay();
    return true;
}

std::optional<std::string> WebView::fieldValue(const std::string& name) const {
    return page_ ? page_->fieldValue(name) : std::nullopt;
}

void WebView::submit(const WebFormSubmission& submission) {
    double timeout = request_ ? request_->timeoutInterval : 60.0;
    // A submission that gives no request is dropped without a word to the delegate.
    auto request = makeFormRequest(submission, timeout);
    if (!request) return;
    navigate(Entry{request, std::nullopt, nullptr}, WebViewNavigationType::FormSubmitted, std::nullopt);
}

bool WebView::submitFormAtIndex(std::size_t index) {
    if (!page_) return false;
    auto s = page_->submission(index);
    if (!s) return false;
    submit(*s);
    return true;
}

void WebView::tapAtPagePoint(cg::Point p) {
    if (!page_) return;
    // Inputs are tried first, then submit controls, links and last detected addresses; the first
    // that matches takes the tap.
    if (auto input = page_->textInputAtPoint(p.x, p.y)) {
        beginEditingInput(*input);
        // The caret goes where the finger fell, as a tap on the field itself puts it.
        if (editingInput_ && inputField_->isEditing()) {
            double scale = documentView_->pageScale();
            // Page units times the scale are positions in the scroll view's content, the space the
            // field is placed in.
            cg::Point inField = inputField_->convertPointFromView({p.x * scale, p.y * scale}, scrollView_.get());
            inputField_->setSelectedRange(ns::makeRange(inputField_->caretIndexAtPoint(inField), 0));
        }
        return;
    }
    // A tap anywhere else on the page ends typing; what was typed is the input's value already.
    endEditingInput();
    if (auto s = page_->submissionAtPoint(p.x, p.y)) {
        submit(*s);
        return;
    }
    if (auto href = page_->linkAtPoint(p.x, p.y)) {
        followHref(*href, WebViewNavigationType::LinkClicked);
        return;
    }
    if (dataDetectorTypes_ == DataDetectorTypeNone) return;
    if (auto hit = page_->textAtPoint(p.x, p.y)) {
        // The detector gets the whole text with the place of the tapped part in it, so an address
        // can reach beyond that part.
        if (auto address = detectedAddressAt(hit->text, hit->offset, hit->length, dataDetectorTypes_))
            followHref(*address, WebViewNavigationType::LinkClicked);
    }
}

// ----- Typing into the page's inputs -----

void WebView::beginEditingInput(const WebPage::TextInputHit& hit) {
    // A tap in the input already being typed into leaves the field and its text alone.
    if (editingInput_ == hit.element && inputField_ && inputField_->isFirstResponder()) return;
    endEditingInput();
    // One field is made on first use and serves each input in turn, so its handlers look up
    // editingInput_ when they run.
    if (!inputField_) {
        inputField_ = makeView<TextField>(cg::Rect{});
        inputField_->setBackgroundColor(Color::clearColor());
        inputField_->setAutocapitalizationType(TextAutocapitalizationType::None);
        inputField_->setAutocorrectionType(TextAutocorrectionType::No);
        std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
        inputField_->addTarget(nullptr, "inputChanged", ControlEventEditingChanged, [weak](Control& c, Event*) {
            auto self = weak.lock();
            // Each change goes straight to the page, so a form sent while typing carries the
            // latest text.
            if (self && self->page_ && self->editingInput_)
                self->page_->setInputValue(self->editingInput_, static_cast<TextField&>(c).text());
        });
        inputField_->addTarget(nullptr, "inputEnded", ControlEventEditingDidEnd, [weak](Control&, Event*) {
            if (auto self = weak.lock()) self->endEditingInput();
        });
        // The return key sends the input's form, as a browser's does.
        inputField_->addTarget(nullptr, "inputReturned", ControlEventEditingDidEndOnExit, [weak](Control&, Event*) {
            auto self = weak.lock();
            if (!self || !self->page_ || !self->editingInput_) return;
            if (auto s = self->page_->submissionOfInput(self->editingInput_)) {
                auto submission = *s;
                // Queued with its own copy of the submission, so the field finishes handling the
                // return key before a navigation can take it away.
                ns::RunLoop::main()->perform(
                    [weak, submission] {
                        if (auto again = weak.lock()) again->submit(submission);
                    },
                    {ns::kRunLoopCommonModes});
            }
        });
    }
    editingInput_ = hit.element;
    double scale = documentView_->pageScale();
    // Scaled like the page: without a font, 16 at scale 0.5 gives 8 points.
    double points = (hit.font ? hit.font->pointSize() : 16) * scale;
    bool bold = hit.font && hit.font->isBold();
    inputField_->setFont(bold ? Font::boldSystemFontOfSize(points) : Font::systemFontOfSize(points));
    inputField_->setTextColor(
        Color::colorWithRed(hit.color.red / 255.0, hit.color.green / 255.0, hit.color.blue / 255.0, 1));
    inputField_->setSecureTextEntry(hit.secure);
    inputField_->setText(hit.value);
    inputField_->setPlaceholder(hit.placeholder.empty() ? std::nullopt : std::optional<std::string>(hit.placeholder));
    // From here the page draws only the input's box, as the field over it shows the value.
    page_->setEditingInput(editingInput_);
    scrollView_->addSubview(inputField_);
    placeInputField();
    documentView_->setNeedsDisplay();
    // Focus comes last, once the field has its text, font and place.
    inputField_->becomeFirstResponder();
}

void WebView::endEditingInput() {
    if (!editingInput_) return;
    auto input = editingInput_;
    // Cleared before focus is given up: resigning fires the editing-ended handler, which calls
    // this method again, and the check at the top then stops it.
    editingInput_ = nullptr;
    if (page_) {
        page_->setInputValue(input, inputField_->text());
        page_->setEditingInput(nullptr);
    }
    if (inputField_->isFirstResponder()) inputField_->resignFirstResponder();
    inputField_->removeFromSuperview();
    documentView_->setNeedsDisplay();
}

void WebView::placeInputField() {
    // Called after each layout, since new styles, pictures or a new width can move the input.
    if (!editingInput_ || !page_) return;
    auto box = page_->textInputBox(editingInput_);
    if (!box) {
        // An input that no longer has a box cannot hold the field, so typing ends and the text so
        // far is handed back to the page.
        endEditingInput();
        return;
    }
    double scale = documentView_->pageScale();
    inputField_->setFrame(
        cg::makeRect(box->origin.x * scale, box->origin.y * scale, box->size.width * scale, box->size.height * scale));
}

}  // namespace ui
