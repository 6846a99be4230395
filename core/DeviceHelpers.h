// The device's hardware (MAC) address as text and the identifier derived from it. On this platform
// the address comes from the interface the configuration names ("MAC Interface"), else from the first
// non-loopback interface that is up with a 6-byte hardware address. Any thread may call.
#pragma once

#include <optional>
#include <string>

// UIDevice(MacAddress)
/// Six upper-case hex pairs joined by separator; nil when no interface qualifies.
std::optional<std::string> macAddress(const std::string& separator);
/// The same for a given interface name ("" for the first qualifying one).
std::optional<std::string> macAddressOfInterface(const std::string& separator, const std::string& interfaceName);
/// SHA-256 of the 12-digit address as 73 upper-case characters in dash-separated groups; nil
/// without an address.
std::optional<std::string> uniqueDeviceIdentifier();
/// The identifier for a given 12-digit address text.
std::string uniqueDeviceIdentifierForAddress(const std::string& address);
