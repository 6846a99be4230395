/*
 * Wraps a stdio stream and the path operations around it, passing engine paths through
 * VPathToBytes into fixed stack buffers, where a path that is too long makes the call fail instead
 * of being cut. Open drops the previous stream and notes the new file's device and inode, which
 * IsAt later compares with whatever is at a path. Read, Write and Seek share the stream's
 * position, while ReadAt and WriteAt flush the stream and then use explicit offsets on its
 * descriptor.
 */
#include "engine/platform/CVFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/base/VCodePage.h"

namespace zazengine {

namespace fs = std::filesystem;

// This platform's file system names files in UTF-8, so paths reach it as UTF-8 rather than in the engine's
// code page 0 (GBK), which would garble or lose every non-ASCII folder name (an app home under 李明).
bool VPathToBytes(const CVString& path, char* buf, size_t limit, bool trailingSlash) {
    // This first call only measures. The buffer needs room for limit + 1 bytes, the last for the
    // terminator.
    int n = VWideCharToMultiByte(kCodePageUtf8, path.GetData(), path.GetLength(), nullptr);
    if (n <= 1 || size_t(n - 1) > limit) return false;  // the UTF-8 count includes room for a terminator
    VWideCharToMultiByte(kCodePageUtf8, path.GetData(), path.GetLength(), buf);
    // A zero inside the path ends it here, and a path that begins with one fails.
    n = int(::strnlen(buf, size_t(n - 1)));
    if (n == 0) return false;
    if (trailingSlash && buf[n - 1] != '/') {
        // The added slash counts against the limit, so a path of exactly limit bytes without one
        // fails.
        if (size_t(n) + 1 > limit) return false;
        buf[n++] = '/';
    }
    buf[n] = 0;
    return true;
}

CVString VPathFromBytes(const char* name) {
    const size_t bytes = name ? std::strlen(name) : 0;
    if (bytes == 0 || bytes > size_t(INT32_MAX) - 1) return CVString();
    // One unit per byte is enough, as UTF-8 never decodes to more UTF-16 units than it has bytes:
    // three bytes give one unit, four give two.
    std::u16string units(bytes + 1, u'\0');
    VMultiByteToWideChar(kCodePageUtf8, name, int(bytes), units.data());
    return CVString(units.c_str());
}

CVFile::~CVFile() { Close(); }

int CVFile::Open(const CVString& path, unsigned flags) {
    Close();
    char p[kOpenPathLimit + 2];
    if (!VPathToBytes(path, p, kOpenPathLimit)) return 0;
    unsigned access = flags & 7;
    // Access 1 reads only. Access 2 or 4 without modeCreate needs an existing file and keeps its
    // content; with modeCreate, or with any other access value, the file is created or emptied.
    const char* mode = access == 1 ? "rb" : ((access == 2 || access == 4) && !(flags & modeCreate)) ? "r+b" : "w+b";
    m_pFile = std::fopen(p, mode);
    if (!m_pFile) return 0;
    std::fseek(m_pFile, 0, SEEK_SET);
    struct stat st;
    const bool known = ::fstat(fileno(m_pFile), &st) == 0;
    // Zeros mean the identity is unknown, and IsAt then answers 0.
    m_nDevice = known ? uint64_t(st.st_dev) : 0;
    m_nInode = known ? uint64_t(st.st_ino) : 0;
    return 1;
}

void CVFile::Close() {
    if (!m_pFile) return;
    std::fclose(m_pFile);  // the stream is gone whatever fclose reports; closing it again would be a fault
    m_pFile = nullptr;
}

unsigned CVFile::Read(void* buffer, unsigned n) {
    if (!m_pFile || !n || !buffer) return 0;
    return unsigned(std::fread(buffer, 1, n, m_pFile));
}

unsigned CVFile::Write(const void* buffer, unsigned n) {
    if (!m_pFile || !n || !buffer) return 0;
    return unsigned(std::fwrite(buffer, 1, n, m_pFile));
}

void CVFile::Flush() {
    if (m_pFile) std::fflush(m_pFile);
}

long CVFile::Seek(long offset, int origin) {
    if (!m_pFile) return 0;
    // Any origin other than current or end counts from the start.
    int whence = origin == current ? SEEK_CUR : origin == end ? SEEK_END : SEEK_SET;
    std::fseek(m_pFile, offset, whence);
    return std::ftell(m_pFile);
}

long CVFile::GetPosition() const { return m_pFile ? std::ftell(m_pFile) : 0; }

long CVFile::GetLength() const {
    if (!m_pFile) return 0;
    // The position is put back afterwards, so asking for the length does not disturb the next Read
    // or Write.
    long pos = std::ftell(m_pFile);
    std::fseek(m_pFile, 0, SEEK_END);
    long len = std::ftell(m_pFile);
    std::fseek(m_pFile, pos, SEEK_SET);
    return len;
}

unsigned CVFile::ReadAt(long offset, void* buffer, unsigned n) {
    // The flush hands buffered writes to the descriptor, where pread can see them; pread itself
    // leaves the file position alone.
    if (!m_pFile || !n || !buffer || offset < 0 || std::fflush(m_pFile) != 0) return 0;
    unsigned done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fileno(m_pFile), static_cast<char*>(buffer) + done, n - done, off_t(offset) + done);
        if (r < 0 && errno == EINTR) continue;
        // End of file or an error ends the loop with the count so far: asking for 100 bytes with
        // 60 left returns 60.
        if (r <= 0) break;
        done += unsigned(r);
    }
    return done;
}

