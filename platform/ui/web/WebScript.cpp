/*
 * Runs scripts against a laid-out page by joining an interpreter to a small JavaScript prelude.
 * The prelude's getters and style proxies call native functions that install() binds to C++
 * lambdas, with arguments and results crossing as strings. Those lambdas read page_ and href_,
 * which evaluate() sets before a run, and the style one raises changedStyles_ for the caller to
 * read afterwards. The prelude keeps one object per tag and index for as long as the interpreter
 * lives, so a WebScript should serve one page only.
 */
#include "platform/ui/web/WebScript.h"

#include <cmath>
#include <cstdlib>

#include "platform/js/Script.h"
#include "platform/ui/web/WebPage.h"

namespace ui {

namespace {

// The DOM the scripts see, on top of a handful of natives that read the laid-out page.
constexpr const char* kPrelude = R"JS(
(function (g) {
    function cssName(key) {
        var name = String(key).replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); });
        if (/^(webkit|moz|ms|o)-/.test(name)) name = '-' + name;
        return name;
    }
    function makeStyle(tag, index) {
        return new Proxy({}, {
            set: function (target, key, value) {
                target[key] = value;
                __tdSetStyle(tag, String(index), cssName(key), String(value));
                return true;
            }
        });
    }
    function Element(tag, index) {
        this.tagName = tag.toUpperCase();
        this.nodeName = this.tagName;
        this.style = makeStyle(tag, index);
        var t = tag, i = String(index);
        Object.defineProperty(this, 'innerText', { get: function () { return __tdText(t, i); } });
        Object.defineProperty(this, 'textContent', { get: function () { return __tdText(t, i); } });
        Object.defineProperty(this, 'offsetHeight', { get: function () { return Number(__tdHeight(t, i)); } });
        Object.defineProperty(this, 'clientHeight', { get: function () { return Number(__tdHeight(t, i)); } });
        Object.defineProperty(this, 'scrollHeight', {
            get: function () {
                return (t === 'body' || t === 'html') ? Number(__tdScrollHeight()) : Number(__tdHeight(t, i));
            }
        });
    }
    // One object per element, so that what a script sets on it is there when it looks again.
    var made = {};
    function element(tag, i) {
        var key = tag + '#' + i;
        if (!Object.prototype.hasOwnProperty.call(made, key)) made[key] = new Element(tag, i);
        return made[key];
    }
    function byTag(name) {
        var tag = String(name).toLowerCase();
        var n = Number(__tdCount(tag));
        var list = [];
        for (var i = 0; i < n; i++) list.push(element(tag, i));
        list.item = function (i) { return this[i] === undefined ? null : this[i]; };
        return list;
    }
    var location = {};
    Object.defineProperty(location, 'href', { get: function () { return __tdHref(); } });
    location.toString = function () { return __tdHref(); };
    var document = {
        getElementsByTagName: byTag,
        location: location
    };
    Object.defineProperty(document, 'body', { get: function () { return byTag('body')[0] || null; } });
    Object.defineProperty(document, 'documentElement', { get: function () { return byTag('html')[0] || null; } });
    Object.defineProperty(document, 'title', { get: function () { return __tdTitle(); } });
    g.document = document;
    g.location = location;
    g.window = g;
})(this);
)JS";

// Whole values print without a fraction, so 480.0 gives "480", while 12.5 gives "12.500000";
// Number() in the prelude reads both alike. NaN and infinities become "0".
std::string number(double v) {
    if (!std::isfinite(v)) return "0";
    double r = std::round(v);
    if (std::fabs(v - r) < 1e-9) return std::to_string(static_cast<long long>(r));
    return std::to_string(v);
}

// Reads the leading decimal digits. Text without any gives 0, which names the first element of its
// tag.
std::size_t indexOf(const std::string& s) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    return static_cast<std::size_t>(v);
}

}  // namespace

WebScript::WebScript(double budgetSeconds) : script_(std::make_unique<js::Script>(budgetSeconds)) { install(); }

WebScript::~WebScript() = default;

void WebScript::install() {
    // Without a usable interpreter no natives are bound and the prelude is not run.
    if (!script_->isUsable()) return;
    // A missing argument reads as an empty string, so the lambdas below need no count checks.
    auto args = [](const std::vector<std::string>& a, std::size_t i) { return i < a.size() ? a[i] : std::string(); };
    // The lambdas capture `this` and look at page_ when called, not when bound, so one binding
    // serves later evaluations; the object must stay at its address, and copying is deleted for
    // it.
    script_->defineFunction("__tdScrollHeight", [this](const std::vector<std::string>&) {
        return std::optional<std::string>(number(page_ ? page_->scrollHeight() : 0));
    });
    script_->defineFunction("__tdCount", [this, args](const std::vector<std::string>& a) {
        std::string tag = args(a, 0);
        std::size_t n = page_ ? page_->countOfTag(tag) : 0;
        // An empty document still has its root and body.
        if (!page_ && (tag == "html" || tag == "body")) n = 1;
        return std::optional<std::string>(std::to_string(n));
    });
    script_->defineFunction("__tdText", [this, args](const std::vector<std::string>& a) {
        return std::optional<std::string>(page_ ? page_->elementText(args(a, 0), indexOf(args(a, 1))) : "");
    });
    script_->defineFunction("__tdHeight", [this, args](const std::vector<std::string>& a) {
        return std::optional<std::string>(number(page_ ? page_->elementHeight(args(a, 0), indexOf(args(a, 1))) : 0));
    });
    script_->defineFunction("__tdTitle", [this](const std::vector<std::string>&) {
        return std::optional<std::string>(page_ ? page_->title() : "");
    });
    script_->defineFunction("__tdHref",
                            [this](const std::vector<std::string>&) { return std::optional<std::string>(href_); });
    script_->defineFunction("__tdSetStyle", [this, args](const std::vector<std::string>& a) {
        std::string value = args(a, 3);
        // A declaration is one property and one value: nothing may close it early.
        for (char& c : value) {
            // Each such character becomes a space, so "red;}" reaches the page as "red" and two
            // spaces.
            if (c == ';' || c == '{' || c == '}') c = ' ';
        }
        // Setting style.fontSize = '12px' arrives here as "font-size: 12px". Only a declaration
        // the page accepts raises the flag, so a rejected one costs no new layout.
        if (page_ && page_->addStyle(args(a, 0), indexOf(args(a, 1)), args(a, 2) + ": " + value)) {
            changedStyles_ = true;
        }
        return std::optional<std::string>();
    });
    // The prelude calls the natives only from getters and functions, so running it while page_ is
    // still null reads nothing.
    script_->evaluate(kPrelude);
}

// The page is borrowed for this one run and must outlive the call. The flag is cleared first, so
// changedStyles() speaks for the latest evaluation only.
std::string WebScript::evaluate(const std::string& source, WebPage* page, const std::string& locationHref) {
    page_ = page;
    href_ = locationHref;
    changedStyles_ = false;
    js::Result r = script_->evaluate(source);
    // Dropped before the result is looked at, so no native can reach the page between evaluations.
    page_ = nullptr;
    if (!r.ok || r.isNullOrUndefined) return "";
    return r.value;
}

}  // namespace ui
