// Shared by the web view tests: a delegate that records what it is told (and can refuse addresses),
// spinning the main run loop until a load ends, and small pictures made on the spot.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/cg/ImageSource.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/web/WebView.h"

namespace webtest {

// One load request as the delegate was asked about it; refused requests are recorded as well.
struct Navigation {
    std::string url;
    ui::WebViewNavigationType type;
    std::string method;
    std::string body;
};

// The event list is the shared state: the load callbacks append to it, and ended() and count()
// read it. The hooks are optional, and an unset one allows the load or does nothing.
class RecordingDelegate : public ui::WebViewDelegate {
  public:
    bool shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>& r,
                                    ui::WebViewNavigationType type) override {
        // A request without a URL or body is recorded with empty strings, so the tests need no
        // null checks.
        std::string url = r->url ? r->url->absoluteString() : "";
        std::string body =
            r->HTTPBody ? std::string(reinterpret_cast<const char*>(r->HTTPBody->bytes()), r->HTTPBody->length()) : "";
        asked.push_back({url, type, r->HTTPMethod, body});
        // The hook says true to refuse, the reverse of the answer the view expects. The request is
        // already recorded by then.
        return !refuse || !refuse(url);
    }
    bool shouldShowResponse(ui::WebView&, const ns::Ref<ns::URLResponse>& r) override {
        return !refuseAnswer || !refuseAnswer(r);
    }
    void webViewDidStartLoad(ui::WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(ui::WebView& v) override {
        // Recorded before the hook runs, so onFinish already sees ended() as true.
        events.push_back("finish");
        if (onFinish) onFinish(v);
    }
    void didFailLoadWithError(ui::WebView&, const ns::Ref<ns::Error>& e) override {
        events.push_back("fail");
        errors.push_back(e);
    }
    // Looks at the last event only, so it stays true after a finished load until another event
    // arrives. To wait for a new load, also compare the number of events.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }
    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }

    std::vector<Navigation> asked;
    std::vector<std::string> events;
    std::vector<ns::Ref<ns::Error>> errors;
    std::function<bool(const std::string&)> refuse;
    std::function<bool(const ns::Ref<ns::URLResponse>&)> refuseAnswer;
    std::function<void(ui::WebView&)> onFinish;
};

// Returns what the run loop reports for the condition; seconds bounds the wait.
inline bool spinUntil(const std::function<bool()>& condition, double seconds = 10.0) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

/// A web view of the size, with a recording delegate.
struct Page {
    ns::Ref<ui::WebView> view;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    explicit Page(double width = 320, double height = 480) {
        view = ui::makeView<ui::WebView>(cg::Rect(0, 0, width, height));
        view->setDelegate(delegate);
    }
    /// Loads the HTML and waits for the load to end; false on a time-out.
    bool load(const std::string& html, const std::string& base = "") {
        // Taken before the load starts: an earlier load may have left "finish" as the last event,
        // and without the count the wait would end at once.
        std::size_t before = delegate->events.size();
        view->loadHTMLString(html, base.empty() ? nullptr : ns::URL::withString(base));
        return spinUntil([&] { return delegate->events.size() > before && delegate->ended(); });
    }
    // For loads started by other means than load(). Take the event count before triggering the
    // load; 0 fits the first load of a new page.
    bool waitForEnd(std::size_t eventsBefore) {
        return spinUntil([&] { return delegate->events.size() > eventsBefore && delegate->ended(); });
    }
    std::string js(const std::string& s) { return view->stringByEvaluatingJavaScriptFromString(s); }
};

/// PNG bytes of a plain picture of the pixel size.
inline std::string pngOfSize(int width, int height, double r = 0.2, double g = 0.5, double b = 0.8) {
    // Scale 1 makes one point one pixel, so the PNG has exactly the size asked for.
    ui::graphicsBeginImageContextWithOptions(cg::Size{double(width), double(height)}, true, 1);
    auto ctx = ui::graphicsGetCurrentContext();
    ctx->setRGBFillColor(r, g, b, 1);
    ctx->fillRect(cg::Rect(0, 0, width, height));
    // The image must be taken while the context is still current, before the call that ends it.
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    auto data = cg::pngRepresentation(image->cgImage());
    // The explicit length keeps the zero bytes that PNG data contains.
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

}  // namespace webtest
