// The engine's file over a C stream, and its file-system operations. Paths are CVStrings converted to
// UTF-8, the file system's own encoding here; a path whose converted form exceeds the operation's limit
// fails with 0. A CVFile belongs to one thread; the static operations may run on any engine thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"

namespace zazengine {

class CVFile {
  public:
    enum { modeRead = 1, modeReadWrite = 2, modeWrite = 4, modeCreate = 0x1000 };
    enum { begin = 0, current = 1, end = 2 };

    CVFile() = default;
    virtual ~CVFile();
    CVFile(const CVFile&) = delete;
    CVFile& operator=(const CVFile&) = delete;

    /// "rb" when (flags & 7) = 1; "r+b" when it is 2 or 4 without modeCreate; "w+b" otherwise. 1 when open.
    int Open(const CVString& path, unsigned flags);
    int IsOpen() const { return m_pFile != nullptr; }
    /// Closes the stream; it is dropped even when fclose reports an error.
    void Close();
    unsigned Read(void* buffer, unsigned n);
    unsigned Write(const void* buffer, unsigned n);
    void Flush();
    long Seek(long offset, int origin);
    long GetPosition() const;
    void SeekToBegin() { Seek(0, begin); }
    long SeekToEnd() { return Seek(0, end); }
    /// The file's size; the position is kept.
    long GetLength() const;
    /// Reads or writes n bytes at offset in one system call, without moving the position; the stream's
    /// buffered writes reach the file first and its buffered reads are dropped, so the stream and these
    /// calls see the same bytes. The bytes done (short at the end of the file or on an error).
    unsigned ReadAt(long offset, void* buffer, unsigned n);
    unsigned WriteAt(long offset, const void* buffer, unsigned n);
    /// The file's size from the system after the stream's buffered writes reached it; -1 on an error.
    long GetSize();
    /// 1 while the open file is still the one at path: not deleted, not replaced by another file.
    int IsAt(const CVString& path) const;

    /// Copies from to to (making the target's parent folders) and removes from on success.
    static int Rename(const CVString& from, const CVString& to);
    static int Remove(const CVString& path);
    /// Renames from over to in one step (both on one file system): to is then the old file or the new one,
    /// never a mix. 1 or 0.
    static int Replace(const CVString& from, const CVString& to);
    static int CreateDirectory(const CVString& path);
    static int IsDirectoryExist(const CVString& path);
    /// Names in folder containing "." + filter (an empty filter lists all), never names starting with
    /// "."; backslashes in folder become "/" (in place). The number listed; 0 for a folder longer than
    /// 255 units or a filter longer than 31 (the list untouched), or a folder that cannot be opened.
    static int GetFileList(CVString& folder, const CVString& filter, CVArray<CVString>& names);

    static constexpr size_t kOpenPathLimit = 511;
    static constexpr size_t kFolderPathLimit = 255;

  private:
    FILE* m_pFile = nullptr;
    // The open file's device and inode, read once at Open for IsAt.
    uint64_t m_nDevice = 0;
    uint64_t m_nInode = 0;
};

/// The UTF-8 form of path into buf, with a trailing "/" when asked; false when it is empty or does not fit
/// in limit bytes.
bool VPathToBytes(const CVString& path, char* buf, size_t limit, bool trailingSlash = false);
/// A name the file system gave (UTF-8) as an engine string.
CVString VPathFromBytes(const char* name);

}  // namespace zazengine
