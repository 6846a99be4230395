/*
 * Turns HTML into a laid-out element tree and answers questions about it. The constructor parses
 * the text; layout() must follow before heights, boxes or points mean anything, and draw() paints
 * with the geometry the last layout left. Questions by tag or field name walk the tree from its
 * root, while questions about a point ask the engine for the element there and mostly climb its
 * parents. Form values are read from and written to element attributes, and submissionFor()
 * gathers them for each way of submitting. Parsing, layout, restyling and teardown go through
 * runOnLargeStack().
 */
#include "platform/ui/web/WebPage.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/ui/web/HTMLNesting.h"
#include "platform/ui/web/LargeStack.h"
#include "platform/ui/web/WebInputElement.h"

namespace ui {

namespace {

std::string tagOf(const litehtml::element::ptr& el) { return lowered(el ? el->get_tagName() : nullptr); }

// Strips white space from both ends but not from the middle: "  a b " gives "a b". In a text of
// nothing but white space a runs up to b, which gives "". The casts matter because isspace() is
// undefined for a negative char, which a byte of UTF-8 text can be.
std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Decides where collectText() breaks lines. Table cells, inline blocks and inline tables fall to
// the default, so the cells of one row share a line while each row gets its own.
bool isBlock(litehtml::style_display d) {
    switch (d) {
        case litehtml::display_block:
        case litehtml::display_list_item:
        case litehtml::display_table:
        case litehtml::display_table_row:
        case litehtml::display_table_caption:
        case litehtml::display_table_row_group:
        case litehtml::display_table_header_group:
        case litehtml::display_table_footer_group:
            return true;
        default:
            return false;
    }
}

// Text as shown, blocks on lines of their own; `target` (when met) has its offset recorded.
void collectText(const litehtml::element::ptr& el, std::string& out, const litehtml::element* target = nullptr,
                 std::size_t* targetOffset = nullptr) {
    // A hidden element drops its whole subtree, so a target inside it gets no offset and the
    // caller's starting value stays.
    if (!el || el->get_display() == litehtml::display_none) return;
    std::size_t n = el->get_children_count();
    if (n == 0) {
        if (tagOf(el) == "br") {
            out += '\n';
            return;
        }
        // Runs of white space shrink to one space, and none is added at the start of the text or
        // of a line.
        if (el->is_white_space() || el->is_space()) {
            if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
            return;
        }
        litehtml::tstring text;
        el->get_text(text);
        // Taken before the text is appended, so it is the byte position in out where the target's
        // text begins.
        if (el.get() == target && targetOffset) *targetOffset = out.size();
        out += text;
        return;
    }
    bool block = isBlock(el->get_display());
    // A block starts on a new line unless the text already stands at one; spaces left hanging
    // before the break go first. Two paragraphs "a" and "b" give "a\nb\n": the break that closes
    // the first also serves to open the second.
    if (block && !out.empty() && out.back() != '\n') {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty()) out += '\n';
    }
    for (std::size_t i = 0; i < n; ++i) collectText(el->get_child(static_cast<int>(i)), out, target, targetOffset);
    // Nested blocks that end together add one break, not one each, because the inner block's
    // newline is already at the end of out.
    if (block && !out.empty() && out.back() != '\n') {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
    }
}

// Elements of the given tags below `el`, in document order.
void collectTags(const litehtml::element::ptr& el, const std::vector<std::string>& tags,
                 std::vector<litehtml::element::ptr>& out) {
    if (!el) return;
    std::size_t n = el->get_children_count();
    for (std::size_t i = 0; i < n; ++i) {
        auto child = el->get_child(static_cast<int>(i));
        if (!child) continue;
        std::string tag = tagOf(child);
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) out.push_back(child);
        // The search goes on below a match, so nested matches are listed too, each after the
        // element that holds it. The starting element itself is not tested.
        collectTags(child, tags, out);
    }
}

