/*
 * Implements a UTF-16 string that owns one counted buffer, or none. The unit count sits in the
 * four bytes before the text, so the length is known without scanning. GBK input is converted to
 * UTF-16 first and then takes the same path as other text. Methods that change the length build a
 * new buffer and hand it to adopt, which frees the old one; case changes and single-unit
 * replacement work in place. Buffers are not shared between strings. After a failed allocation the
 * string is either empty or unchanged, depending on the method.
 */
#include "engine/base/CVString.h"

#include <cstdarg>
#include <cstring>

#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/base/VString.h"

namespace zazengine {

namespace {

char16_t* newBuffer(size_t n) {
    // Keeps n + 1 within a 32-bit count.
    if (n > UINT32_MAX - 1) return nullptr;
    auto* p = static_cast<char16_t*>(VCountedAlloc(sizeof(char16_t), n + 1));
    if (!p) return nullptr;
    // The block counts the terminator too; the string's count is the units before it.
    uint32_t count = static_cast<uint32_t>(n);
    // For "abc" four units are allocated and the stored count becomes 3.
    std::memcpy(reinterpret_cast<unsigned char*>(p) - 4, &count, 4);
    return p;
}

void freeBuffer(char16_t* p) { VCountedFree(p); }

// GBK text as a new buffer, or null for null, empty or unconvertible text.
char16_t* fromGbk(const char* gbk, int* length) {
    *length = 0;
    if (!gbk || !*gbk) return nullptr;
    size_t bytes = std::strlen(gbk);
    if (bytes > INT32_MAX) return nullptr;
    // The call with a null output only measures; the second one fills a buffer of exactly that
    // many units.
    int n = VMultiByteToWideChar(kCodePageGbk, gbk, int(bytes), nullptr);
    if (n <= 0) return nullptr;
    char16_t* p = newBuffer(n);
    if (!p) return nullptr;
    VMultiByteToWideChar(kCodePageGbk, gbk, int(bytes), p);
    *length = n;
    return p;
}

}  // namespace

CVString::CVString(const CVString& other) { assignUnits(other.m_pData, other.GetLength()); }

CVString::CVString(const char* gbk) {
    int n;
    m_pData = fromGbk(gbk, &n);
}

CVString::CVString(const char16_t* text) {
    if (!text) return;
    int n = vwcslen(text);
    // Text longer than kMaxLength is not cut: the string is left empty.
    if (n < 1 || n > kMaxLength) return;
    assignUnits(text, n);
}

CVString::~CVString() { freeBuffer(m_pData); }

void CVString::adopt(char16_t* buffer) {
    freeBuffer(m_pData);
    m_pData = buffer;
}

int CVString::AllocBuffer(int n) {
    // The old text is lost even when the allocation fails. A count of 0 still gives a buffer, so
    // it returns 1 with length 0.
    adopt(n < 0 ? nullptr : newBuffer(size_t(n)));
    return m_pData ? 1 : 0;
}

void CVString::assignUnits(const char16_t* units, int n) {
    if (!units || n <= 0) {
        adopt(nullptr);
        return;
    }
    char16_t* p = newBuffer(size_t(n));
    // The copy is made before adopt frees the old buffer, so units may point into this string.
    // When memory runs out the string becomes empty, unlike in append.
    if (p) std::memcpy(p, units, size_t(n) * sizeof(char16_t));
    adopt(p);
}

void CVString::append(const char16_t* units, int n) {
    if (!units || n <= 0) return;
    int len = GetLength();
    if (!len) {
        assignUnits(units, n);
        return;
    }
    // Both lengths are widened before the addition, which could overflow as int.
    char16_t* p = newBuffer(size_t(len) + size_t(n));
    if (!p) return;  // out of memory: the string stays as it was
    std::memcpy(p, m_pData, size_t(len) * sizeof(char16_t));
    std::memcpy(p + len, units, size_t(n) * sizeof(char16_t));
    // Must come after both copies: m_pData, and possibly units, lie in the buffer that adopt
    // frees.
    adopt(p);
}

int CVString::GetLength() const { return m_pData ? int(VCountOf(m_pData)) : 0; }

int CVString::IsEmpty() const { return GetLength() == 0; }

void CVString::Empty() { adopt(nullptr); }

char16_t CVString::GetAt(int i) const { return i >= 0 && i < GetLength() ? m_pData[i] : 0; }

CVString& CVString::operator=(const CVString& other) {
    // Without the self test, a failed allocation would empty a string assigned to itself.
    if (this != &other) assignUnits(other.m_pData, other.GetLength());
    return *this;
}

CVString& CVString::operator=(const char16_t* text) { return *this = CVString(text); }

CVString& CVString::operator=(const char* gbk) { return *this = CVString(gbk); }

CVString& CVString::operator+=(const CVString& other) {
    if (this == &other) {
        CVString copy(other);
        append(copy.m_pData, copy.GetLength());
    } else {
        append(other.m_pData, other.GetLength());
    }
    return *this;
}

CVString& CVString::operator+=(const char16_t* text) {
    if (text) append(text, vwcslen(text));
    return *this;
}

CVString& CVString::operator+=(const char* gbk) {
    CVString s(gbk);
    append(s.m_pData, s.GetLength());
    return *this;
}

CVString operator+(const CVString& a, const CVString& b) {
    CVString r(a);
    r += b;
    return r;
}

CVString operator+(const CVString& a, const char* gbk) {
    CVString r(a);
    r += gbk;
    return r;
}

CVString operator+(const CVString& a, const char16_t* text) {
    CVString r(a);
    r += text;
    return r;
}

CVString operator+(const char* gbk, const CVString& b) {
    CVString r(gbk);
    r += b;
    return r;
}

// Null and "" both count as empty text. An empty side against a non-empty one gives 1 either way
// round, so the sign can order only two non-empty strings.
int CVString::Compare(const char16_t* text) const {
    if (!text || !*text) return IsEmpty() ? 0 : 1;
    if (IsEmpty()) return 1;
    return vwcscmp(m_pData, text);
}

int CVString::Compare(const char* gbk) const {
    if (!gbk || !*gbk) return IsEmpty() ? 0 : 1;
    if (IsEmpty()) return 1;
    CVString s(gbk);
    // GBK text that cannot be converted leaves s without a buffer and is compared as empty text.
    return vwcscmp(m_pData, s.m_pData ? s.m_pData : u"");
}

CVString CVString::Mid(int start, int count) const {
    CVString r;
    int len = GetLength();
    if (start < 0) start = 0;
    if (start >= len || count <= 0) return r;
    // Comparing with len - start avoids the overflow that start + count could have. Mid(3, 10) of
    // "hello" has 2 units left and gives "lo".
    if (count > len - start) count = len - start;
    r.assignUnits(m_pData + start, count);
    return r;
}

CVString CVString::Left(int n) const { return Mid(0, n); }

CVString CVString::Right(int n) const {
    int len = GetLength();
    if (n < 0) n = 0;
    if (n > len) n = len;
    // Right(2) of "hello" becomes Mid(3, 2), which is "lo".
    return Mid(len - n, n);
}

void CVString::MakeUpper() {
    if (!IsEmpty()) vwcsupr(m_pData);
}

void CVString::MakeLower() {
    if (!IsEmpty()) vwcslwr(m_pData);
}

int CVString::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int len = 0;
    char* text = VFormatToGbk(format, args, &len);
    va_end(args);
    // The old text is dropped only after formatting, so an argument may point into this string's
    // own buffer. If formatting or conversion fails, the string stays empty and the result is 0.
    Empty();
    if (!text) return 0;
    int units = VMultiByteToWideChar(kCodePageGbk, text, len, nullptr);
    if (units > 0 && AllocBuffer(units)) VMultiByteToWideChar(kCodePageGbk, text, len, m_pData);
    VFree(text);
    return GetLength();
}

