// The engine's string: UTF-16 units in one counted block from VMalloc (the unit count in the word before
// the first unit, then the units and a zero unit). The empty string is a null buffer (or a count of 0).
// 8-bit text given without a code page is GBK. One thread at a time; no locks.
#pragma once

#include <cstdint>

namespace zazengine {

class CVString {
  public:
    /// Longest string built from a UTF-16 array.
    static constexpr int kMaxLength = 65534;

    CVString() = default;
    CVString(const CVString& other);
    CVString(const char* gbk);
    CVString(const char16_t* text);
    virtual ~CVString();

    /// Replaces the buffer by a zeroed one of n units; 1 on success, 0 (and empty) when it fails.
    int AllocBuffer(int n);

    int GetLength() const;
    int IsEmpty() const;
    void Empty();
    char16_t GetAt(int i) const;
    char16_t operator[](int i) const { return m_pData ? m_pData[i] : 0; }
    char16_t* GetBuffer(int i = 0) { return m_pData ? m_pData + i : nullptr; }
    const char16_t* GetData() const { return m_pData; }
    operator const char16_t*() const { return m_pData; }

    CVString& operator=(const CVString& other);
    CVString& operator=(const char16_t* text);
    CVString& operator=(const char* gbk);
    CVString& operator+=(const CVString& other);
    CVString& operator+=(const char16_t* text);
    CVString& operator+=(const char* gbk);

    friend CVString operator+(const CVString& a, const CVString& b);
    friend CVString operator+(const CVString& a, const char* gbk);
    friend CVString operator+(const CVString& a, const char16_t* text);
    friend CVString operator+(const char* gbk, const CVString& b);

    int Compare(const char16_t* text) const;
    int Compare(const char* gbk) const;
    int Compare(const CVString& other) const { return Compare(other.m_pData); }

    CVString Mid(int start, int count) const;
    CVString Left(int n) const;
    CVString Right(int n) const;
    void MakeUpper();
    void MakeLower();

    /// printf-style formatting (the C library's conversions; "%s" takes 8-bit GBK text). The result grows
    /// to fit; returns its length. The format is a pointer so that nothing precedes va_start by reference.
    int Format(const char16_t* format, ...);

    int Find(char16_t unit, int start = 0) const;
    int Find(const char16_t* sub, int start = 0) const;
    int ReverseFind(char16_t unit) const;
    int Replace(char16_t oldUnit, char16_t newUnit);
    int Replace(const char16_t* oldText, const char16_t* newText);

  private:
    void adopt(char16_t* buffer);
    void assignUnits(const char16_t* units, int n);
    void append(const char16_t* units, int n);

    char16_t* m_pData = nullptr;
};

}  // namespace zazengine
