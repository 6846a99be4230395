// Path text helpers with the platform's rules: "/" separates components, repeated slashes count as one,
// a trailing slash is ignored, and "/" alone stays "/". Pure text work except the tilde expansion,
// which reads HOME (or the user database); any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

/// Joins with exactly one slash: "a/" + "b" = "a/b", "" + "b" = "b", "/" + "b" = "/b".
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
/// "a/b" + "txt" = "a/b.txt" (a trailing slash is dropped first); an empty extension changes nothing.
/// nil for an empty path and for "/" (no component to extend) and for an extension holding a slash.
std::optional<std::string> stringByAppendingPathExtension(std::string_view path, std::string_view ext);
/// The text after the last "." of the last component; empty when there is none or the component starts
/// with its only dot (".profile").
std::string pathExtension(std::string_view path);
/// The last component; "/" for "/", empty for empty.
std::string lastPathComponent(std::string_view path);
/// Everything before the last component: "/a/b/" gives "/a", "/a" gives "/", "a" gives "".
std::string stringByDeletingLastPathComponent(std::string_view path);
/// The path without its last component's extension: "/a/b.txt" gives "/a/b", "/a/" gives "/a".
std::string stringByDeletingPathExtension(std::string_view path);
/// "/a/b" gives {"/", "a", "b"}; a trailing slash adds a last "/" component; "" gives none.
std::vector<std::string> pathComponents(std::string_view path);
/// "~" and "~/..." use HOME (the user database when it is unset); "~name/..." uses that user's home
/// folder. Anything else, or an unknown user, comes back unchanged.
std::string stringByExpandingTildeInPath(std::string_view path);
/// Starts with "/" or "~".
bool isAbsolutePath(std::string_view path);

}  // namespace ns
