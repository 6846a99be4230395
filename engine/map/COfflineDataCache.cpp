#include "engine/map/COfflineDataCache.h"

#include <cstring>
#include <memory>

#include "engine/base/VMem.h"
#include "engine/base/VString.h"
#include "engine/map/CGridDataCache.h"
#include "engine/map/CGridDataLoader.h"

namespace zazengine {

namespace {

constexpr long kHeaderEnd = 36;      // marker, 32-byte header
constexpr int kFillBytes = 0x20000;  // the largest index area written at once: 16384 entries
constexpr int kMaxLevelSpan = 7;     // 4^7 = 16384 tiles in the largest level of a block

void putLe(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t getLe(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool writeWord(CVFile& f, long at, uint32_t v) {
    unsigned char b[4];
    putLe(b, v);
    return f.Seek(at, CVFile::begin) == at && f.Write(b, 4) == 4;
}
bool readWord(CVFile& f, long at, uint32_t* v) {
    unsigned char b[4];
    if (f.Seek(at, CVFile::begin) != at || f.Read(b, 4) != 4) return false;
    *v = getLe(b);
    return true;
}

int64_t tilesAt(int level, int base) { return int64_t(1) << (2 * (level - base)); }

// The level ranges a block file holds: base 3 from level 3 up to 10; base 11 from 11 up to 17, or 18 alone.
bool rangeKept(int base, int start, int end) {
    if (base == 3) return start == 3 && end >= 3 && end <= 10;
    if (base == 11) return (start == 11 && end >= 11 && end <= 17) || (start == 18 && end == 18);
    return false;
}

int64_t totalTiles(int base, int start, int end) {
    int64_t t = 0;
    for (int l = start; l <= end; ++l) t += tilesAt(l, base);
    return t;
}

// Bytes of the header and the index areas of a new file.
int64_t layoutSize(int base, int start, int end) {
    if (start == end) return 40 + 8 * tilesAt(end, base);
    int64_t size = 44 + 8 * int64_t(end - start + 1);
    for (int l = start; l <= end; ++l) size += 4 + 8 * tilesAt(l, base);
    return size;
}

// "x_y..." into its two leading numbers; false when either is missing.
bool splitKey(const CVString& key, int* x, int* y) {
    const char16_t* s = key.GetData();
    if (!s) return false;
    auto number = [](const char16_t* p) {
        return (*p == u'-' ? p[1] : *p) >= u'0' && (*p == u'-' ? p[1] : *p) <= u'9';
    };
    if (!number(s)) return false;
    int sep = key.Find(u'_');
    if (sep < 0 || !number(s + sep + 1)) return false;
    *x = vwtoi(s);
    *y = vwtoi(s + sep + 1);
    return true;
}

// The block file's stored layout matches the level range and the file is long enough to hold it.
bool layoutMatches(CVFile& f, int base, int start, int end) {
    if (f.GetLength() < layoutSize(base, start, end)) return false;
    uint32_t a = 0, b = 0;
    if (start == end) return readWord(f, 36, &a) && int64_t(a) == tilesAt(end, base);
    return readWord(f, 36, &a) && readWord(f, 40, &b) && int(a) == start && int(b) == end - start + 1;
}

}  // namespace

struct COfflineDataCache::Guard {
    explicit Guard(COfflineDataCache& c) : cache(c) { cache.m_lock.Lock(); }
    ~Guard() {
        cache.m_file.Close();  // every operation leaves the file closed
        cache.m_lock.Unlock();
    }
    COfflineDataCache& cache;
};

COfflineDataCache::COfflineDataCache() : m_strVersion("10000001") {}

COfflineDataCache::~COfflineDataCache() {
    m_file.Close();
    m_block.Close();
    freePass();
}

bool COfflineDataCache::useBlock(const CVString& path, bool write, bool keepBuffer) {
    if (m_block.IsOpen() && (m_bBlockWritable || !write) && m_strBlockPath.Compare(path) == 0 && m_block.IsAt(path)) {
        // A write reads the marker and header afresh from the file, never from the stream's buffer.
        if (!keepBuffer) m_block.Flush();
        m_bHeadKept = m_bHeadKept && keepBuffer;
        return true;
    }
    dropBlock();
    if (!m_block.Open(path, write ? CVFile::modeReadWrite : CVFile::modeRead)) return false;
    m_strBlockPath = path;
    m_bBlockWritable = write;
    return true;
}

void COfflineDataCache::dropBlock() {
    m_bHeadKept = false;
    m_block.Close();
    m_strBlockPath.Empty();
    m_bBlockWritable = false;
}

void COfflineDataCache::freePass() {
    for (int i = 0; i < m_pass.GetSize(); ++i) VFree(m_pass[i]);
    m_pass.SetSize(0);
}

void COfflineDataCache::SetGridCache(CGridDataCache* cache) {
    Guard g(*this);
    m_pGridCache = cache;
}

int COfflineDataCache::Init(const CVString& dataFolder, const CVString& version, int dataType) {
    Guard g(*this);
    if (dataFolder.IsEmpty()) return 0;
    m_strVersion = version;
    m_strRoot = dataFolder;
    if (m_strRoot[m_strRoot.GetLength() - 1] != u'/') m_strRoot += "/";
    m_strRoot += "data/";
    CVFile::CreateDirectory(m_strRoot);
    m_nDataType = dataType;
    return 1;
}

int COfflineDataCache::GetBlockFilePath(const CVString& name, CVString& path) {
    Guard g(*this);
    return blockPathLocked(name, path, true);
}

int COfflineDataCache::GetTileFilePath(const CVString& key, int level, int base, CVString& path) {
    Guard g(*this);
    return tilePathLocked(key, level, base, path, true);
}

int COfflineDataCache::blockPathLocked(const CVString& name, CVString& path, bool makeFolder) {
    int x = 0, y = 0;
    if (m_strRoot.IsEmpty() || !splitKey(name, &x, &y) || x < 0 || y < 0) return 0;
    CVString folder;
    folder.Format(u"%d_%d/", x / 10, y / 10);
    folder = m_strRoot + folder;
    if (makeFolder) CVFile::CreateDirectory(folder);
    path = folder + name + ".dat";
    return 1;
}

int COfflineDataCache::tilePathLocked(const CVString& key, int level, int base, CVString& path, bool makeFolder) {
    int x = 0, y = 0;
    // A negative column or row would give a negative block and tile index: such tiles come from the network.
    if (level < 3 || level > 18 || !splitKey(key, &x, &y) || x < 0 || y < 0) return 0;
    if (!(base == 3 && level <= 10) && !(base == 11 && level >= 11)) return 0;
    const int s = 1 << (level - base);
    CVString name;
    if (base == 11 && level == 18)
        name.Format(u"%d_%d_18", x / s, y / s);
    else
        name.Format(u"%d_%d", x / s, y / s);
    return blockPathLocked(name, path, makeFolder);
}

bool COfflineDataCache::CreateOfflineDat(int base, const CVString& blockKey, int start, int end, int* count) {
    Guard g(*this);
    return createLocked(base, blockKey, start, end, count);
}

bool COfflineDataCache::createLocked(int base, const CVString& blockKey, int start, int end, int* count) {
    if (count) *count = 0;
    if (!rangeKept(base, start, end) || end - base > kMaxLevelSpan) return false;
    CVString name = blockKey;
    if (end == 18) name += "_18";
    CVString path;
    if (!blockPathLocked(name, path, true)) return false;
    dropBlock();

    if (m_file.Open(path, CVFile::modeRead)) {
        uint32_t marker = 0, stored = 0;
        bool keep = readWord(m_file, 0, &marker) && marker == kMarkerConsistent && readWord(m_file, 20, &stored) &&
                    int32_t(stored) >= 0 && int64_t(int32_t(stored)) <= totalTiles(base, start, end) &&
                    layoutMatches(m_file, base, start, end);
        m_file.Close();
        if (keep) {
            if (count) *count = int32_t(stored);
            return true;
        }
        CVFile::Remove(path);
    }

    if (!m_file.Open(path, CVFile::modeWrite | CVFile::modeCreate)) return false;
    unsigned char header[36] = {};
    putLe(header, kMarkerWriting);
    putLe(header + 4, start != end ? 1 : 0);
    putLe(header + 8, uint32_t(vwtoi(m_strVersion.GetData())));
    putLe(header + 12, uint32_t(m_nReserved));
    putLe(header + 16, uint32_t(m_nDataType));
    putLe(header + 20, 0);
    if (m_file.Write(header, sizeof header) != sizeof header) return false;
    std::unique_ptr<unsigned char[]> fill(new (std::nothrow) unsigned char[kFillBytes]);
    if (!fill) return false;
    std::memset(fill.get(), 0xFF, kFillBytes);
    unsigned char word[8];
    if (start == end) {
        const int64_t n = tilesAt(end, base);
        putLe(word, uint32_t(n));
        if (m_file.Write(word, 4) != 4 || m_file.Write(fill.get(), unsigned(8 * n)) != unsigned(8 * n)) return false;
    } else {
        const int levels = end - start + 1;
        putLe(word, uint32_t(start));
        putLe(word + 4, uint32_t(levels));
        if (m_file.Write(word, 8) != 8 || m_file.Write(fill.get(), unsigned(8 * levels)) != unsigned(8 * levels))
            return false;
        int64_t offset = 44 + 8 * levels;
        for (int l = start; l <= end; ++l) {
            const int64_t n = tilesAt(l, base);
            putLe(word, uint32_t(n));
            if (m_file.Seek(0, CVFile::end) != offset || m_file.Write(word, 4) != 4 ||
                m_file.Write(fill.get(), unsigned(8 * n)) != unsigned(8 * n))
                return false;
            putLe(word, uint32_t(offset));
            putLe(word + 4, uint32_t(4 + 8 * n));
            if (m_file.Seek(44 + 8 * (l - start), CVFile::begin) != 44 + 8 * (l - start) || m_file.Write(word, 8) != 8)
                return false;
            offset += 4 + 8 * n;
        }
    }
    if (!writeWord(m_file, 0, kMarkerConsistent)) return false;
    m_file.Flush();
    return true;
}

bool COfflineDataCache::WriteGridData(int base, const CVString& tileKey, int start, int end, int level,
                                      const void* data, int size) {
    Guard g(*this);
    if (size < 0 || (size > 0 && !data)) return false;
    if (!rangeKept(base, start, end) || level < start || level > end) return false;
    CVString path;
    // Appends only go to files CreateOfflineDat made, so their folder is there.
    if (!tilePathLocked(tileKey, level, base, path, false)) return false;
    // A kept file that was deleted or replaced is not written into: the one at the path is opened, or
    // the write refused when there is none.
    if (!useBlock(path, true)) return false;
    CVFile& file = m_block;
    // Every step is one positional read or write: no seek, and no stream buffer refilled or flushed
    // between the steps (each write reaches the file at once, in the order below).
    // Marker, header and layout words in one read; a file not laid out for this range is rebuilt later.
    unsigned char head[44];
    const bool whole = file.ReadAt(0, head, sizeof head) == sizeof head;
    const bool laidOut =
        whole && (start == end ? int64_t(getLe(head + 36)) == tilesAt(end, base)
                               : int32_t(getLe(head + 36)) == start && int32_t(getLe(head + 40)) == end - start + 1);
    const long length = laidOut ? file.GetSize() : 0;
    if (!laidOut || getLe(head) != kMarkerConsistent || length < layoutSize(base, start, end)) {
        dropBlock();
        CVFile::Remove(path);
        return false;
    }
    unsigned char* header = head + 4;
    m_nCurCnt = int32_t(getLe(header + 16));

    int x = 0, y = 0;
    splitKey(tileKey, &x, &y);
    const int s = 1 << (level - base);
    const int64_t i = int64_t(x % s) * s + y % s;
    int64_t before = 0;  // tiles of the levels before this one
    if (start != end)
        for (int k = base; k < level; ++k) before += tilesAt(k, base);
    if (m_nCurCnt < 0 || int64_t(m_nCurCnt) != before + i) return false;

    // A failed step leaves the marker of a write in progress: the file is closed and counts as absent.
    struct Drop {
        COfflineDataCache& cache;
        bool done = false;
        ~Drop() {
            if (!done) cache.dropBlock();
        }
    } drop{*this};
    unsigned char marker[4];
    putLe(marker, kMarkerWriting);
    if (file.WriteAt(0, marker, 4) != 4) return false;
    const long offset = length;  // the payload is appended
    if (offset <= 0 || (size > 0 && file.WriteAt(offset, data, unsigned(size)) != unsigned(size))) return false;
    const long entryAt = start == end ? long(40 + 8 * int64_t(m_nCurCnt))
                                      : long(56 + 8 * (end - start) + 4 * (level - base) + 8 * int64_t(m_nCurCnt));
    unsigned char entry[8];
    putLe(entry, uint32_t(offset));
    putLe(entry + 4, uint32_t(size));
    if (file.WriteAt(entryAt, entry, 8) != 8) return false;
    ++m_nCurCnt;
    putLe(header + 16, uint32_t(m_nCurCnt));
    // The new count and the consistent marker in one write, after the tile and its entry. Should it come
    // short, the marker of a write in progress goes back, so the file still counts as absent.
    putLe(head, kMarkerConsistent);
    if (file.WriteAt(0, head, 36) != 36) {
        file.WriteAt(0, marker, 4);
        return false;
    }
    file.Flush();
    drop.done = true;
    return true;
}

bool COfflineDataCache::ReadGridData(int base, const CVString& tileKey, int level, void** data, int* size) {
    Guard g(*this);
    return readLocked(base, tileKey, level, data, size);
}

bool COfflineDataCache::readLocked(int base, const CVString& tileKey, int level, void** data, int* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    CVString path;
    // A read makes no folder: a block without one has no file either.
    if (!data || !size || !tilePathLocked(tileKey, level, base, path, false)) return false;
    if (!useBlock(path, false, true)) return false;
    CVFile& file = m_block;
    // Marker, header and the layout words in one read, kept with the file until it is written or let go.
    if (!m_bHeadKept) {
        if (file.Seek(0, CVFile::begin) != 0 || file.Read(m_head, sizeof m_head) != sizeof m_head) return false;
        m_bHeadKept = true;
        m_nLevelsKept = 0;
    }
    const unsigned char* head = m_head;
    if (getLe(head) != kMarkerConsistent) return false;

    int x = 0, y = 0;
    splitKey(tileKey, &x, &y);
    const int s = 1 << (level - base);
    const uint32_t i = uint32_t(x % s) * uint32_t(s) + uint32_t(y % s);
    long entryAt = 0;
    if (level != 18) {
        const int32_t start = int32_t(getLe(head + 36)), levels = int32_t(getLe(head + 40));
        uint32_t blockAt = 0, count = 0;
        if (start < base || level < start || int64_t(level) > int64_t(start) + levels - 1) return false;
        const int n = level - start;
        const bool kept = n < kKeptLevels && (m_nLevelsKept >> n & 1);
        if (kept) {
            blockAt = m_levelAt[n];
            count = m_levelCount[n];
        } else if (!readWord(file, 44 + 8 * long(n), &blockAt) || int32_t(blockAt) < 44 ||
                   !readWord(file, long(blockAt), &count)) {
            return false;
        } else if (n < kKeptLevels) {
            m_levelAt[n] = blockAt;
            m_levelCount[n] = count;
            m_nLevelsKept |= 1u << n;
        }
        if (i >= count) return false;
        entryAt = long(blockAt) + 4 + 8 * long(i);
    } else {
        if (i >= getLe(head + 36)) return false;
        entryAt = 40 + 8 * long(i);
    }
    unsigned char entry[8];
    if (file.Seek(entryAt, CVFile::begin) != entryAt || file.Read(entry, 8) != 8) return false;
    const uint32_t offset = getLe(entry), bytes = getLe(entry + 4);
    if (bytes == 0xFFFFFFFFu || bytes > uint32_t(kMaxTileBytes)) return false;
    if (bytes == 0) {
        // An empty tile: the payload the tile decoder paints with the background colour.
        char* empty = static_cast<char*>(VMalloc(20));
        if (!empty) return false;
        std::memset(empty, 0, 20);
        std::memcpy(empty, "taon", 4);
        *data = empty;
        *size = 20;
        return true;
    }
    // Past the end the read comes up short: the tile is missing.
    if (int32_t(offset) < kHeaderEnd) return false;
    void* buffer = VMalloc(bytes);
    if (!buffer) return false;
    if (file.Seek(long(offset), CVFile::begin) != long(offset) || file.Read(buffer, bytes) != bytes) {
        VFree(buffer);
        return false;
    }
    *data = buffer;
    *size = int(bytes);
    return true;
}

void COfflineDataCache::LoadGrids(CVArray<tagGirdData>& records) {
    Guard g(*this);
    freePass();
    for (int n = 0; n < records.GetSize(); ++n) {
        tagGirdData& r = records[n];
        if (r.data || r.level < 3) continue;
        CVString key;
        key.Format(u"%d_%d", r.x, r.y);
        void* bytes = nullptr;
        int size = 0;
        if (!readLocked(r.level < 11 ? 3 : 11, key, r.level, &bytes, &size)) continue;
        if (m_pGridCache) {
            CVArray<tagGirdData> one;
            one.SetAtGrow(0, tagGirdData{r.level, r.x, r.y, bytes, size});
            m_pGridCache->Store(one, 0);
        }
        m_pass.SetAtGrow(m_pass.GetSize(), bytes);
        r.data = bytes;
        r.size = size;
    }
}

int COfflineDataCache::RemoveGridFile(int, const CVString& name, int, int) {
    Guard g(*this);
    CVString path;
    if (!blockPathLocked(name, path, false)) return 0;
    dropBlock();
    return CVFile::Remove(path);
}

}  // namespace zazengine
