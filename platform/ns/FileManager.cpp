/*
 * Wraps POSIX calls and std::filesystem in file operations that report failure by their return
 * value. Where the caller passes an error slot, the errno is first mapped to a read or write code
 * and then packed into an Error with text, path and the POSIX cause. Whole-file writes can go
 * through a temporary file that is renamed over the target, so that readers see the old content or
 * the new. Checks before a move, copy or removal treat a symbolic link as an item of its own,
 * while fileExistsAtPath follows it.
 */
#include "platform/ns/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ns/Date.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace ns {

namespace fs = std::filesystem;

namespace {

long readCode(int e) {
    // ENOTDIR means that a component on the way is not a folder, so the file cannot exist either.
    if (e == ENOENT || e == ENOTDIR) return kFileReadNoSuchFileErrorCode;
    if (e == EACCES || e == EPERM) return kFileReadNoPermissionError;
    return kFileReadUnknownError;
}

long writeCode(int e) {
    if (e == EEXIST || e == ENOTEMPTY) return kFileWriteFileExistsError;
    if (e == EACCES || e == EPERM || e == EROFS) return kFileWriteNoPermissionError;
    if (e == ENOSPC || e == EDQUOT) return kFileWriteOutOfSpaceError;
    // When writing, this usually means that the parent folder is missing, as the file itself would
    // be created.
    if (e == ENOENT || e == ENOTDIR) return kFileNoSuchFileError;
    return kFileWriteUnknownError;
}

// Callers may pass no error slot; the Error is then not built at all.
void set(Ref<Error>* error, long code, const std::string& path, int e) {
    if (error) *error = fileError(code, path, e);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as existing
// and can be removed or moved.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Sorted names of one folder; errno set on failure.
bool listFolder(const fs::path& dir, std::vector<std::string>* names, int* err) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        *err = ec.value();
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names->push_back(it->path().filename().string());
    }
    // The file system gives names in no particular order. The sort is by bytes, so "B" comes
    // before "a".
    std::sort(names->begin(), names->end());
    return true;
}

