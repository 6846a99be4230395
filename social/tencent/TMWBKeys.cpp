/*
 * Assembles each key text from literal pieces and printed numbers afresh at every call.
 */
#include "social/tencent/TMWBKeys.h"

#include "platform/ns/Format.h"

std::string TMWBRequestKey() { return ns::format("%@%d%@%u%@", "trd.req.", 2026, "msg.key.", 31415u, "aes.x9Q"); }

std::string TMWBReplyKey() { return ns::format("%u%@%d%@", 27182u, ".trd.rep.", 1130, ".aes.key.sdkz7"); }
