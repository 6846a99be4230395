// The engine's small, forgiving XML parser over UTF-16 text: a tree of element, text, attribute and comment
// nodes. An attribute is a child of its element, its value a text child of the attribute. A malformed
// document yields the part of the tree built before the fault; there is no error report. No shared state.
// Nesting has no depth limit: parsing and freeing keep their state on the heap, never on the native
// stack, so any document fits the small stack of a worker thread.
#pragma once

#include "engine/base/CVString.h"

namespace zazengine {

enum { kXmlElement = 0, kXmlText = 1, kXmlAttribute = 2, kXmlComment = 3 };

struct tagXmlNode {
    int nType;
    CVString strText;  // element or attribute name, character data, or comment text
    tagXmlNode* pNext;
    tagXmlNode* pChild;
};

/// The first top-level node (its siblings follow it), or null when nothing was built. When lines is given
/// it receives the number of line feeds met in the text read.
tagXmlNode* XmlParse(const char16_t* text, int* lines = nullptr);
/// Frees the node, all its children and all its following siblings.
void XmlFreeNode(tagXmlNode* node);
/// 1 for text, attribute and comment nodes, 0 for elements (and for null).
int XmlIsNotElement(const tagXmlNode* node);

}  // namespace zazengine
