// Conversions between UTF-16 and the engine's 8-bit code pages: code page 0 is GBK (through the global
// manager's CVCMMap; non-ASCII text converts to nothing until the tables are loaded), every other value
// is UTF-8. No locks; any thread once the tables are loaded.
#pragma once

namespace zazengine {

inline constexpr unsigned kCodePageGbk = 0;
inline constexpr unsigned kCodePageUtf8 = 65001;

/// UTF-16 to 8-bit. n < 0: up to the terminating zero; otherwise at most n units (stopping at a zero
/// unit). A null destination only counts. Returns the bytes produced; the UTF-8 form adds one (room for
/// a terminator) when it produced any. No terminator is written. Unmappable GBK units are dropped.
/// The destination must hold the counted size.
int VWideCharToMultiByte(unsigned codePage, const char16_t* src, int n, char* dst);

/// 8-bit to UTF-16. n is the input's byte length: no byte at or past n is read; a zero byte ends the
/// input; a sequence cut off by either is dropped. A null destination only counts, walking the input
/// exactly as the conversion does. Returns: GBK, the units produced; UTF-8, the input bytes consumed
/// (never fewer than the units produced). No terminator is written.
int VMultiByteToWideChar(unsigned codePage, const char* src, int n, char16_t* dst);

/// UTF-8 to GBK. With a null `out`, returns the GBK byte count; otherwise stores a new zero-terminated
/// buffer from VMalloc in *out (the caller frees it with VFree) and returns its length, or -1 (and *out
/// null) when the allocation fails.
int VUtf8ToGbk(const char* src, int n, char** out);

}  // namespace zazengine
