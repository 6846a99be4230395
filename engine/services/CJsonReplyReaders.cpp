// The member readers shared by every reply parser.
#include <cjson/cJSON.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/services/CJsonReplyParser.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

// Supplies the lookups, number conversions and text copies on which the reply parsers are built.
// Lookups go through member(), which turns a null or wrong-kind parent into null, so they can be
// chained and tested once at the end. Numbers are brought into range before conversion, and text
// is copied without splitting a GBK character. ReplyBodyToGbk works before all this, on the raw
// reply body rather than on a tree.
const cJSON* member(const cJSON* object, const char* name) {
    // Arrays are turned away as well as null, since cJSON keeps array elements and object members
    // in the same kind of child list.
    if (!object || !name || !cJSON_IsObject(object)) return nullptr;
    return cJSON_GetObjectItem(object, name);
}

}  // namespace

const cJSON* Member(const cJSON* object, const char* name) { return member(object, name); }

const cJSON* ObjectMember(const cJSON* object, const char* name) {
    const cJSON* item = member(object, name);
    // The cJSON type tests answer false for null, so a missing member and one of the wrong kind
    // give the same null.
    return cJSON_IsObject(item) ? item : nullptr;
}

const cJSON* ArrayMember(const cJSON* object, const char* name) {
    const cJSON* item = member(object, name);
    return cJSON_IsArray(item) ? item : nullptr;
}

