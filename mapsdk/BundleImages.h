// The SDK's own pictures: they lie in "zazmap.bundle" among the app's resources, under "images/".
// Main thread (the screen is read for the retina variant).
#pragma once

#include <optional>
#include <string>

/// The path of the bundle picture of that name (no extension): "images/<name>@2x.png" on a retina
/// screen, else "images/<name>.png"; nullopt without the bundle or for an empty name. The file itself
/// is not checked: reading a missing one gives no image.
std::optional<std::string> BundleImagePath(const std::string& name);
/// A path relative to the bundle ("images/icon_center_point.png"); nullopt without the bundle or for an
/// empty path.
std::optional<std::string> BundleFilePath(const std::string& relative);
