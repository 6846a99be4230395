/*
 * Rewrites HTML text in single left-to-right passes, without building a tree. capNesting keeps a
 * stack of the elements it has let through, copies slices of the input to the output, and leaves
 * out start tags that would go past the limits; before the depth check implicitClose pops what the
 * new tag ends by itself. withoutAuthorStyles is a separate pass that keeps no stack and cuts
 * style elements and style attributes. Both use tagEnd to find where a tag stops, and treat an
 * unfinished tag as running to the end of the text.
 */
#include "platform/ui/web/HTMLNesting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

bool isVoid(const std::string& name) {
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                          "track", "wbr", "keygen", "basefont", "frame"});
}

bool isRawText(const std::string& name) {
    return isOneOf(name, {"script", "style", "textarea", "title", "xmp", "noscript", "iframe", "noembed", "noframes",
                          "plaintext"});
}

// Start tags that close an open paragraph.
bool closesParagraph(const std::string& name) {
    return isOneOf(name,
                   {"address", "article",  "aside",      "blockquote", "center", "details", "dialog", "dir", "div",
                    "dl",      "fieldset", "figcaption", "figure",     "footer", "form",    "h1",     "h2",  "h3",
                    "h4",      "h5",       "h6",         "header",     "hr",     "main",    "menu",   "nav", "ol",
                    "p",       "pre",      "section",    "table",      "ul",     "li",      "dd",     "dt"});
}

// The open elements, with a count per name so that looking for one that is not open costs nothing.
class OpenElements {
  public:
    std::size_t size() const { return names_.size(); }
    const std::string& operator[](std::size_t i) const { return names_[i]; }
    std::size_t count(const std::string& name) const {
        auto it = counts_.find(name);
        return it == counts_.end() ? 0 : it->second;
    }
    void push_back(const std::string& name) {
        names_.push_back(name);
        ++counts_[name];
    }
    // Only shrinks. Each popped name lowers its count, which keeps the counts equal to what the
    // vector holds; capNesting relies on them to skip searches and to count open tables.
    void resize(std::size_t n) {
        while (names_.size() > n) {
            --counts_[names_.back()];
            names_.pop_back();
        }
    }

  private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> counts_;
};

// Pops up to and including the nearest `names` element, unless a `barrier` element comes first.
void closeNearest(OpenElements& stack, std::initializer_list<const char*> names,
                  std::initializer_list<const char*> barrier) {
    if (std::none_of(names.begin(), names.end(), [&](const char* n) { return stack.count(n) > 0; })) return;
    for (std::size_t i = stack.size(); i-- > 0;) {
        if (isOneOf(stack[i], names)) {
            // Cuts off the match together with what is open inside it: with ul, li, b on the
            // stack, a new li resizes to 1 and leaves ul.
            stack.resize(i);
            return;
        }
        if (isOneOf(stack[i], barrier)) return;
    }
}

void implicitClose(OpenElements& stack, const std::string& name) {
    // The barriers keep a block inside a table cell from closing a paragraph that is open outside
    // the table.
    if (closesParagraph(name)) closeNearest(stack, {"p"}, {"table", "td", "th", "button"});
    // A nested list stops the search at its own ul or ol, so its first item does not close the
    // outer li.
    if (name == "li") closeNearest(stack, {"li"}, {"ul", "ol", "table"});
    if (name == "dt" || name == "dd") closeNearest(stack, {"dt", "dd"}, {"dl", "table"});
    if (name == "td" || name == "th") closeNearest(stack, {"td", "th"}, {"tr", "table"});
    if (name == "tr") closeNearest(stack, {"tr", "td", "th"}, {"table"});
    if (name == "tbody" || name == "thead" || name == "tfoot")
        closeNearest(stack, {"tbody", "thead", "tfoot", "tr", "td", "th"}, {"table"});
    if (name == "option") closeNearest(stack, {"option"}, {"select"});
}