unsigned CVFile::WriteAt(long offset, const void* buffer, unsigned n) {
    // Flushing first keeps the order of writes, since older buffered bytes written out later could
    // cover these.
    if (!m_pFile || !n || !buffer || offset < 0 || std::fflush(m_pFile) != 0) return 0;
    unsigned done = 0;
    while (done < n) {
        const ssize_t w =
            ::pwrite(fileno(m_pFile), static_cast<const char*>(buffer) + done, n - done, off_t(offset) + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        // A partial write goes on from where it stopped: after 4096 of 10000 bytes, the next call
        // writes 5904 at offset + 4096.
        done += unsigned(w);
    }
    return done;
}

long CVFile::GetSize() {
    struct stat st;
    // The size is read from the descriptor, so buffered bytes must be flushed to count. Failure is
    // -1, which keeps it apart from an empty file.
    if (!m_pFile || std::fflush(m_pFile) != 0 || ::fstat(fileno(m_pFile), &st) != 0) return -1;
    return long(st.st_size);
}

int CVFile::IsAt(const CVString& path) const {
    char p[kOpenPathLimit + 2];
    struct stat there;
    // Detects a path that now leads to another file, for example after Replace has put a new one
    // there while this stream still holds the old.
    if (!m_pFile || !m_nInode || !VPathToBytes(path, p, kOpenPathLimit) || ::stat(p, &there) != 0) return 0;
    // A file deleted and its inode number reused by a new one at the path would pass; the store's own
    // rebuilds and removals close the file first.
    return uint64_t(there.st_dev) == m_nDevice && uint64_t(there.st_ino) == m_nInode;
}

int CVFile::Rename(const CVString& from, const CVString& to) {
    char a[kOpenPathLimit + 2], b[kOpenPathLimit + 2];
    if (!VPathToBytes(from, a, kOpenPathLimit) || !VPathToBytes(to, b, kOpenPathLimit)) return 0;
    std::error_code ec;
    fs::path target(b);
    // An error here is dropped on purpose of the next step: if the parent is really missing, the
    // copy fails and reports it.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    ec.clear();
    // Copying, unlike Replace, also works between file systems and for whole folders. The source
    // is removed only after the copy succeeded.
    fs::copy(a, b, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return 0;
    fs::remove_all(a, ec);
    return 1;
}

int CVFile::Remove(const CVString& path) {
    char p[kFolderPathLimit + 2];
    if (!VPathToBytes(path, p, kFolderPathLimit)) return 0;
    // Removes files, not folders; a missing file gives 0.
    return ::unlink(p) == 0 ? 1 : 0;
}

int CVFile::Replace(const CVString& from, const CVString& to) {
    char a[kOpenPathLimit + 2], b[kOpenPathLimit + 2];
    if (!VPathToBytes(from, a, kOpenPathLimit) || !VPathToBytes(to, b, kOpenPathLimit)) return 0;
    // Within one file system the target switches in a single step, so a reader sees either the old
    // file or the new one. Across file systems it fails.
    return ::rename(a, b) == 0 ? 1 : 0;
}

int CVFile::CreateDirectory(const CVString& path) {
    char p[kFolderPathLimit + 2];
    if (!VPathToBytes(path, p, kFolderPathLimit, true)) return 0;
    std::error_code ec;
    fs::create_directories(p, ec);
    // A folder that already exists is no error, so it gives 1 too.
    if (!ec) return 1;
    // Level by level, as a fallback when the whole path could not be made at once.
    for (char* s = p + 1; *s; ++s) {
        // Each slash is briefly a terminator, so p names one level at a time: "/a/b/" gives "/a",
        // then "/a/b". The trailing slash requested above brings in the last level.
        if (*s != '/') continue;
        *s = 0;
        struct stat st;
        // An existing level must be a folder; a plain file in the way ends the attempt.
        bool ok = ::stat(p, &st) == 0 ? S_ISDIR(st.st_mode) : ::mkdir(p, 0755) == 0;
        *s = '/';
        if (!ok) return 0;
    }
    return 1;
}

int CVFile::IsDirectoryExist(const CVString& path) {
    char p[kFolderPathLimit + 2];
    // With the trailing slash the system accepts only a folder, so a plain file of that name gives
    // 0.
    if (!VPathToBytes(path, p, kFolderPathLimit, true)) return 0;
    return ::access(p, F_OK) == 0 ? 1 : 0;
}

int CVFile::GetFileList(CVString& folder, const CVString& filter, CVArray<CVString>& names) {
    // These lengths are in UTF-16 units; the conversions below check the UTF-8 bytes separately.
    if (size_t(folder.GetLength()) > kFolderPathLimit || filter.GetLength() > 31) return 0;
    names.SetSize(0);
    // Changes the caller's string too.
    folder.Replace(u'\\', u'/');
    char dir[kFolderPathLimit * 2 + 2];
    if (!VPathToBytes(folder, dir, sizeof dir - 2, true)) return 0;
    char pattern[72] = "";
    if (!filter.IsEmpty()) {
        char f[64];
        if (!VPathToBytes(filter, f, sizeof f - 2)) return 0;
        // The dot is added only when absent, so "dat" and ".dat" both search for ".dat".
        std::snprintf(pattern, sizeof pattern, "%s%s", f[0] == '.' ? "" : ".", f);
    }
    DIR* d = ::opendir(dir);
    if (!d) return 0;
    while (dirent* e = ::readdir(d)) {
        // Skips "." and ".." and, with them, hidden files.
        if (e->d_name[0] == '.') continue;
        // The pattern may stand anywhere in the name, so ".dat" also matches "a.dat.tmp".
        if (pattern[0] && !std::strstr(e->d_name, pattern)) continue;
        names.SetAtGrow(names.GetSize(), VPathFromBytes(e->d_name));
    }
    ::closedir(d);
    // An empty folder gives 0, the same as a failure.
    return names.GetSize();
}

}  // namespace zazengine