// Starts at el itself, so an element that carries the tag is its own answer; null when the climb
// passes the root without a match.
litehtml::element::ptr ancestorWithTag(litehtml::element::ptr el, const std::string& tag) {
    for (; el; el = el->parent()) {
        if (tagOf(el) == tag) return el;
    }
    return nullptr;
}

// A tag name that is safe to hand to the selector parser.
bool plainTagName(const std::string& tag) {
    // "*" makes the index run over elements of every tag. Anything else must be 1 to 32 letters or
    // digits: "h1" passes, while "my-tag" and "a[href]" are refused and count as no element.
    if (tag == "*") return true;
    if (tag.empty() || tag.size() > 32) return false;
    return std::all_of(tag.begin(), tag.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

namespace {

// How deeply tables nest in the laid-out tree, counting elements styled as tables as well.
std::size_t tableDepth(const litehtml::element::ptr& el, std::size_t depth = 0) {
    if (!el) return depth;
    auto d = el->get_display();
    // depth comes by value, so each branch counts its own ancestors and siblings do not add up: a
    // table holding two separate tables is 2 deep, and one more table inside either of them makes
    // it 3.
    if (d == litehtml::display_table || d == litehtml::display_inline_table) ++depth;
    std::size_t deepest = depth;
    std::size_t n = el->get_children_count();
    for (std::size_t i = 0; i < n; ++i)
        deepest = std::max(deepest, tableDepth(el->get_child(static_cast<int>(i)), depth));
    return deepest;
}

}  // namespace

// The engine gets bare pointers to the container and the context, so both are built before the
// document and outlive it. HTML that throws or yields no document is replaced by an empty page,
// which gives the other methods a tree to work on.
WebPage::WebPage(const std::string& html, ns::Ref<ns::URL> baseURL, std::shared_ptr<const WebImageMap> images)
    : container_(std::make_unique<WebPageContainer>(std::move(baseURL), std::move(images))),
      context_(std::make_unique<litehtml::context>()) {
    std::string capped = capNesting(html);
    runOnLargeStack([&] {
        try {
            // Has to come before the parse: createFromUTF8() applies these rules while it builds
            // the tree, and tableDepth() then reads the resulting display values.
            context_->load_master_stylesheet(webMasterStylesheet());
            document_ = litehtml::document::createFromUTF8(capped.c_str(), container_.get(), context_.get());
            // Styles that nest tables too deeply would make the layout take forever: such a page is
            // shown without its own styles.
            if (document_ && tableDepth(document_->root()) > kMaxTableNesting) {
                // The first tree is let go before the second is built on the same container.
                // Nesting is capped once more because withoutAuthorStyles() returns new text.
                document_.reset();
                std::string plain = capNesting(withoutAuthorStyles(capped));
                document_ = litehtml::document::createFromUTF8(plain.c_str(), container_.get(), context_.get());
            }
        } catch (...) {
            document_ = nullptr;
        }
        if (!document_) document_ = litehtml::document::createFromUTF8("", container_.get(), context_.get());
    });
}

// Lets the tree go while the container and the context it points to still exist; as members they
// are destroyed after this body.
WebPage::~WebPage() {
    // Tearing the tree down recurses over it as well.
    runOnLargeStack([&] { document_.reset(); });
}

void WebPage::layout(double width, double viewportHeight) {
    // NaN and infinities become 320, since clamp() cannot bring a NaN into range. The limits also
    // keep the casts to int below well defined.
    width_ = std::isfinite(width) ? std::clamp(width, 1.0, 100000.0) : 320.0;
    viewportHeight_ = std::isfinite(viewportHeight) ? std::clamp(viewportHeight, 0.0, 100000.0) : 0.0;
    // The viewport goes in first: media_changed() asks the container for its media features, which
    // report these sizes. In the other order the page would be laid out with rules chosen for the
    // old size.
    container_->setViewport(static_cast<int>(width_), static_cast<int>(viewportHeight_));
    if (!document_) return;
    runOnLargeStack([&] {
        try {
            document_->media_changed();
            document_->render(static_cast<int>(width_));
        } catch (...) {
        }
    });
}

// Only swaps the map. Picture sizes enter the layout through the container's get_image_size(), so
// boxes change at the next layout().
void WebPage::setImages(std::shared_ptr<const WebImageMap> images) { container_->setImages(std::move(images)); }

void WebPage::draw(cg::Context& ctx, const cg::Rect& clip) {
    if (!document_) return;
    // The origin is rounded down and the size up, with one pixel more to make up for what rounding
    // took off the origin. A clip from 10.9 to 30.9 gives 10 and 20 + 1, so the area ends at 31;
    // without the extra pixel it would end at 30 and miss a strip.
    litehtml::position area(static_cast<int>(std::floor(clip.origin.x)), static_cast<int>(std::floor(clip.origin.y)),
                            static_cast<int>(std::ceil(clip.size.width)) + 1,
                            static_cast<int>(std::ceil(clip.size.height)) + 1);
    ctx.saveGState();
    container_->setDrawingContext(&ctx);
    document_->draw(reinterpret_cast<litehtml::uint_ptr>(&ctx), 0, 0, &area);
    // Taking the context back also undoes clips the engine left open, so it must come before
    // restoreGState(), which then matches the saveGState() above.
    container_->setDrawingContext(nullptr);
    ctx.restoreGState();
}

double WebPage::contentHeight() const { return document_ ? std::max(0, document_->height()) : 0; }

double WebPage::contentWidth() const { return document_ ? std::max(0, document_->width()) : 0; }

double WebPage::scrollHeight() const { return std::max(contentHeight(), viewportHeight_); }

std::string WebPage::title() const {
    // The caption received through set_caption() wins; the title element is looked up only when
    // that is empty.
    if (!container_->caption().empty()) return trim(container_->caption());
    if (!document_ || !document_->root()) return "";
    auto el = document_->root()->select_one("title");
    if (!el) return "";
    litehtml::tstring t;
    el->get_text(t);
    return trim(t);
}

std::string WebPage::innerText() const {
    if (countOfTag("body") > 0) return elementText("body", 0);
    return elementText("html", 0);
}

litehtml::element::ptr WebPage::elementOfTag(const std::string& tag, std::size_t index) const {
    if (!document_ || !document_->root() || !plainTagName(tag)) return nullptr;
    auto all = document_->root()->select_all(lowered(tag.c_str()));
    return index < all.size() ? all[index] : nullptr;
}

std::string WebPage::elementText(const std::string& tag, std::size_t index) const {
    auto el = elementOfTag(tag, index);
    if (!el) return "";
    std::string out;
    collectText(el, out);
    return trim(out);
}

double WebPage::elementHeight(const std::string& tag, std::size_t index) const {
    auto el = elementOfTag(tag, index);
    if (!el) return 0;
    // The placement is the content box alone, so padding and borders are added while margins stay
    // out: a content height of 100 with padding of 8 and a border of 1 at top and bottom gives
    // 118.
    return el->get_placement().height + el->padding_top() + el->padding_bottom() + el->border_top() +
           el->border_bottom();
}

std::vector<WebPage::Link> WebPage::links() const {
    std::vector<Link> out;
    if (!document_ || !document_->root()) return out;
    std::vector<litehtml::element::ptr> anchors;
    collectTags(document_->root(), {"a"}, anchors);
    for (const auto& a : anchors) {
        const char* href = a->get_attr("href");
        // An anchor without href is a mere target, not a link. An empty href is kept.
        if (!href) continue;
        std::string text;
        collectText(a, text);
        out.push_back({href, trim(text)});
    }
    return out;
}

litehtml::element::ptr WebPage::elementAtPoint(double x, double y) {
    if (!document_ || !document_->root()) return nullptr;
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    // The engine takes a position on the page and one in the window. Scrolling is not known to the
    // engine here, so both are the same.
    return document_->root()->get_element_by_point(ix, iy, ix, iy);
}

std::optional<std::string> WebPage::linkAtPoint(double x, double y) {
    if (!document_) return std::nullopt;
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    litehtml::position::vector redraw;
    // A click is played through the engine, which reports the link to on_anchor_click(). An anchor
    // left from before is dropped first, or a point with no link could answer with it.
    container_->takeClickedAnchor();
    document_->on_lbutton_down(ix, iy, ix, iy, redraw);
    document_->on_lbutton_up(ix, iy, ix, iy, redraw);
    // Clears the hover state the press left on the elements, so that the next draw does not show
    // them as pointed at.
    document_->on_mouse_leave(redraw);
    return container_->takeClickedAnchor();
}

std::optional<WebPage::TextHit> WebPage::textAtPoint(double x, double y) {
    auto el = elementAtPoint(x, y);
    if (!el) return std::nullopt;
    // The engine may answer with the element that holds the words: find the word itself.
    if (el->get_children_count() > 0) {
        litehtml::element::ptr word;
        std::size_t n = el->get_children_count();
        for (std::size_t i = 0; i < n && !word; ++i) {
            auto c = el->get_child(static_cast<int>(i));
            // Only leaves directly below count as words. The edges are half open, so a point on
            // the border between two touching words belongs to the second one only.
            if (!c || c->get_children_count() > 0) continue;
            auto p = c->get_placement();
            if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) word = c;
        }
        if (!word) return std::nullopt;
        el = word;
    }
    if (ancestorWithTag(el, "a")) return std::nullopt;
    // Climbs to the nearest block, so that text spread over several inline elements is still seen
    // whole. With no block on the way, the topmost element serves.
    litehtml::element::ptr block = el->parent();
    while (block && !isBlock(block->get_display()) && block->parent()) block = block->parent();
    if (!block) return std::nullopt;
    TextHit hit;
    std::size_t offset = std::string::npos;
    // For a paragraph "call 12345 now" and the word "12345", the text is the whole line plus a
    // newline, offset 5 and length 5, counted in bytes. The text is not trimmed, since cutting its
    // start would shift the offset.
    collectText(block, hit.text, el.get(), &offset);
    // Still npos when the element under the point is white space, for which collectText() records
    // nothing.
    if (offset == std::string::npos) return std::nullopt;
    litehtml::tstring word;
    el->get_text(word);
    hit.offset = offset;
    hit.length = word.size();
    return hit;
}

std::size_t WebPage::countOfTag(const std::string& tag) const {
    if (!document_ || !document_->root() || !plainTagName(tag)) return 0;
    return document_->root()->select_all(lowered(tag.c_str())).size();
}

bool WebPage::addStyle(const std::string& tag, std::size_t index, const std::string& declarations) {
    auto el = elementOfTag(tag, index);
    if (!el) return false;
    runOnLargeStack([&] {
        try {
            el->add_style(declarations, "");
            // New declarations count only once the styles are worked out again. This goes down the
            // tree, as children inherit from the element, hence the large stack.
            el->parse_styles(true);
        } catch (...) {
        }
    });
    // True means the element was found, even if applying the declarations threw.
    return true;
}

std::size_t WebPage::formCount() const {
    if (!document_ || !document_->root()) return 0;
    std::vector<litehtml::element::ptr> forms;
    collectTags(document_->root(), {"form"}, forms);
    return forms.size();
}

namespace {

// Button elements are not collected; submissionFor() adds the pressed one itself.
std::vector<litehtml::element::ptr> fieldsOf(const litehtml::element::ptr& root) {
    std::vector<litehtml::element::ptr> fields;
    collectTags(root, {"input", "textarea", "select"}, fields);
    return fields;
}

// A missing attribute and an empty one look the same here. Code that must tell them apart calls
// get_attr() directly.
std::string attr(const litehtml::element::ptr& el, const char* name) {
    const char* v = el->get_attr(name);
    return v ? v : "";
}

// The value a field submits: its value, a text area's text, a list's chosen option.
std::string valueOf(const litehtml::element::ptr& field) {
    std::string tag = tagOf(field);
    // Once a text area has a value attribute, as setFieldValue() gives it, that wins over its
    // text, even when empty.
    if (tag == "textarea" && !field->get_attr("value")) {
        litehtml::tstring t;
        field->get_text(t);
        return t;
    }
    if (tag == "select") {
        std::vector<litehtml::element::ptr> options;
        collectTags(field, {"option"}, options);
        // The first option counts when none is marked, and the last one when several are: of a, b
        // (selected) and c (selected), c is chosen.
        litehtml::element::ptr chosen = options.empty() ? nullptr : options.front();
        for (const auto& o : options) {
            if (o->get_attr("selected")) chosen = o;
        }
        if (!chosen) return "";
        // An option without a value attribute stands for its own text; an attribute that is
        // present but empty is sent as empty.
        if (chosen->get_attr("value")) return attr(chosen, "value");
        litehtml::tstring t;
        chosen->get_text(t);
        return trim(t);
    }
    return attr(field, "value");
}

}  // namespace

bool WebPage::setFieldValue(const std::string& name, const std::string& value) {
    if (!document_ || !document_->root()) return false;
    for (const auto& f : fieldsOf(document_->root())) {
        // Names may repeat within a form or across forms. The first in document order is changed
        // and the later ones keep their values.
        if (attr(f, "name") == name) {
            f->set_attr("value", value.c_str());
            return true;
        }
    }
    return false;
}

std::optional<std::string> WebPage::fieldValue(const std::string& name) const {
    if (!document_ || !document_->root()) return std::nullopt;
    for (const auto& f : fieldsOf(document_->root())) {
        if (attr(f, "name") == name) return valueOf(f);
    }
    return std::nullopt;
}

std::optional<WebFormSubmission> WebPage::submissionFor(const litehtml::element::ptr& form,
                                                        const litehtml::element::ptr& submitter) const {
    if (!form) return std::nullopt;
    WebFormSubmission s;
    std::string action = trim(attr(form, "action"));
    auto base = container_->baseURL();
    // An empty action sends the form to the base address. One that cannot be resolved goes out as
    // written, so a submission is made either way.
    if (action.empty()) {
        s.action = base ? base->absoluteString() : "";
    } else if (auto resolved = container_->resolve(action)) {
        s.action = *resolved;
    } else {
        s.action = action;
    }
    // Only "post", in upper or lower case, gives POST; another word such as "dialog" falls to GET.
    s.method = lowered(form->get_attr("method")) == "post" ? "POST" : "GET";
    for (const auto& f : fieldsOf(form)) {
        std::string name = attr(f, "name");
        // A field without a name has nothing to be sent under. The mere presence of disabled
        // excludes a field, whatever the attribute says.
        if (name.empty() || f->get_attr("disabled")) continue;
        std::string type = lowered(f->get_attr("type"));
        std::string tag = tagOf(f);
        if (tag == "input") {
            if (type == "submit" || type == "image" || type == "button" || type == "reset") {
                // Of the button-like inputs only the pressed one is sent. A null submitter, as
                // from submission() or the return key, matches none.
                if (f == submitter) s.fields.emplace_back(name, attr(f, "value"));
                continue;
            }
            if (type == "file") continue;
            if ((type == "checkbox" || type == "radio") && !f->get_attr("checked")) continue;
            // A checked box without a value attribute sends "on", as browsers do.
            if ((type == "checkbox" || type == "radio") && !f->get_attr("value")) {
                s.fields.emplace_back(name, "on");
                continue;
            }
        }
        s.fields.emplace_back(name, valueOf(f));
    }
    // fieldsOf() leaves button elements out, so a pressed one is added here, after the other
    // fields.
    if (submitter && tagOf(submitter) == "button" && !attr(submitter, "name").empty()) {
        s.fields.emplace_back(attr(submitter, "name"), attr(submitter, "value"));
    }
    return s;
}

std::optional<WebFormSubmission> WebPage::submission(std::size_t formIndex) const {
    if (!document_ || !document_->root()) return std::nullopt;
    std::vector<litehtml::element::ptr> forms;
    collectTags(document_->root(), {"form"}, forms);
    if (formIndex >= forms.size()) return std::nullopt;
    return submissionFor(forms[formIndex], nullptr);
}

std::optional<WebFormSubmission> WebPage::submissionAtPoint(double x, double y) {
    // The point may hit text or a picture inside a button, so the search climbs to the nearest
    // element that submits.
    for (auto el = elementAtPoint(x, y); el; el = el->parent()) {
        std::string tag = tagOf(el);
        std::string type = lowered(el->get_attr("type"));
        bool submits = (tag == "input" && (type == "submit" || type == "image")) ||
                       (tag == "button" && (type.empty() || type == "submit"));
        if (!submits) continue;
        // Ends the climb even when the button is in no form, for which submissionFor() gives
        // nullopt.
        return submissionFor(ancestorWithTag(el, "form"), el);
    }
    return std::nullopt;
}

namespace {

// The box an input's value is drawn in: its content box, in page coordinates.
cg::Rect valueBox(const litehtml::element::ptr& el) {
    litehtml::position p = el->get_placement();
    return cg::Rect(p.x, p.y, p.width, p.height);
}

bool isTextInputElement(const litehtml::element::ptr& el) {
    // Presence alone counts here too: readonly="false" still keeps an input from being edited.
    return el && tagOf(el) == "input" && WebInputElement::isTextInput(lowered(el->get_attr("type"))) &&
           !el->get_attr("disabled") && !el->get_attr("readonly");
}

// A caller's shared pointer can outlive the element's place in the tree, so the parents are
// followed to see whether they still end at this page's root.
bool isInDocument(const litehtml::element::ptr& el, const litehtml::element::ptr& root) {
    auto e = el;
    while (e && e != root) e = e->parent();
    return e == root;
}

}  // namespace

std::optional<WebPage::TextInputHit> WebPage::textInputAtPoint(double x, double y) {
    for (auto el = elementAtPoint(x, y); el; el = el->parent()) {
        if (!isTextInputElement(el)) continue;
        TextInputHit hit;
        hit.element = el;
        hit.box = valueBox(el);
        hit.secure = lowered(el->get_attr("type")) == "password";
        hit.value = attr(el, "value");
        hit.placeholder = attr(el, "placeholder");
        hit.font = container_->fontOfHandle(el->get_font());
        // The color may be inherited from an ancestor; black is used when nothing sets one.
        hit.color = el->get_color("color", true, litehtml::web_color(0, 0, 0));
        return hit;
    }
    return std::nullopt;
}

std::optional<cg::Rect> WebPage::textInputBox(const litehtml::element::ptr& input) const {
    if (!input || !document_ || !isInDocument(input, document_->root())) return std::nullopt;
    return valueBox(input);
}

void WebPage::setInputValue(const litehtml::element::ptr& input, const std::string& value) {
    if (input) input->set_attr("value", value.c_str());
}

// An empty pointer passes null on. The container gets a bare pointer, which does not keep the
// input alive.
void WebPage::setEditingInput(const litehtml::element::ptr& input) { container_->setEditingElement(input.get()); }

std::optional<WebFormSubmission> WebPage::submissionOfInput(const litehtml::element::ptr& input) const {
    if (!input) return std::nullopt;
    return submissionFor(ancestorWithTag(input, "form"), nullptr);
}

}  // namespace ui
