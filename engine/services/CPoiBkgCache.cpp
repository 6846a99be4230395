#include "engine/services/CPoiBkgCache.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "engine/platform/CVFile.h"
#include "engine/platform/VSystemInfo.h"

namespace zazengine {

namespace {

std::string gridKey(const tag_PoiBkgDataElem& g) {
    char text[48];
    std::snprintf(text, sizeof text, "%d_%d_%d", g.tile[0], g.tile[1], g.tile[2]);
    return text;
}

// Reads the block at pos into the grid's items; false when the block is cut short or its count is broken.
bool readBlock(CVFile& file, long pos, long length, tag_PoiBkgDataElem& grid) {
    int32_t n = 0;
    if (file.Seek(pos, CVFile::begin) != pos || file.Read(&n, 4) != 4) return false;
    const long bytes = long(n) * long(sizeof(tag_PoiBkgBaseData));
    if (n < 0 || n > CPoiBkgCache::kMaxItems || pos + 4 + bytes > length) return false;
    grid.entries.SetSize(0);
    if (n == 0) return true;
    if (!grid.entries.SetSize(n)) return false;
    if (file.Read(grid.entries.GetData(), unsigned(bytes)) != unsigned(bytes)) {
        grid.entries.SetSize(0);
        return false;
    }
    return true;
}

}  // namespace

CPoiBkgCache::~CPoiBkgCache() { Clear(); }

int CPoiBkgCache::find(const CVString& key) const {
    for (int i = 0; i < int(m_elems.size()); ++i)
        if (m_elems[i].key.Compare(key) == 0) return i;
    return -1;
}

bool CPoiBkgCache::holdsPath(const CVString& path) const {
    for (const tag_PoiBkgCacheElem& e : m_elems)
        if (e.path.Compare(path) == 0) return true;
    return false;
}

void CPoiBkgCache::dropAt(int index) {
    CVFile::Remove(m_elems[index].path);
    m_elems.erase(m_elems.begin() + index);
}

int CPoiBkgCache::Lookup(const CVString& key, CVArray<tag_PoiBkgDataElem>& wanted,
                         CVArray<tag_PoiBkgDataElem>& missing) {
    missing.SetSize(0);
    const int index = find(key);
    CVFile file;
    if (index < 0 || !file.Open(m_elems[index].path, CVFile::modeRead)) {
        // An unreadable file must not hide its grids: ask for them all again.
        if (index >= 0) dropAt(index);
        missing.Copy(wanted);
        return 0;
    }
    const long length = file.GetLength();
    const auto& offsets = m_elems[index].offsets;
    for (int i = 0; i < wanted.GetSize(); ++i) {
        auto it = offsets.find(gridKey(wanted[i]));
        if (it == offsets.end() || !readBlock(file, it->second, length, wanted[i]))
            missing.SetAtGrow(missing.GetSize(), wanted[i]);
    }
    return 1;
}

int CPoiBkgCache::Store(const CVString& key, const CVArray<tag_PoiBkgDataElem>& grids) {
    if (grids.GetSize() < 1) return 0;
    int index = find(key);
    const bool added = index < 0;
    if (added) {
        // Only a new key makes room; a held key keeps its file.
        while (int(m_elems.size()) >= kCapacity) dropAt(int(m_elems.size()) - 1);
        char16_t folder[kVPathUnits] = {};
        VGetTempPath(folder);
        tag_PoiBkgCacheElem e;
        e.key = key;
        // The next name in turn that no held key uses: after a key was dropped out of turn (its file could
        // not be read) the plain turn would hand a held key's file to the new one.
        for (int tries = 0; tries < kCapacity; ++tries) {
            if (m_counter >= kCapacity) m_counter = 0;
            CVString name;
            name.Format(u"POIBKGDATA%d.TMP", m_counter++);
            e.path = CVString(folder) + name;
            if (!holdsPath(e.path)) break;
        }
        CVFile::Remove(e.path);  // a file left by an earlier run is not this key's
        m_elems.insert(m_elems.begin(), std::move(e));
        index = 0;
    }
    tag_PoiBkgCacheElem& e = m_elems[index];
    CVFile file;
    if (!file.Open(e.path, CVFile::modeReadWrite)) {
        // A new file: the positions of a held key's grids were in the one that went, and would read the
        // blocks written now as theirs.
        e.offsets.clear();
        if (!file.Open(e.path, CVFile::modeReadWrite | CVFile::modeCreate)) {
            if (added) m_elems.erase(m_elems.begin());  // no key is held without its file
            return 0;
        }
    }
    long pos = file.SeekToEnd();
    for (int i = 0; i < grids.GetSize(); ++i) {
        const tag_PoiBkgDataElem& g = grids[i];
        int32_t n = g.entries.GetSize();
        const unsigned bytes = unsigned(n) * unsigned(sizeof(tag_PoiBkgBaseData));
        if (file.Write(&n, 4) != 4 || (n > 0 && file.Write(g.entries.GetData(), bytes) != bytes)) return 0;
        e.offsets[gridKey(g)] = pos;
        pos += 4 + long(bytes);
    }
    file.Flush();
    return 1;
}

int CPoiBkgCache::Clear() {
    while (!m_elems.empty()) dropAt(int(m_elems.size()) - 1);
    return 1;
}

}  // namespace zazengine
