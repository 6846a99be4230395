/*
 * Turns markup into a linked node tree in one forward pass. The tokenizer cuts the text into
 * tokens, leaving each one's characters in a shared buffer, and the parse loop copies them into
 * nodes and hangs these under the innermost open element, or on the top-level list. A stack of
 * open elements tracks nesting, and a flag tells the tokenizer whether it is inside a tag. On a
 * fault or at the end of input the loop returns the first top-level node, and the caller releases
 * the tree.
 */
#include "engine/base/VXml.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace zazengine {

namespace {

enum Token {
    kEnd = 0,
    kText = 1,
    kOpen = 2,
    kClose = 3,
    kEquals = 4,
    kName = 5,
    kEmptyEnd = 6,
    kDeclEnd = 7,
    kComment = 8
};

bool isSpace(char16_t c) { return c == ' ' || (c >= 9 && c <= 13); }

bool isNameChar(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

char16_t lower(char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; }

// Null counts as empty. The loop ends when either string does, so the last comparison is true only
// if both ended together.
bool equalsIgnoringCase(const char16_t* a, const char16_t* b) {
    if (!a) a = u"";
    if (!b) b = u"";
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

class XmlParser {
  public:
    explicit XmlParser(const char16_t* text) : m_p(text) {}

    tagXmlNode* Parse();
    int Lines() const { return m_nLines; }

  private:
    char16_t peek(int ahead = 0) const {
        for (int i = 0; i < ahead; ++i)
            if (!m_p[i]) return 0;
        return m_p[ahead];
    }
    char16_t take() {
        char16_t c = *m_p++;
        if (c == '\n') ++m_nLines;
        return c;
    }
    Token NextToken();
    tagXmlNode* NewNode(int type, tagXmlNode* parent);
    bool Attach(tagXmlNode* node);
    tagXmlNode* Innermost() const { return m_open.empty() ? nullptr : m_open.back(); }

    const char16_t* m_p;
    int m_nLines = 0;
    // Set by "<" and cleared by ">", "/>" or "?>". It decides whether characters are read as names
    // and values or as character data.
    bool m_bInTag = false;
    std::u16string m_token;
    // Borrowed pointers, outermost first; the nodes belong to the tree, so popping one frees
    // nothing.
    std::vector<tagXmlNode*> m_open;
    tagXmlNode* m_pFirst = nullptr;
    tagXmlNode* m_pLast = nullptr;  // last top-level node
};

Token XmlParser::NextToken() {
    m_token.clear();
    while (*m_p && isSpace(*m_p)) take();
    char16_t c = *m_p;
    if (!c) return kEnd;
    if (c == '<') {
        if (peek(1) == '!' && peek(2) == '-' && peek(3) == '-') {
            for (int i = 0; i < 4; ++i) take();
            while (*m_p && !(m_p[0] == '-' && peek(1) == '-' && peek(2) == '>')) m_token += take();
            if (*m_p)
                for (int i = 0; i < 3; ++i) take();
            return kComment;
        }
        take();
        m_bInTag = true;
        return kOpen;
    }
    if (!m_bInTag) {
        while (*m_p && *m_p != '<') m_token += take();
        return kText;
    }
    if (c == '/' && peek(1) == '>') {
        take(), take();
        m_bInTag = false;
        return kEmptyEnd;
    }
    if (c == '?' && peek(1) == '>') {
        take(), take();
        m_bInTag = false;
        return kDeclEnd;
    }
    if (c == '>') {
        take();
        m_bInTag = false;
        return kClose;
    }
    if (c == '=') {
        take();
        return kEquals;
    }
    if (c == '"' || c == '\'') {
        take();
        while (*m_p && *m_p != c) m_token += take();
        if (*m_p) take();
        return kText;
    }
    // The first character is taken whatever it is. This guarantees progress and lets "/a" and
    // "?xml" arrive as single names, which the parse loop tells apart by that first character.
    m_token += take();
    while (*m_p && isNameChar(*m_p)) m_token += take();
    return kName;
}

tagXmlNode* XmlParser::NewNode(int type, tagXmlNode* parent) {
    void* mem = std::calloc(1, sizeof(tagXmlNode));
    if (!mem) return nullptr;
    // Placement new on calloc memory, which is why freeing a node takes an explicit destructor
    // call followed by free.
    auto* node = ::new (mem) tagXmlNode{type, CVString(), nullptr, nullptr};
    node->strText = m_token.c_str();
    if (parent) {
        tagXmlNode** link = &parent->pChild;
        while (*link) link = &(*link)->pNext;
        *link = node;
    }
    return node;
}

// Appends at the end to keep document order. A null node from a failed allocation gives false,
// which stops the parse.
bool XmlParser::Attach(tagXmlNode* node) {
    if (!node) return false;
    if (tagXmlNode* parent = Innermost()) {
        tagXmlNode** link = &parent->pChild;
        while (*link) link = &(*link)->pNext;
        *link = node;
    } else if (m_pLast) {
        m_pLast->pNext = node;
        m_pLast = node;
    } else {
        m_pFirst = m_pLast = node;
    }
    return true;
}

// For <a b="1">x</a>, element a is attached and pushed, b becomes its child with text "1" below
// it, ">" leaves a open, x is attached to a, and "/a" pops it.
tagXmlNode* XmlParser::Parse() {
    if (!m_p) return nullptr;
    for (;;) {
        Token t = NextToken();
        switch (t) {
            case kText:
                // A quoted value outside an attribute is a fault; character data outside tags is a node.
                if (m_bInTag || !Attach(NewNode(kXmlText, nullptr))) return m_pFirst;
                break;
            case kOpen: {
                if (NextToken() != kName) return m_pFirst;
                if (m_token[0] == '/') {
                    tagXmlNode* open = Innermost();
                    // Only the innermost element can be closed, ignoring ASCII case: "<A></a>"
                    // matches, while "<a><b></a>" stops here with both elements kept.
                    if (!open || !equalsIgnoringCase(m_token.c_str() + 1, open->strText.GetData())) return m_pFirst;
                    if (NextToken() != kClose) return m_pFirst;
                    m_open.pop_back();
                    break;
                }
                tagXmlNode* element = NewNode(kXmlElement, nullptr);
                if (!Attach(element)) return m_pFirst;
                // Pushed only after attaching; the other way round the element would be found as
                // its own parent.
                m_open.push_back(element);
                break;
            }
            case kClose:
                if (m_open.empty()) return m_pFirst;
                break;
            case kName: {
                tagXmlNode* owner = Innermost();
                if (!m_bInTag || !owner) return m_pFirst;
                // Created before the next token overwrites the name. It is already linked to its
                // element, so "<a b>" ends the parse with b in the tree and no value under it.
                tagXmlNode* attribute = NewNode(kXmlAttribute, owner);
                if (!attribute || NextToken() != kEquals) return m_pFirst;
                Token v = NextToken();
                if (v != kText && v != kName) return m_pFirst;
                if (!NewNode(kXmlText, attribute)) return m_pFirst;
                break;
            }
            case kEmptyEnd:
                if (m_open.empty()) return m_pFirst;
                m_open.pop_back();
                break;
            case kDeclEnd:
                // A declaration is parsed as an element whose name starts with "?", so "?>" may
                // close only such an element.
                if (m_open.empty() || m_open.back()->strText.GetAt(0) != '?') return m_pFirst;
                m_open.pop_back();
                break;
            case kComment:
                if (!Attach(NewNode(kXmlComment, nullptr))) return m_pFirst;
                break;
            default:
                return m_pFirst;
        }
    }
}

}  // namespace

tagXmlNode* XmlParse(const char16_t* text, int* lines) {
    XmlParser parser(text);
    tagXmlNode* first = parser.Parse();
    if (lines) *lines = parser.Lines();
    return first;
}

void XmlFreeNode(tagXmlNode* node) {
    // Iterative, so that deeply nested hostile markup cannot exhaust the stack.
    std::vector<tagXmlNode*> pending;
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        tagXmlNode* n = pending.back();
        pending.pop_back();
        // Both links are saved before the node is destroyed.
        if (n->pNext) pending.push_back(n->pNext);
        if (n->pChild) pending.push_back(n->pChild);
        n->~tagXmlNode();
        std::free(n);
    }
}

int XmlIsNotElement(const tagXmlNode* node) { return node && node->nType != kXmlElement ? 1 : 0; }

}  // namespace zazengine