// The end of a tag that starts at `from` (just after the name), quotes respected; npos when open.
std::size_t tagEnd(std::string_view html, std::size_t from) {
    // Holds the quote that is open, or 0. While it is set a ">" is part of a value, as in
    // title="a>b".
    char quote = 0;
    for (std::size_t i = from; i < html.size(); ++i) {
        char c = html[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            // Only a quote that opens an attribute value counts (after "=" and spaces).
            std::size_t k = i;
            while (k > from && std::isspace(static_cast<unsigned char>(html[k - 1]))) --k;
            // Without the "=" test a stray apostrophe, as in a tag containing the word don't,
            // would open a quote and hide the tag's end.
            if (k > from && html[k - 1] == '=') quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Lowers only the text, so the needle must already be lower case. A start beyond the last possible
// match simply gives npos.
std::size_t findCaseless(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() &&
               std::tolower(static_cast<unsigned char>(hay[i + k])) == static_cast<unsigned char>(needle[k]))
            ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

}  // namespace

// The stack mirrors the start tags copied so far that are still open; dropped tags are not pushed,
// so they add no depth for what they contained.
std::string capNesting(std::string_view html, std::size_t maxDepth, std::size_t maxTables) {
    std::string out;
    out.reserve(html.size());
    OpenElements stack;
    std::size_t i = 0;
    while (i < html.size()) {
        std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        i = lt;
        std::string_view rest = html.substr(lt);
        if (rest.substr(0, 4) == "<!--") {
            std::size_t end = html.find("-->", lt + 4);
            std::size_t stop = end == std::string_view::npos ? html.size() : end + 3;
            out.append(html.substr(lt, stop - lt));
            i = stop;
            continue;
        }
        bool closing = rest.size() > 1 && rest[1] == '/';
        std::size_t nameAt = lt + (closing ? 2 : 1);
        std::size_t nameEnd = nameAt;
        while (nameEnd < html.size() && (std::isalnum(static_cast<unsigned char>(html[nameEnd])) ||
                                         html[nameEnd] == '-' || html[nameEnd] == ':'))
            ++nameEnd;
        bool letter = nameAt < html.size() && std::isalpha(static_cast<unsigned char>(html[nameAt]));
        if (!letter) {
            // "<!doctype", "<?xml", "< " and the like: copied through to their end.
            if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
                std::size_t end = html.find('>', lt);
                std::size_t stop = end == std::string_view::npos ? html.size() : end + 1;
                out.append(html.substr(lt, stop - lt));
                i = stop;
            } else {
                // Only the "<" is taken, as in "a < b"; the scan resumes at the next byte, so a
                // real tag right behind it is still seen.
                out.push_back('<');
                i = lt + 1;
            }
            continue;
        }
        std::size_t end = tagEnd(html, nameEnd);
        std::size_t stop = end == std::string_view::npos ? html.size() : end + 1;
        std::string name = lower(html.substr(nameAt, nameEnd - nameAt));
        if (closing) {
            // An end tag closes the nearest element of its name and what is still open inside it.
            // With no such element the loop starts at 0 and the stack stays as it is.
            for (std::size_t k = stack.count(name) ? stack.size() : 0; k-- > 0;) {
                if (stack[k] == name) {
                    stack.resize(k);
                    break;
                }
            }
            out.append(html.substr(lt, stop - lt));
            i = stop;
            continue;
        }
        bool selfClosing = end != std::string_view::npos && end > nameEnd && html[end - 1] == '/';
        // This has to run before the depth test: otherwise a list of 300 items without end tags
        // would look 300 levels deep and lose its later li tags.
        implicitClose(stack, name);
        bool opens = !isVoid(name) && !selfClosing;
        // Depth is tested before pushing, so with maxTables at 4 the fifth nested table is the
        // first one dropped. Void and self-closing tags pass at any depth because they open
        // nothing.
        bool tooDeep = stack.size() >= maxDepth || (name == "table" && stack.count("table") >= maxTables);
        if (opens && tooDeep) {
            i = stop;  // dropped; what it held stays, one level up
        } else {
            out.append(html.substr(lt, stop - lt));
            i = stop;
            if (opens) stack.push_back(name);
        }
        // Script text such as "a<b" would otherwise be read as opening an element b. The end tag
        // is left at i for the next turn, which pops the element.
        if (opens && isRawText(name) && i < html.size()) {
            // The content is text up to the matching end tag: no tags to count inside.
            std::size_t close = findCaseless(html, "</" + name, i);
            std::size_t upto = close == std::string_view::npos ? html.size() : close;
            out.append(html.substr(i, upto - i));
            i = upto;
        }
    }
    return out;
}

namespace {

// The start tag's text without its style attribute.
std::string dropStyleAttribute(std::string_view tag) {
    std::string out;
    std::size_t i = 1;
    while (i < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[i])) || tag[i] == '-' || tag[i] == ':')) ++i;
    out.append(tag.substr(0, i));
    while (i < tag.size()) {
        // Each attribute's slice includes the space before it, so dropping an attribute drops its
        // space too and the rest stays spaced as written.
        std::size_t start = i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        std::size_t nameAt = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '=' && tag[i] != '>' &&
               !(tag[i] == '/' && i + 1 < tag.size() && tag[i + 1] == '>'))
            ++i;
        std::string name = lower(tag.substr(nameAt, i - nameAt));
        std::size_t k = i;
        while (k < tag.size() && std::isspace(static_cast<unsigned char>(tag[k]))) ++k;
        if (k < tag.size() && tag[k] == '=') {
            i = k + 1;
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                char q = tag[i];
                std::size_t close = tag.find(q, i + 1);
                i = close == std::string_view::npos ? tag.size() : close + 1;
            } else {
                while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '>') ++i;
            }
        }
        // Nothing was consumed, so this is the tag's end. Leaving here also guarantees progress: a
        // stray "=" has an empty name too, but has moved i forward.
        if (name.empty() && i == nameAt) {
            out.append(tag.substr(start));  // "/>" or ">": the rest as it is
            break;
        }
        if (name != "style") out.append(tag.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::string withoutAuthorStyles(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        std::size_t nameEnd = lt + 1;
        while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
        // End tags, comments and a lone "<" land here: the "<" is copied and the scan goes on from
        // the next byte.
        if (nameEnd == lt + 1) {
            out.push_back('<');
            i = lt + 1;
            continue;
        }
        std::string name = lower(html.substr(lt + 1, nameEnd - lt - 1));
        std::size_t end = tagEnd(html, nameEnd);
        std::size_t stop = end == std::string_view::npos ? html.size() : end + 1;
        if (name == "style") {
            std::size_t close = findCaseless(html, "</style", stop);
            // The cut runs through the ">" of the end tag. With no end tag the rest of the text is
            // dropped, since it would all be style content.
            std::size_t closeEnd = close == std::string_view::npos ? std::string_view::npos : html.find('>', close);
            i = closeEnd == std::string_view::npos ? html.size() : closeEnd + 1;
            continue;
        }
        out.append(dropStyleAttribute(html.substr(lt, stop - lt)));
        i = stop;
    }
    return out;
}

}  // namespace ui
