// Whole files in and out for the image caches: a read that answers nil for anything but a readable
// regular file, and a write through a temporary file and a rename. Any thread.
#pragma once

#include <string>

#include "platform/ns/Data.h"

/// The file's bytes; nil when it is missing, not a regular file (a folder) or unreadable.
ns::Ref<ns::Data> readFileBytes(const std::string& path);
/// Writes through a temporary file beside it and a rename, so a failed write leaves the previous file
/// (or none), never a part of one. False when it failed.
bool writeFileAtomically(const std::string& path, const ns::Data& data);
/// A fresh name beside `path` for a temporary file (unique within the process).
std::string temporaryPathBeside(const std::string& path);