const char* StringMember(const cJSON* object, const char* name) {
    const cJSON* item = member(object, name);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

namespace {

bool isUtf8(const unsigned char* s, int n) {
    int i = 0;
    while (i < n) {
        unsigned char c = s[i];
        // The lead byte tells how many bytes follow: 0x41 none, 0xC3 one, 0xE4 two, 0xF0 three. A
        // continuation byte in lead position, such as 0x80, gives -1.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // 0xC0 and 0xC1 could only encode ASCII in two bytes, so they are refused. The length test
        // catches a character cut off at the end: with n = 3, a lead 0xC3 at index 2 gives 2 + 1
        // >= 3 and fails, while an ASCII byte there passes.
        if (more < 0 || (more == 1 && c < 0xC2) || i + more >= n + (more ? 0 : 1)) return false;
        for (int k = 1; k <= more; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

}  // namespace

bool ReplyBodyToGbk(const char* body, int length, std::string& out) {
    // The body is checked before conversion, and out is assigned only on success, so after false
    // it still holds its earlier text.
    if (!isUtf8(reinterpret_cast<const unsigned char*>(body), length)) return false;
    char* gbk = nullptr;
    int n = VUtf8ToGbk(body, length, &gbk);
    if (n < 0 || !gbk) return false;
    out.assign(gbk, size_t(n));
    // The converted buffer belongs to this function once it is returned; the text has been copied
    // into out by now.
    VFree(gbk);
    return true;
}

int SaturateToInt(double v) {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for values an int cannot hold. Otherwise 3e9 gives 2147483647 and -3.9 gives
    // -3.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int(v);
}

// strtod stops at the first character that is not part of the number, so "12.7km" gives 12 and
// text without a leading number gives 0.
int TextToInt(const char* text) { return text ? SaturateToInt(std::strtod(text, nullptr)) : 0; }

double TextToDouble(const char* text) {
    if (!text) return 0;
    double v = std::strtod(text, nullptr);
    return std::isnan(v) ? 0 : v;
}

// Counts the bytes that fit in limit without halving a character. For one ASCII letter followed by
// a two-byte character and a limit of 2, it stops after the letter and returns 1.
int GbkFitLength(const char* text, int limit) {
    int i = 0;
    while (i < limit && text[i]) {
        int step = (static_cast<unsigned char>(text[i]) < 0x80) ? 1 : 2;
        if (step == 2 && !text[i + 1]) break;  // a lead byte with nothing after it
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

void CopyGbk(char* field, int size, const char* text) {
    if (size < 1) return;
    // One byte is held back for the closing zero. Null text gives an empty field rather than
    // leaving the old content.
    int n = text ? GbkFitLength(text, size - 1) : 0;
    if (n) std::memcpy(field, text, size_t(n));
    field[n] = 0;
}

int CJsonReplyParser::GetInt(const cJSON* object, const char* name, int* out) {
    const cJSON* item = member(object, name);
    // A failed read still writes 0, so code that wants to keep an earlier value must read into a
    // local first.
    if (!cJSON_IsNumber(item)) {
        *out = 0;
        return 0;
    }
    *out = SaturateToInt(item->valuedouble);
    return 1;
}

int CJsonReplyParser::GetNumberAsInt(const cJSON* object, const char* name, int* out) {
    return GetInt(object, name, out);
}

// The sign is lost as well as the fraction: -2.5 gives 2.
int CJsonReplyParser::GetNumberAsDouble(const cJSON* object, const char* name, double* out) {
    const cJSON* item = member(object, name);
    if (!cJSON_IsNumber(item)) {
        *out = 0;
        return 0;
    }
    // Signs and fractions are dropped; the magnitude saturates where an unsigned 32-bit word ends.
    double v = std::fabs(item->valuedouble);
    if (std::isnan(v)) v = 0;
    *out = v >= 4294967295.0 ? 4294967295.0 : std::trunc(v);
    return 1;
}

int CJsonReplyParser::GetArrayInt(const cJSON* array, int index, int* out) {
    // Unlike GetInt, a failure leaves the output alone. An index past the end yields a null item
    // and fails at the number test below.
    if (!cJSON_IsArray(array) || index < 0) return 0;
    const cJSON* item = cJSON_GetArrayItem(array, index);
    if (!cJSON_IsNumber(item)) return 0;
    *out = SaturateToInt(item->valuedouble);
    return 1;
}

int CJsonReplyParser::GetString(const cJSON* object, const char* name, char* buffer, int size, bool dropRepeats) {
    const cJSON* item = member(object, name);
    if (!cJSON_IsString(item) || !item->valuestring || !buffer || size < 2) return 0;
    // Without a ";" there are no parts to compare, so the text is copied straight from the tree.
    if (!dropRepeats || !std::strchr(item->valuestring, ';')) {
        CopyGbk(buffer, size, item->valuestring);
        return 1;
    }
    // Most texts fit a stack copy; longer ones take a heap copy.
    size_t len = std::strlen(item->valuestring);
    char small[512];
    std::string large;
    char* text = small;
    // DropRepeatedParts edits in place, so it needs a copy to leave the tree unchanged. A text of
    // 511 bytes still fits the stack buffer with its zero; 512 goes to the heap.
    if (len < sizeof(small)) {
        std::memcpy(small, item->valuestring, len + 1);
    } else {
        large.assign(item->valuestring, len);
        text = large.data();
    }
    // Repeats are dropped before the text is cut to size, so they do not use up room that later
    // parts need.
    DropRepeatedParts(text);
    CopyGbk(buffer, size, text);
    return 1;
}

int CJsonReplyParser::GetGeo(const cJSON* object, const char* name, CComplexPt* out) {
    const cJSON* item = member(object, name);
    if (!cJSON_IsString(item) || !item->valuestring || !out) return 0;
    const char* text = item->valuestring;
    size_t len = std::strlen(text);
    int kind = 0;
    // The shortest accepted form has 15 characters, and this also makes the read of index 14 below
    // valid.
    if (len < 15) return 0;
    if (len == 15) {
        kind = CComplexPt::kPoint;
    } else if (len > 32 && text[32] == '*') {
        kind = CComplexPt::kPolygon;
    } else if (len > 32 && text[32] == '-') {
        kind = CComplexPt::kPolyline;
    } else if (text[0] == '.' && text[14] == ';') {
        kind = CComplexPt::kPoint;
    } else {
        return 0;
    }
    // The kind found above is passed on, and any answer other than 1 from the geometry's own
    // parser counts as failure.
    return out->ParseString(text, kind) == 1 ? 1 : 0;
}

int CJsonReplyParser::ParseError(const cJSON* root, int* out) {
    *out = 0;
    // The output is 0 both for a reported error of 0 and for a missing one; the return value tells
    // them apart.
    return GetInt(member(root, "result"), "error", out);
}

int CJsonReplyParser::ParseResultType(const cJSON* root, int* out) {
    // The local keeps the caller's value when the member is missing, since GetInt would overwrite
    // it with 0.
    int type = 0;
    if (!GetInt(member(root, "result"), "type", &type)) return 0;
    *out = type;
    return 1;
}

void CJsonReplyParser::CutAtNonAscii(char* text) {
    if (!text) return;
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) {
            *text = 0;
            return;
        }
    }
}

void CJsonReplyParser::DropRepeatedParts(char* text) {
    if (!text || !*text || !std::strchr(text, ';')) return;
    // Rebuilt in place: the kept text never runs ahead of the part being read, and the last kept part
    // (compared with each new one) lies wholly before where the next one is written.
    char* w = text;
    // Starting from the empty text means a leading empty part is dropped: ";a" becomes "a".
    const char* last = "";
    size_t lastLen = 0;
    bool any = false;
    for (const char* p = text;;) {
        const char* end = std::strchr(p, ';');
        size_t len = end ? size_t(end - p) : std::strlen(p);
        // Only neighbouring repeats go: "a;a;b;a" becomes "a;b;a", because the last "a" is
        // compared with "b".
        if (len != lastLen || std::memcmp(p, last, len) != 0) {
            if (any) *w++ = ';';
            // Source and destination can overlap once a part has been dropped, which memmove
            // allows and memcpy does not.
            std::memmove(w, p, len);
            last = w;
            lastLen = len;
            w += len;
            any = true;
        }
        if (!end) break;
        p = end + 1;
    }
    *w = 0;
}

int CJsonReplyParser::GetExtSourceType(const char* name) {
    // The position in this table is the number returned, so the order is fixed: ParsePoiExt relies
    // on "dt_stop" being 5. New names belong at the end.
    static const char* const kSources[] = {"ctrip_hotel",  "ctrip_site", "dianping",    "house_new",
                                           "house_ershou", "dt_stop",    "general_ext", "biaozhu_data"};
    if (!name) return -1;
    for (int i = 0; i < int(sizeof(kSources) / sizeof(kSources[0])); ++i)
        if (std::strcmp(name, kSources[i]) == 0) return i;
    return -1;
}

}  // namespace zazengine
