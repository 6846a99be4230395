// The XML parser on arbitrary text: each input byte becomes one UTF-16 unit (a zero ends the text). The
// tree is walked without recursion and freed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/VXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> text(size + 1, 0);
    for (size_t i = 0; i < size; ++i) text[i] = char16_t(data[i] >= 0xF0 ? 0x4E00 + data[i] : data[i]);
    int lines = 0;
    zazengine::tagXmlNode* root = zazengine::XmlParse(text.data(), &lines);
    std::vector<zazengine::tagXmlNode*> stack;
    if (root) stack.push_back(root);
    size_t units = 0;
    while (!stack.empty()) {
        zazengine::tagXmlNode* n = stack.back();
        stack.pop_back();
        units += size_t(n->strText.GetLength());
        if (n->nType > 3) __builtin_trap();
        if (n->pNext) stack.push_back(n->pNext);
        if (n->pChild) stack.push_back(n->pChild);
    }
    if (units > size || lines < 0) __builtin_trap();
    zazengine::XmlFreeNode(root);
    return 0;
}