// Adds paths relative to root, each folder directly before its contents: a folder "a" holding "b",
// beside a file "c", gives "a", "a/b", "c". A folder that cannot be read is listed without
// contents, and folders nested more than 64 levels below root are not opened.
void walk(const fs::path& root, const std::string& prefix, int depth, std::vector<Id>* out) {
    std::vector<std::string> names;
    int err = 0;
    if (depth > 64 || !listFolder(root / prefix, &names, &err)) return;
    for (const auto& name : names) {
        std::string rel = prefix.empty() ? name : prefix + "/" + name;
        out->push_back(str(rel));
        struct stat st;
        // Symbolic links are listed, not followed: a loop must not run forever.
        if (lstat((root / rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) walk(root, rel, depth + 1, out);
    }
}

// The name lies in the target's own folder because rename cannot cross file systems. Process id
// and counter keep concurrent writers apart: the first call in process 42 for "dir/a.txt" gives
// "dir/.a.txt.tmp-42-0".
std::string tempNameBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    fs::path p(path);
    std::string name =
        "." + p.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    return (p.parent_path() / name).string();
}

// write may accept fewer bytes than offered: if 60 of 100 go through, the next call starts at byte
// 60 with 40 left. On failure errno is left for the caller. Empty data succeeds without a write.
bool writeAll(int fd, const Data& data) {
    std::size_t done = 0;
    while (done < data.length()) {
        ssize_t n = ::write(fd, data.bytes() + done, data.length() - done);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so it is simply repeated.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Ref<Error> fileError(long code, const std::string& path, int posixErrno) {
    std::string text;
    switch (code) {
        case kFileNoSuchFileError:
        case kFileReadNoSuchFileErrorCode:
            text = "The file \u201c" + fs::path(path).filename().string() +
                   "\u201d couldn\u2019t be opened because there is no such file.";
            break;
        case kFileWriteFileExistsError:
            text = "The file \u201c" + fs::path(path).filename().string() +
                   "\u201d couldn\u2019t be saved because a file with the same name already exists.";
            break;
        case kFileReadNoPermissionError:
        case kFileWriteNoPermissionError:
            text = "You don\u2019t have permission to access \u201c" + fs::path(path).filename().string() + "\u201d.";
            break;
        default:
            text = "The operation couldn\u2019t be completed. (" + std::string(std::strerror(posixErrno)) + ")";
    }
    auto info = MutableDictionary::dictionary();
    info->setObject(str(text), kLocalizedDescriptionKey);
    info->setObject(str(path), kFilePathErrorKey);
    // An errno of 0 means there is no system cause, and the key is then absent.
    if (posixErrno) info->setObject(Error::make(kPOSIXErrorDomain, posixErrno), kUnderlyingErrorKey);
    // The copy is immutable, so the user info of a finished error cannot change.
    return Error::make(kCocoaErrorDomain, code, std::static_pointer_cast<Dictionary>(info->copy()));
}

namespace {

// In atomic mode the data is written to a temporary file, optionally flushed, closed, and then
// renamed over path. Otherwise path is truncated and written in place, so a failure can leave it
// partly written.
bool writeFile(const Data& data, const std::string& path, bool atomically, bool synced, Ref<Error>* error,
               unsigned mode) {
    const std::string target = atomically ? tempNameBeside(path) : path;
    // The mode applies to a newly created file, less the umask bits. An atomic write creates a new
    // file each time, so the mode of the file it replaces is not carried over.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        set(error, writeCode(errno), path, errno);
        return false;
    }
    // The flush precedes the rename; otherwise a power loss could leave the new name pointing at
    // data that never reached the disk. Writes in place are not flushed, whatever synced says.
    bool ok = writeAll(fd, data) && (!atomically || !synced || ::fsync(fd) == 0);
    // Saved at once, because close and unlink below may overwrite errno.
    int err = ok ? 0 : errno;
    // close can report a write error that was delayed. It counts if nothing failed earlier, so the
    // first cause is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // rename swaps the name in one step. If path is a symbolic link, the link itself is replaced,
    // not its target.
    if (ok && atomically && ::rename(target.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // The temporary file must not stay behind. The error names the path that the caller asked
        // for, not the temporary one.
        if (atomically) ::unlink(target.c_str());
        set(error, writeCode(err), path, err);
    }
    return ok;
}

}  // namespace

bool writeDataToFile(const Data& data, const std::string& path, bool atomically, Ref<Error>* error, unsigned mode) {
    return writeFile(data, path, atomically, true, error, mode);
}

// Still replaces the file in one step, but skips the flush: quicker, though recent content may be
// lost in a power failure.
bool writeDataToFileUnsynced(const Data& data, const std::string& path, Ref<Error>* error, unsigned mode) {
    return writeFile(data, path, true, false, error, mode);
}

Ref<FileManager> FileManager::defaultManager() {
    static const Ref<FileManager> manager = std::make_shared<FileManager>();
    return manager;
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    struct stat st;
    // stat follows links, so a link to a missing target reads as not existing. isDirectory is
    // written on failure too and need not be initialised by the caller.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::isReadableFileAtPath(const std::string& path) const { return ::access(path.c_str(), R_OK) == 0; }

bool FileManager::isWritableFileAtPath(const std::string& path) const { return ::access(path.c_str(), W_OK) == 0; }

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                        const Ref<Dictionary>& attributes, Ref<Error>* error) const {
    mode_t mode = 0755;
    if (attributes) {
        // The mask keeps the permission bits along with setuid, setgid and sticky. mkdir then
        // takes away the umask bits.
        if (auto* n = as<Number>(attributes->objectForStringKey(kFilePosixPermissions))) mode = n->intValue() & 07777;
    }
    if (!withIntermediateDirectories) {
        // Here an existing folder is a failure, whereas with intermediate directories it counts as
        // success.
        if (::mkdir(path.c_str(), mode) != 0) {
            set(error, writeCode(errno), path, errno);
            return false;
        }
        return true;
    }
    // Make each missing component in turn; an existing folder on the way is fine.
    fs::path p = fs::path(path).lexically_normal();
    fs::path built;
    for (const auto& part : p) {
        built /= part;
        // The root and the empty part after a trailing slash need no folder: "/a/b/" splits into
        // "/", "a", "b" and an empty part.
        if (part.empty() || part == "/") continue;
        if (::mkdir(built.c_str(), mode) == 0) continue;
        // Kept because the stat inside fileExistsAtPath may overwrite errno.
        int e = errno;
        bool isDir = false;
        // EEXIST is also given for a plain file in the way, which has to fail. A link to a folder
        // passes.
        if (e == EEXIST && fileExistsAtPath(built.string(), &isDir) && isDir) continue;
        set(error, writeCode(e), path, e);
        return false;
    }
    return true;
}

// Gives names without the folder's path. An empty folder gives an empty array, while null means
// failure.
Ref<Array> FileManager::contentsOfDirectoryAtPath(const std::string& path, Ref<Error>* error) const {
    std::vector<std::string> names;
    int err = 0;
    if (!listFolder(path, &names, &err)) {
        set(error, readCode(err), path, err);
        return nullptr;
    }
    std::vector<Id> out;
    for (auto& n : names) out.push_back(str(n));
    return Array::withVector(std::move(out));
}

Ref<Enumerator> FileManager::enumeratorAtPath(const std::string& path) const {
    bool isDir = false;
    if (!fileExistsAtPath(path, &isDir) || !isDir) return nullptr;
    auto items = std::make_shared<std::vector<Id>>();
    // The whole tree is read before the enumerator is returned, so later changes on disk,
    // including those made by the caller during the walk, do not affect it.
    walk(path, "", 0, items.get());
    auto index = std::make_shared<std::size_t>(0);
    return std::make_shared<FunctionEnumerator>(
        [items, index]() -> Id { return *index < items->size() ? (*items)[(*index)++] : nullptr; });
}

bool FileManager::removeItemAtPath(const std::string& path, Ref<Error>* error) const {
    // Needed because remove_all does not treat a missing path as an error.
    if (!exists(path)) {
        set(error, kFileNoSuchFileError, path, ENOENT);
        return false;
    }
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        set(error, writeCode(ec.value()), path, ec.value());
        return false;
    }
    return true;
}

bool FileManager::moveItemAtPath(const std::string& from, const std::string& to, Ref<Error>* error) const {
    if (!exists(from)) {
        set(error, kFileNoSuchFileError, from, ENOENT);
        return false;
    }
    // rename would silently replace an existing file, so the target is tested first.
    if (exists(to)) {
        set(error, kFileWriteFileExistsError, to, EEXIST);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    // Other failures end here; EXDEV alone goes on to the copy. If the original then cannot be
    // removed, the result is false although the copy exists.
    if (errno != EXDEV) {
        set(error, writeCode(errno), to, errno);
        return false;
    }
    // Another file system: copy, then remove the original.
    return copyItemAtPath(from, to, error) && removeItemAtPath(from, error);
}

bool FileManager::copyItemAtPath(const std::string& from, const std::string& to, Ref<Error>* error) const {
    if (!exists(from)) {
        set(error, kFileReadNoSuchFileErrorCode, from, ENOENT);
        return false;
    }
    if (exists(to)) {
        set(error, kFileWriteFileExistsError, to, EEXIST);
        return false;
    }
    std::error_code ec;
    // Folders are copied with all their contents, and links are recreated as links instead of
    // copying what they point to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        set(error, writeCode(ec.value()), to, ec.value());
        return false;
    }
    return true;
}

Ref<Dictionary> FileManager::attributesOfItemAtPath(const std::string& path, Ref<Error>* error) const {
    struct stat st;
    // For a symbolic link this describes the link, not its target.
    if (::lstat(path.c_str(), &st) != 0) {
        set(error, readCode(errno), path, errno);
        return nullptr;
    }
    const char* type = S_ISREG(st.st_mode)   ? kFileTypeRegular
                       : S_ISDIR(st.st_mode) ? kFileTypeDirectory
                       : S_ISLNK(st.st_mode) ? kFileTypeSymbolicLink
                                             : kFileTypeUnknown;
    auto d = MutableDictionary::dictionary();
    d->setObject(Number::numberWithUnsignedLongLong(static_cast<unsigned long long>(st.st_size)), kFileSize);
    // Seconds and nanoseconds become one fractional number: 10 s and 500000000 ns give 10.5.
    d->setObject(Date::dateWithTimeIntervalSince1970(static_cast<double>(st.st_mtim.tv_sec) +
                                                     static_cast<double>(st.st_mtim.tv_nsec) / 1e9),
                 kFileModificationDate);
    d->setObject(str(type), kFileType);
    // Removes the file type bits from the mode: 0100644 becomes 0644.
    d->setObject(Number::numberWithUnsignedLong(st.st_mode & 07777), kFilePosixPermissions);
    return std::static_pointer_cast<Dictionary>(d->copy());
}

// Replaces an existing file in one step; null contents create an empty file. The cause of a
// failure is not reported, just false.
bool FileManager::createFileAtPath(const std::string& path, const Ref<Data>& contents,
                                   const Ref<Dictionary>& attributes) const {
    unsigned mode = 0644;
    if (attributes) {
        if (auto* n = as<Number>(attributes->objectForStringKey(kFilePosixPermissions))) mode = n->intValue() & 07777;
    }
    static const Data empty;
    if (!writeDataToFile(contents ? *contents : empty, path, true, nullptr, mode)) return false;
    // The temporary file's mode is filtered by the umask; set what was asked for.
    if (attributes && attributes->objectForStringKey(kFilePosixPermissions)) ::chmod(path.c_str(), mode);
    return true;
}

Ref<Data> FileManager::contentsAtPath(const std::string& path) const {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Opening a folder for reading succeeds, so it has to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    // The size is just a hint for the allocation. The loop reads to the end of the file, so one
    // that grows, or reports size 0 as those under /proc do, is still read whole.
    bytes.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return nullptr;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return Data::make(std::move(bytes));
}

}  // namespace ns
