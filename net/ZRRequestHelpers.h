// Small helpers of the request engine that know nothing of a request: the shared errors, text and
// dictionary look-ups, the wall clock and temporary files. Stateless apart from the shared errors
// (made once, read-only); called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ns/Error.h"
#include "platform/ns/StringEncoding.h"

namespace zrshared {

ns::Ref<ns::Error> sharedError(long code);
std::string lower(std::string s);
/// The dictionary's string reader where the dictionary itself may be missing (headers, settings entries).
std::optional<std::string> stringForKey(const ns::Ref<ns::Dictionary>& d, const std::string& key);
/// Wall-clock seconds since 1970.
double wallNow();
/// A new path in the temporary directory.
std::string temporaryPath();
/// The size of the file at `path`; nil (and `error`) when it cannot be read.
std::optional<uint64_t> fileSize(const std::string& path, ns::Ref<ns::Error>* error);
/// A file-management error (code 8) with `text` and the underlying error.
ns::Ref<ns::Error> fileError(const std::string& text, const ns::Ref<ns::Error>& underlying);
/// Deletes the file at `path` when there is one; false (and `error`, code 8) when it stays.
bool removeFile(const std::string& path, ns::Ref<ns::Error>* error);

/// The MIME type and the charset's encoding of a Content-Type value; each left as it was when the
/// value has none (or names an encoding the platform does not know).
void parseContentType(std::optional<std::string>* mimeType, ns::StringEncoding* encoding,
                      const std::optional<std::string>& contentType);

}  // namespace zrshared
