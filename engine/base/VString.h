// The engine's C-string functions on zero-terminated UTF-16 arrays, and printf into UTF-16. Units are
// plain 16-bit numbers; only ASCII letters change case. No locks; any thread.
#pragma once

#include <cstdarg>

namespace zazengine {

int vwtoi(const char16_t* s);
int vwcscmp(const char16_t* a, const char16_t* b);
int vwcsicmp(const char16_t* a, const char16_t* b);
int vwcsncmp(const char16_t* a, const char16_t* b, int n);
char16_t* vwcscat(char16_t* dst, const char16_t* src);
char16_t* vwcscpy(char16_t* dst, const char16_t* src);
int vwcslen(const char16_t* s);
char16_t* vwcsupr(char16_t* s);
char16_t* vwcslwr(char16_t* s);
char16_t* vwcschr(const char16_t* s, char16_t c);
char16_t* vwcsrchr(const char16_t* s, char16_t c);
char16_t* vwcsstr(const char16_t* s, const char16_t* needle);
char* vstrlwr(char* s);

/// Formats like vsprintf: the format is converted to GBK, formatted by the C library (so "%s" takes an
/// 8-bit GBK or ASCII string) and converted back. At most outUnits - 1 units are written, then a zero;
/// the rest is cut. Returns the units written (without the terminator); 0 for a null or empty buffer.
int vwvsprintf(char16_t* out, int outUnits, const char16_t* format, va_list args);

/// The formatted GBK bytes in a new VMalloc buffer (zero-terminated; the caller frees it), or null.
char* VFormatToGbk(const char16_t* format, va_list args, int* length);

}  // namespace zazengine
