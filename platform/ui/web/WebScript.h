// The scripts a web view answers: an interpreter with a step and wall-clock budget over a small DOM
// bound to the laid-out page (document.body and documentElement heights and text, elements by tag
// with style assignments, document.title, window.location.href, the URI codecs). The page's own
// <script> elements are never run. A script that throws or runs past its budget answers "". Main
// thread only; style assignments reach the page at once and take effect at its next layout.
#pragma once

#include <memory>
#include <string>

namespace js {
class Script;
}

namespace ui {

class WebPage;

class WebScript {
  public:
    /// `budgetSeconds`: the wall-clock time one evaluation may take.
    explicit WebScript(double budgetSeconds = 0.5);
    ~WebScript();
    WebScript(const WebScript&) = delete;
    WebScript& operator=(const WebScript&) = delete;

    /// The result as text ("" for undefined, null, errors and time-outs). A nil page is an empty
    /// document. `locationHref` is what window.location.href reads.
    std::string evaluate(const std::string& source, WebPage* page, const std::string& locationHref);
    /// True when the last evaluation assigned a style (the page needs laying out again).
    bool changedStyles() const { return changedStyles_; }

  private:
    void install();

    std::unique_ptr<js::Script> script_;
    WebPage* page_ = nullptr;
    std::string href_;
    bool changedStyles_ = false;
};

}  // namespace ui
