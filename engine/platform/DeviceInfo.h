// Device facts for the engine: free memory, disk figures, the hardware address and the identifiers made
// from it, and the MD5 text helper they use. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zazengine {

/// Free memory in megabytes; 2147483647.0 when it cannot be read.
double availableMemory();
/// Free bytes of the file system holding the app's Documents folder; -1 when it cannot be read.
int64_t myAvailableDiskSpace();
/// Total bytes of the file system holding the app's Documents folder; 0 when it cannot be read.
double totalDiskSpace();

/// The hardware address of the first non-loopback interface (by name), "%02X:..:%02X"; nullopt when
/// there is none (after a line on stderr). The platform hook answers instead when it is set.
std::optional<std::string> macaddress();
/// MD5 of the MAC text followed by the bundle identifier.
std::optional<std::string> uniqueDeviceIdentifier();
/// MD5 of the MAC text alone; nullopt without a hardware address (no shared id for every such device).
std::optional<std::string> uniqueGlobalDeviceIdentifier();
/// 32 lower-case hexadecimal digits of the MD5 of the text's UTF-8 bytes; nullopt for nil or empty text.
std::optional<std::string> stringFromMD5(const std::optional<std::string>& text);

}  // namespace zazengine
