// The forgiving XML parser: the tree it builds, and where it stops on broken markup.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/VXml.h"
#include "tests/engine/base/EngineBaseFixture.h"
#include "tests/support/SmallStack.h"

using namespace zazengine;

namespace {

// Narrows each code unit to one char without any encoding, so it is right only for ASCII text.
std::string utf8(const CVString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += char(s.GetAt(i));
    return out;
}

// A compact picture of the tree: element name(children), attribute @name=value, "text", <!--comment-->.
std::string show(const tagXmlNode* n) {
    // Siblings are walked in a loop and children by recursion, so the call depth equals the tree
    // depth. That suits the short inputs below but not the deep towers, which are walked another
    // way. A null list gives an empty string.
    std::string out;
    for (; n; n = n->pNext) {
        if (!out.empty()) out += " ";
        switch (n->nType) {
            case kXmlElement:
                out += utf8(n->strText);
                if (n->pChild) out += "(" + show(n->pChild) + ")";
                break;
            case kXmlAttribute:
                // An attribute keeps its value in a child node. One without a value has no child
                // to read, and prints as "@x=".
                out += "@" + utf8(n->strText) + "=" + (n->pChild ? utf8(n->pChild->strText) : "");
                break;
            case kXmlText:
                out += "\"" + utf8(n->strText) + "\"";
                break;
            default:
                out += "<!--" + utf8(n->strText) + "-->";
        }
    }
    return out;
}

// Widens char by char, which holds for ASCII input only.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

TEST(Xml, BuildsTheTreeAndStopsAtTheFirstFault) {
    struct Case {
        const char* input;
        const char* tree;
    } cases[] = {
        {"<?xml version=\"1.0\"?><wml><card onenterforward=\"/x\"/></wml>",
         "?xml(@version=1.0) wml(card(@onenterforward=/x))"},
        {"<A><b>text</B></a>", "A(b(\"text\"))"},
        {"<a><b></c></a>", "a(b)"},
        {"<a/>after", "a \"after\""},
        {"<go href=page>x</go>", "go(@href=page \"x\")"},
        {"<a x='1' y=\"2\">", "a(@x=1 @y=2)"},
        {"<!-- note --><a>b</a>", "<!-- note --> a(\"b\")"},
        {"just text", "\"just text\""},
        {"", ""},
        {"</a>", ""},
        {"<a \"stray\">", "a"},
        {"<a x>", "a(@x=)"},
        {"<a>1<b>2</b>3</a>", "a(\"1\" b(\"2\") \"3\")"},
        {"<a></a>></a>", "a \">\""},
        {"<?pi a=\"b\"/>", "?pi(@a=b)"},
        {"<a/><?x?>", "a ?x"},
        {"<a><!-- unterminated", "a(<!-- unterminated-->)"},
    };
    // A fault ends the parse but keeps what was built: in "<a><b></c></a>" the wrong end tag stops
    // it and a(b) is returned. End tags match without regard to case, and the name keeps the
    // spelling of its start tag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::u16string text = u16(c.input);
        tagXmlNode* root = XmlParse(text.c_str());
        EXPECT_EQ(show(root), c.tree);
        XmlFreeNode(root);
    }
}

TEST(Xml, CountsLineFeedsWhereverTheyAre) {
    std::u16string text = u16("<a\nx=\"1\n2\">\n<!--\n-->text\n</a>\n");
    int lines = 0;
    tagXmlNode* root = XmlParse(text.c_str(), &lines);
    // One feed each after the tag name, inside the attribute value, after the start tag, inside
    // the comment, after the text and after the end tag make 6.
    EXPECT_EQ(lines, 6);
    XmlFreeNode(root);
}

TEST(Xml, NodeKindsAndDeepNesting) {
    std::u16string text = u16("<a x=\"1\">t<!--c--></a>");
    tagXmlNode* root = XmlParse(text.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(XmlIsNotElement(root), 0);
    // The children form one list in source order: the attribute x, then the text, then the
    // comment.
    EXPECT_EQ(XmlIsNotElement(root->pChild), 1);
    EXPECT_EQ(XmlIsNotElement(root->pChild->pNext), 1);
    EXPECT_EQ(XmlIsNotElement(root->pChild->pNext->pNext), 1);
    // Null also gives 0, so a result of 0 does not prove that there is an element to read.
    EXPECT_EQ(XmlIsNotElement(nullptr), 0);
    XmlFreeNode(root);
    EXPECT_EQ(XmlParse(nullptr), nullptr);

    std::u16string deep;
    for (int i = 0; i < 200000; ++i) deep += u"<a>";
    tagXmlNode* tower = XmlParse(deep.c_str());
    ASSERT_NE(tower, nullptr);
    XmlFreeNode(tower);  // freed without recursion
}

// The parser has no depth limit: building and freeing keep their state on the heap, so a deep
// document fits the small stack of a worker thread.
TEST(Xml, DeepDocumentsAreParsedAndFreedOnASmallStack) {
    // Each level holds an attribute, a text and the next element. One input leaves all the
    // elements open, the other closes them, so both ways of ending the parse are covered.
    std::u16string open, closed;
    for (int i = 0; i < 100000; ++i) open += u"<a k=\"v\">t";
    closed = open;
    for (int i = 0; i < 100000; ++i) closed += u"</a>";
    td::test::runOnSmallStack([&] {
        for (const std::u16string* text : {&open, &closed}) {
            tagXmlNode* tower = XmlParse(text->c_str());
            ASSERT_NE(tower, nullptr);
            // Measured with loops because show() would recurse 100000 levels on this small stack.
            const tagXmlNode* n = tower;
            int depth = 0;
            for (; n && n->nType == kXmlElement; ++depth) {
                const tagXmlNode* next = nullptr;
                // The nested element follows the attribute and the text in the list, so the scan
                // has to pass over both. The innermost level has no element child, which leaves
                // next null and ends the walk.
                for (const tagXmlNode* c = n->pChild; c; c = c->pNext)
                    if (c->nType == kXmlElement) next = c;
                n = next;
            }
            EXPECT_EQ(depth, 100000);
            XmlFreeNode(tower);
        }
    });
}