int CVString::Find(char16_t unit, int start) const {
    int len = GetLength();
    if (start < 0) start = 0;
    if (start >= len) return -1;
    for (int i = start; i < len; ++i)
        if (m_pData[i] == unit) return i;
    return -1;
}

int CVString::Find(const char16_t* sub, int start) const {
    int len = GetLength();
    if (start < 0) start = 0;
    if (!sub || !len || start > len) return -1;
    char16_t* p = vwcsstr(m_pData + start, sub);
    // The index counts from the beginning of the string, not from start: finding "bc" in "abcabc"
    // from 2 gives 4.
    return p ? int(p - m_pData) : -1;
}

int CVString::ReverseFind(char16_t unit) const {
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_pData[i] == unit) return i;
    return -1;
}

int CVString::Replace(char16_t oldUnit, char16_t newUnit) {
    if (IsEmpty() || oldUnit == newUnit) return 0;
    int n = 0;
    for (int i = 0, len = GetLength(); i < len; ++i)
        if (m_pData[i] == oldUnit) m_pData[i] = newUnit, ++n;
    return n;
}

int CVString::Replace(const char16_t* oldText, const char16_t* newText) {
    if (!oldText || !newText || IsEmpty() || !*oldText) return 0;
    int len = GetLength();
    int oldLen = vwcslen(oldText), newLen = vwcslen(newText);
    int count = 0;
    // First pass: counts matches from left to right without overlap, so the new buffer can be
    // sized exactly. Replacing "aa" with "b" in "aaa" finds one match, at 0, and gives "ba".
    for (int i = 0; i + oldLen <= len;) {
        if (vwcsncmp(m_pData + i, oldText, oldLen) == 0)
            ++count, i += oldLen;
        else
            ++i;
    }
    if (!count) return 0;
    // Computed in 64 bits because many matches with a longer newText can exceed int. For the "aaa"
    // case this is 3 + 1 * (1 - 2) = 2.
    int64_t total = int64_t(len) + int64_t(count) * (newLen - oldLen);
    // Zero means the matches covered the whole text and newText is empty.
    if (total <= 0) {
        Empty();
        return count;
    }
    char16_t* p = newBuffer(size_t(total));
    if (!p) return 0;  // out of memory: the string stays as it was
    char16_t* d = p;
    // Has to step exactly as the counting pass did, or the writes would not fit the buffer.
    for (int i = 0; i < len;) {
        if (i + oldLen <= len && vwcsncmp(m_pData + i, oldText, oldLen) == 0) {
            std::memcpy(d, newText, size_t(newLen) * sizeof(char16_t));
            d += newLen, i += oldLen;
        } else {
            *d++ = m_pData[i++];
        }
    }
    // The old buffer is freed last, since the loop reads from it and oldText or newText may point
    // into it.
    adopt(p);
    return count;
}

}  // namespace zazengine
