// Files and folders as the platform's file manager offers them: existence, folders, listing and
// recursive enumeration, remove, move, copy, attributes, whole-file reads and writes. Failures are
// ns::Error values in NSCocoaErrorDomain with the platform's codes. Stateless: any thread may call it.
#pragma once

#include <string>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Enumerator.h"
#include "platform/ns/Error.h"
#include "platform/ns/Object.h"

namespace ns {

// The platform's file error codes (NSCocoaErrorDomain).
inline constexpr long kFileNoSuchFileError = 4;
inline constexpr long kFileReadUnknownError = 256;
inline constexpr long kFileReadNoPermissionError = 257;
inline constexpr long kFileReadNoSuchFileErrorCode = 260;
inline constexpr long kFileWriteUnknownError = 512;
inline constexpr long kFileWriteNoPermissionError = 513;
inline constexpr long kFileWriteFileExistsError = 516;
inline constexpr long kFileWriteOutOfSpaceError = 640;

// Attribute keys and file types.
inline constexpr const char* kFileSize = "NSFileSize";
inline constexpr const char* kFileModificationDate = "NSFileModificationDate";
inline constexpr const char* kFileType = "NSFileType";
inline constexpr const char* kFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr const char* kFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* kFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* kFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* kFileTypeUnknown = "NSFileTypeUnknown";

class FileManager : public Object {
  public:
    static Ref<FileManager> defaultManager();

    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
    bool isReadableFileAtPath(const std::string& path) const;
    bool isWritableFileAtPath(const std::string& path) const;

    /// Without intermediates the parent must exist and the folder must not; with them, an
    /// existing folder is success.
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               const Ref<Dictionary>& attributes = nullptr, Ref<Error>* error = nullptr) const;
    /// Names in the folder (not recursive), sorted; nil with an error when it cannot be listed.
    Ref<Array> contentsOfDirectoryAtPath(const std::string& path, Ref<Error>* error = nullptr) const;
    /// Every item below the folder as a path relative to it, a folder before its contents, names
    /// sorted; nil when the folder cannot be listed.
    Ref<Enumerator> enumeratorAtPath(const std::string& path) const;
    /// Removes a file or a whole folder.
    bool removeItemAtPath(const std::string& path, Ref<Error>* error = nullptr) const;
    /// Fails with 516 when the destination exists.
    bool moveItemAtPath(const std::string& from, const std::string& to, Ref<Error>* error = nullptr) const;
    /// Copies a file or a whole folder; fails with 516 when the destination exists.
    bool copyItemAtPath(const std::string& from, const std::string& to, Ref<Error>* error = nullptr) const;
    /// NSFileSize, NSFileModificationDate, NSFileType and NSFilePosixPermissions.
    Ref<Dictionary> attributesOfItemAtPath(const std::string& path, Ref<Error>* error = nullptr) const;
    /// Writes the file atomically (replacing one that exists); NSFilePosixPermissions applies.
    bool createFileAtPath(const std::string& path, const Ref<Data>& contents,
                          const Ref<Dictionary>& attributes = nullptr) const;
    /// The whole file, or nil.
    Ref<Data> contentsAtPath(const std::string& path) const;
};

/// Writes bytes to a file. Atomically: into a temporary file in the same folder, flushed, then
/// renamed over the target, so that a reader sees the old file or the new one, never half of one.
bool writeDataToFile(const Data& data, const std::string& path, bool atomically, Ref<Error>* error = nullptr,
                     unsigned mode = 0644);
/// The same, atomically but not flushed to the disk before the rename: for caches, whose readers
/// check what they read, so that a write lost to a power failure is only a miss.
bool writeDataToFileUnsynced(const Data& data, const std::string& path, Ref<Error>* error = nullptr,
                             unsigned mode = 0644);

/// An error in NSCocoaErrorDomain for a failed file operation: the code, the path and the
/// underlying POSIX error.
Ref<Error> fileError(long code, const std::string& path, int posixErrno);

}  // namespace ns
