// One laid-out page: HTML parsed (nesting capped first) into an element tree with our master
// stylesheet, laid out at a width, drawn into a cg::Context, and asked about by the web view and its
// scripts (heights, text, title, links, forms, elements by tag). Parsing and layout run on a thread
// with a large stack while the caller waits. Main thread only; never fails: garbage gives a page of
// whatever could be read.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cg/Context.h"
#include "platform/ns/URL.h"
#include "platform/ui/web/WebPageContainer.h"

namespace ui {

/// What submitting a form sends: where, how, and its fields in document order.
struct WebFormSubmission {
    std::string action;  // absolute address
    std::string method;  // "GET" or "POST"
    std::vector<std::pair<std::string, std::string>> fields;
};

class WebPage {
  public:
    WebPage(const std::string& html, ns::Ref<ns::URL> baseURL, std::shared_ptr<const WebImageMap> images);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    /// Lays the page out for a viewport; again after pictures or styles change.
    void layout(double width, double viewportHeight);
    void setImages(std::shared_ptr<const WebImageMap> images);
    /// Draws the part of the page inside `clip` (page coordinates, y down).
    void draw(cg::Context& ctx, const cg::Rect& clip);

    /// Height of the laid-out content; the scroll height is at least the viewport's.
    double contentHeight() const;
    double scrollHeight() const;
    /// Width of the laid-out content (wider than the layout width when the page does not fit).
    double contentWidth() const;
    double width() const { return width_; }
    /// The address relative links resolve against (the page's, or its <base>).
    ns::Ref<ns::URL> baseURL() const { return container_->baseURL(); }
    std::optional<std::string> resolve(const std::string& address) const { return container_->resolve(address); }
    /// Absolute addresses of the pictures the page shows, first use first.
    std::vector<std::string> imageAddresses() const { return container_->requestedImages(); }

    std::string title() const;
    /// The body's text as shown: blocks on their own lines, hidden elements left out.
    std::string innerText() const;

    // Links.
    struct Link {
        std::string href;  // as written
        std::string text;
    };
    std::vector<Link> links() const;
    /// The href of the link under a point (page coordinates), as a tap there would follow it.
    std::optional<std::string> linkAtPoint(double x, double y);
    /// The text of the word under a point outside any link, with the text of its block around it, for
    /// data detection: (whole text, offset of the word, length of the word).
    struct TextHit {
        std::string text;
        std::size_t offset = 0, length = 0;
    };
    std::optional<TextHit> textAtPoint(double x, double y);

    // Elements by tag, for scripts.
    std::size_t countOfTag(const std::string& tag) const;
    /// Text as shown of the index-th element of the tag ("" when there is none).
    std::string elementText(const std::string& tag, std::size_t index) const;
    /// Border-box height of the index-th element of the tag (0 when there is none).
    double elementHeight(const std::string& tag, std::size_t index) const;
    /// Adds CSS declarations to the index-th element of the tag; false when there is none. Takes
    /// effect at the next layout.
    bool addStyle(const std::string& tag, std::size_t index, const std::string& declarations);

    // Forms.
    std::size_t formCount() const;
    /// Sets the value of the first field named `name` (any form); false when there is none.
    bool setFieldValue(const std::string& name, const std::string& value);
    std::optional<std::string> fieldValue(const std::string& name) const;
    /// What the index-th form sends; nullopt when there is no such form.
    std::optional<WebFormSubmission> submission(std::size_t formIndex) const;
    /// The submission of a submit button under a point, with the button's own name and value.
    std::optional<WebFormSubmission> submissionAtPoint(double x, double y);

    /// A text or password input as a tap finds it, for a text field to edit in its place.
    struct TextInputHit {
        litehtml::element::ptr element;
        cg::Rect box;  // where its value is drawn, page coordinates
        bool secure = false;
        std::string value, placeholder;
        ns::Ref<cg::Font> font;
        litehtml::web_color color;
    };
    std::optional<TextInputHit> textInputAtPoint(double x, double y);
    /// The input's box again (after a layout); nullopt when it is no longer on the page.
    std::optional<cg::Rect> textInputBox(const litehtml::element::ptr& input) const;
    void setInputValue(const litehtml::element::ptr& input, const std::string& value);
    /// Which input draws no value (a text field shows it); nil for none.
    void setEditingInput(const litehtml::element::ptr& input);
    /// What the form holding the input sends (nullopt when it is in none), as the return key does.
    std::optional<WebFormSubmission> submissionOfInput(const litehtml::element::ptr& input) const;

  private:
    litehtml::element::ptr elementOfTag(const std::string& tag, std::size_t index) const;
    litehtml::element::ptr elementAtPoint(double x, double y);
    std::optional<WebFormSubmission> submissionFor(const litehtml::element::ptr& form,
                                                   const litehtml::element::ptr& submitter) const;

    std::unique_ptr<WebPageContainer> container_;
    std::unique_ptr<litehtml::context> context_;
    litehtml::document::ptr document_;
    double width_ = 0, viewportHeight_ = 0;
};

/// Our master stylesheet (display rules, margins, fonts of the HTML elements).
const char* webMasterStylesheet();

}  // namespace ui
