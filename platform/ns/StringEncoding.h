// Text encodings named by the platform's numbers, as callers pass them (a request's string encoding,
// the percent-escaping functions). Text is UTF-8 in memory; these say which bytes it becomes outside.
#pragma once

namespace ns {

using StringEncoding = unsigned long;

inline constexpr StringEncoding kASCIIStringEncoding = 1;
inline constexpr StringEncoding kUTF8StringEncoding = 4;
inline constexpr StringEncoding kISOLatin1StringEncoding = 5;
/// GB 18030-2000 (a superset of GB 2312 and GBK).
inline constexpr StringEncoding kGB18030StringEncoding = 0x80000632;

}  // namespace ns
