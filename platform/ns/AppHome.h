// The app's sandbox: its home folder with Documents, Library/Caches, Library/Preferences and tmp.
// The home is set once at start-up (tests set a fresh temporary one); any thread may read the paths.
#pragma once

#include <string>
#include <system_error>

#include "platform/ns/Array.h"

namespace ns {

/// From the call on, every folder and file this process makes is its owner's only (the creation mask
/// 077), whichever library makes it: the app home holds app keys, tokens and what the user looked at.
/// The composition root calls it first, before anything is written.
void makeCreatedFilesPrivate();
/// Makes the folder and its missing parents, and the folder itself owner-only (0700) even when it was
/// there before. False, with the reason in *error when given, when it cannot be made.
bool makePrivateFolder(const std::string& path, std::error_code* error = nullptr);
/// Sets the app home and creates its folders, the home and each of them owner-only. Returns false when
/// they cannot be created.
bool setHomeDirectory(const std::string& path);
/// The app home (without a trailing slash).
std::string homeDirectory();
std::string documentsDirectory();
/// "Library/Caches"
std::string cachesDirectory();
/// "Library/Preferences"
std::string preferencesDirectory();
/// "tmp/", with its trailing slash as the platform gives it.
std::string temporaryDirectory();

enum class SearchPathDirectory { Document, Library, Caches, ApplicationSupport };
enum class SearchPathDomainMask : unsigned { User = 1, All = 0xffff };

/// The matching folders of the app home (one path in the user domain); "~" stands for the home
/// unless expandTilde.
Ref<Array> searchPathForDirectoriesInDomains(SearchPathDirectory directory, SearchPathDomainMask domains,
                                             bool expandTilde);

}  // namespace ns
