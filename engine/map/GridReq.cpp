/*
 * Keeps decoded tiles for the visible block of grids in a pool of buffers, where slot i belongs to
 * entry i of the wanted list. A pass lists the grids centre first, moves buffers that still fit,
 * fills the others from the cache and the offline store, and sends the keys still missing; replies
 * come in through DeliverReceivedGrids and OnReceive. GridReqEx puts replies into the cache only
 * and fills gaps with enlarged pieces of coarser tiles. List entries point into the pool, so
 * freeing it while the lists are in use means clearing them too.
 */
#include "engine/map/GridReq.h"

#include "engine/map/COfflineDataCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"
#include "engine/map/CGridDataLoader.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/draw/VImageDecode.h"

namespace zazengine {

namespace {

// Counts attempts, so decodes that fail are included.
std::atomic<long> g_decodes{0};

// Size of the marker stored for a grid without an image: "taon", a flag byte at offset 4, then
// zeros.
constexpr int kEmptyRecordSize = 20;

// Leaves the level out; a wanted list holds one level at a time, and reusePool, which matches
// against an older list, compares it separately.
bool sameGrid(const tagGirdData& a, int x, int y) { return a.x == x && a.y == y; }

// Decoded pixels of a PNG (bytes 1-3 "PNG") or a JPEG (bytes 6-9 "JFIF" with its start and end markers),
// from VMalloc; null for anything else or a failed decode.
uint8_t* decodeImage(const unsigned char* p, int length, int* size) {
    if (!p || length <= 0) return nullptr;
    if (length >= 4 && std::memcmp(p + 1, "PNG", 3) == 0) {
        ++g_decodes;
        *size = length;
        // size carries the encoded length in and the decoded byte count out.
        return DecodePngToBitmap(p, size);
    }
    if (length >= 10 && std::memcmp(p + 6, "JFIF", 4) == 0) {
        // A JPEG that was cut short lacks the FF D9 end marker and is refused before any decoding.
        if (p[0] != 0xFF || p[1] != 0xD8 || p[length - 2] != 0xFF || p[length - 1] != 0xD9) return nullptr;
        ++g_decodes;
        *size = length;
        int w = 0, h = 0, bits = 0;
        return DecodeJpegFromMemory(p, size, &w, &h, &bits);
    }
    return nullptr;
}

bool isEmptyRecord(const unsigned char* p, int length) {
    return p && length == kEmptyRecordSize && std::memcmp(p, "taon", 4) == 0;
}

// Floor division by 2^d, for negative grids too.
int32_t halve(int32_t v, int d) { return int32_t(int64_t(v) >> d); }

// Never negative for a positive k: -5 and 4 give -1, then 3.
int32_t floorMod(int32_t v, int32_t k) { return int32_t(((int64_t(v) % k) + k) % k); }

// Separators are unified first so that one search finds the last of them. The slash stays on the
// result, because SetScreenGrids appends file names directly.
CVString moduleFolder() {
    char16_t buf[kVPathUnits] = {};
    VGetModulePath(buf);
    CVString path(buf);
    path.Replace(u'\\', u'/');
    return path.Left(path.ReverseFind(u'/') + 1);
}

}  // namespace

// Division truncates towards zero, so negative coordinates are moved down by one: -150 / 100 gives
// -1 and becomes -2, which keeps the grids on both sides of zero apart. A size of 0 or less gives
// 0 instead of a division by zero.
int32_t GridIndexOf(int64_t a, int64_t b) {
    if (b <= 0) return 0;
    int64_t q = a / b;
    if (a < 0) --q;
    return VSaturate32(q);
}

long GridReq::DecodeCount() { return g_decodes.load(); }

GridReq::~GridReq() { freePool(); }

void GridReq::Init(CVArray<tagGirdData>* wanted, CVArray<tagGirdDataForShow>* show) {
    m_pWanted = wanted;
    m_pShow = show;
    m_previous.SetSize(0);
    m_previousShow.SetSize(0);
}

// Apart from the destructor, callers also clear the wanted and show lists, whose entries point
// into these buffers.
void GridReq::freePool() {
    for (int i = 0; i < m_pool.GetSize(); ++i) VFree(m_pool[i]);
    m_pool.SetSize(0);
    // The previous list described those buffers.
    m_previous.SetSize(0);
    m_previousShow.SetSize(0);
}

void GridReq::allocatePool() {
    m_nTileBufferSize = kTileBytes + (m_bAlpha ? kAlphaBytes : 0);
    const int n = m_nColumns * m_nRows;
    if (n <= 0 || !m_pool.SetSize(n)) return;
    // A buffer that cannot be had is left out: fewer slots, and grids past them stay without pixels.
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (void* b = VMalloc(size_t(m_nTileBufferSize))) m_pool[k++] = b;
    m_pool.SetSize(k);
}

void GridReq::SetScreenGrids(int columns, int rows, int diskRecords, const CVString& indexName,
                             const CVString& dataName, int alpha, int allocate) {
    m_nColumns = std::max(columns, 0);
    m_nRows = std::max(rows, 0);
    m_bAlpha = alpha;
    // Only the number of slots counts: going from 4 x 3 to 3 x 4 still needs 12 buffers, so the
    // pool and the cache stay.
    if (m_nColumns * m_nRows == m_pool.GetSize()) return;
    CVString folder = moduleFolder();
    m_cache.Init(folder + indexName, folder + dataName, m_nColumns * m_nRows, diskRecords, kDiskByteLimit);
    freePool();
    if (allocate) allocatePool();
    ClearLists();
}

void GridReq::ClearLists() {
    if (m_pWanted) m_pWanted->SetSize(0);
    if (m_pShow) m_pShow->SetSize(0);
}

void GridReq::ClearAll() {
    m_cache.Clear();
    ClearLists();
}

// With the pool gone, passes still list grids but have no slot to put pixels in until a pool is
// allocated again.
void GridReq::ReleaseResources() {
    m_cache.Clear();
    freePool();
    ClearLists();
    m_missing.SetSize(0);
}

void GridReq::ReallocatePool() {
    freePool();
    ClearLists();
    allocatePool();
}

int GridReq::wantedIndexOf(int x, int y) const {
    for (int i = 0; m_pWanted && i < m_pWanted->GetSize(); ++i)
        if (sameGrid((*m_pWanted)[i], x, y)) return i;
    return -1;
}

// Writes only the first kTileBytes of the buffer. Callers make sure that the slot lies within the
// pool.
void GridReq::fillBackground(int slot, int level) {
    uint32_t colour = level >= 10 ? kBackgroundNear : kBackgroundFar;
    auto* p = static_cast<uint32_t*>(m_pool[slot]);
    std::fill(p, p + kTileBytes / 4, colour);
}

// Tells the caller what to do next: None and Bad mean the grid has to be asked for, Empty that
// there is nothing to show, Background and Image that a slot may have been filled. size is set
// only when pixels reached the slot.
GridReq::Payload GridReq::fillSlot(const tagGirdData& record, int slot, int level, int32_t& size) {
    const auto* p = static_cast<const unsigned char*>(record.data);
    if (!p || record.size <= 0) return Payload::None;
    if (isEmptyRecord(p, record.size)) {
        // A non-zero flag marks a grid that is left unpainted; as Empty it is not requested again.
        if (p[4] != 0) return Payload::Empty;
        if (slot >= m_pool.GetSize()) return Payload::Empty;
        fillBackground(slot, level);
        size = kTileBytes;
        return Payload::Background;
    }
    int decoded = 0;
    uint8_t* pixels = decodeImage(p, record.size, &decoded);
    // Anything but exactly one tile would be drawn as garbage: evicted like an undecodable payload.
    bool ok = pixels && decoded == m_nTileBufferSize;
    // An image past the end of the pool still counts as Image but leaves size at 0, so it is
    // neither shown nor requested again.
    if (ok && slot < m_pool.GetSize()) {
        std::memcpy(m_pool[slot], pixels, size_t(decoded));
        size = decoded;
    }
    VFree(pixels);
    return ok ? Payload::Image : Payload::Bad;
}

void GridReq::computeRangeAndList() {
    MapStatus& s = GetMapStatus();
    const int64_t u = s.unitsPerPixel;
    const int64_t b = u * m_nGridSize;
    const int64_t cx = s.centre.x, cy = s.centre.y;
    const int64_t hw = s.screenWidth / 2, hh = s.screenHeight / 2;
    // With 4 units per pixel, 256-pixel grids are 1024 units wide; a centre x of 5000 and a screen
    // 800 wide cover 3400 to 6600, which is columns 3 to 6.
    int32_t left = GridIndexOf(cx - hw * u, b), right = GridIndexOf(cx + hw * u, b);
    int32_t bottom = GridIndexOf(cy - hh * u, b), top = GridIndexOf(cy + hh * u, b);
    // Grid y grows upwards, so top is the larger row number.
    s.visibleGrids = {left, top, right, bottom};

    // Visible set: the block of columns x rows grids from (left, top); every key starts this pass at 0.
    m_state.clear();
    for (int i = 0; i < m_nColumns; ++i)
        for (int j = 0; j < m_nRows; ++j) m_state[{int(int64_t(left) + i), int(int64_t(top) - j)}] = 0;

    // Taken before the list is emptied: reusePool finds the buffers of the last pass through these
    // copies.
    m_previous.Copy(*m_pWanted);
    m_previousShow.Copy(*m_pShow);
    m_pWanted->SetSize(0);
    if (m_state.size() >= 101) m_state.clear();  // a view of more than 100 grids lists nothing
    if (m_state.empty()) return;

    const int level = s.level;
    // Lists a grid only if it belongs to the block and has not been listed yet; the mark 2 stops
    // duplicates.
    auto visit = [&](int64_t x, int64_t y) {
        auto it = m_state.find({int(x), int(y)});
        if (it == m_state.end() || it->second != 0) return;
        it->second = 2;
        m_pWanted->SetAtGrow(m_pWanted->GetSize(), tagGirdData{level, int(x), int(y), nullptr, 0});
    };
    // Ring by ring from the outside in; reversed below so that the centre comes first.
    int64_t bt = bottom, l = left, t = top, r = right;
    // Runs until both axes have crossed. In a block of 4 columns and 2 rows the rows cross after
    // the first ring, and the second ring meets only grids already marked.
    while (t >= bt || r >= l) {
        for (int64_t x = r; x >= l; --x) visit(x, bt);
        for (int64_t y = bt + 1; y <= t; ++y) visit(l, y);
        for (int64_t x = l + 1; x <= r; ++x) visit(x, t);
        for (int64_t y = t - 1; y >= bt + 1; --y) visit(r, y);
        ++bt, ++l, --t, --r;
    }
    for (int i = 0, j = m_pWanted->GetSize() - 1; i < j; ++i, --j) std::swap((*m_pWanted)[i], (*m_pWanted)[j]);
}

// Moves tiles that are still wanted to their new slots, so they need no second decode. Each swap
// of buffers is matched by a swap in the previous list, which must go on describing what each slot
// holds.
void GridReq::reusePool(bool onlySameLevel) {
    CVArray<tagGirdData>& wanted = *m_pWanted;
    if (onlySameLevel && (!wanted.GetSize() || !m_previous.GetSize() || wanted[0].level != m_previous[0].level)) return;
    const int pool = m_pool.GetSize();
    // Show entries are paired with slots by index, so they move along only when both lists have
    // the same length.
    const bool swapShow = m_previousShow.GetSize() == wanted.GetSize();
    for (int i = 0; i < wanted.GetSize(); ++i) {
        int j = 0;
        while (j < m_previous.GetSize() &&
               !(sameGrid(m_previous[j], wanted[i].x, wanted[i].y) && m_previous[j].level == wanted[i].level))
            ++j;
        // Only buffers the pool holds can move; a grid past the pool is filled again.
        if (j == m_previous.GetSize() || i >= pool || j >= pool) continue;
        // If the last list was A, B, C and B now comes first, slots 0 and 1 change places and the
        // previous list becomes B, A, C; a later search for A then finds it in slot 1.
        std::swap(m_pool[i], m_pool[j]);
        wanted[i] = m_previous[j];
        if (swapShow && i < m_previousShow.GetSize() && j < m_previousShow.GetSize())
            std::swap(m_previousShow[i], m_previousShow[j]);
        if (i < m_previous.GetSize())
            std::swap(m_previous[i], m_previous[j]);
        else
            m_previous[j] = tagGirdData();
    }
}

void GridReq::LoadCachedGrids(CVArray<tagGirdData>& list) { m_cache.Lookup(list); }

// Fills the wanted grids that have no pixels yet. With request false it neither collects keys nor
// touches m_missing, so the record of the last requesting pass survives.
void GridReq::fillFromCaches(bool request, bool offline, CVArray<CVString>& keys) {
    CVArray<tagGirdData>& wanted = *m_pWanted;
    CVArray<tagGirdData> need;
    for (int i = 0; i < wanted.GetSize(); ++i)
        if (!wanted[i].data) need.SetAtGrow(need.GetSize(), tagGirdData{wanted[i].level, wanted[i].x, wanted[i].y});
    if (!need.GetSize()) {
        if (request) m_missing.SetSize(0);
        return;
    }
    LoadCachedGrids(need);
    if (offline && m_pOfflineStore) m_pOfflineStore->LoadGrids(need);
    if (request) m_missing.SetSize(0);
    for (int n = 0; n < need.GetSize(); ++n) {
        const tagGirdData& rec = need[n];
        int i = std::max(wantedIndexOf(rec.x, rec.y), 0);
        int32_t size = 0;
        Payload kind = fillSlot(rec, i, wanted[i].level, size);
        // Evicted so that later passes do not decode the same bad bytes again; the grid is also
        // asked for below when this pass requests.
        if (kind == Payload::Bad) m_cache.Remove(rec, 1);
        if (kind == Payload::Image || kind == Payload::Background) {
            if (size > 0) {
                wanted[i].data = m_pool[i];
                wanted[i].size = size;
            }
        } else if ((kind == Payload::None || kind == Payload::Bad) && request) {
            CVString key;
            key.Format(u"%d_%d", rec.x, rec.y);
            keys.SetAtGrow(keys.GetSize(), key);
            m_missing.SetAtGrow(m_missing.GetSize(), rec);
        }
    }
}

void GridReq::Update() {
    if (!m_pWanted || !m_pShow) return;
    // The order matters: listing saves the previous state, reuse needs that state, and the caches
    // then see only the grids that reuse could not serve.
    computeRangeAndList();
    reusePool(false);
    CVArray<CVString> keys;
    fillFromCaches(true, m_pOfflineStore != nullptr, keys);
    SendRequest(keys);
}

void GridReq::SendRequest(const CVArray<CVString>& keys) {
    if (!m_pWanted || !m_pWanted->GetSize() || !keys.GetSize() || !m_pLoader) return;
    // A batch holds at most 40 grids; the nearest go first and the rest follow on the next pass.
    CVArray<CVString> batch;
    for (int i = 0; i < keys.GetSize() && i < CGridDataLoader::kMaxItems; ++i) batch.SetAtGrow(i, keys[i]);
    // Wraps from 999,999 to 1, which keeps these serials below the traffic range.
    int serial = m_nSerial >= 999999 ? 1 : m_nSerial + 1;
    // A refused batch changes nothing: the serial is not used up and no message is posted.
    if (!m_pLoader->RequestGrids(m_nKind, (*m_pWanted)[0].level, 0, 0, batch, serial, 1)) return;
    m_nSerial = serial;
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    if (g && g->m_pMsgMan) g->m_pMsgMan->PostMessage(2, kMsgTilesRequested, 1, 0);
}

namespace {

// Splits a key such as "12_-7" into 12 and -7. Both parts must be whole numbers, and x and y are
// written only on success.
bool splitKey(const CVString& key, int& x, int& y) {
    int sep = key.Find(u'_');
    if (sep <= 0) return false;
    std::string a, b;
    for (int i = 0; i < key.GetLength(); ++i) (i < sep ? a : b) += char(key[i]);
    b.erase(0, 1);
    char* end = nullptr;
    long lx = std::strtol(a.c_str(), &end, 10);
    if (*end) return false;
    long ly = std::strtol(b.c_str(), &end, 10);
    if (*end || b.empty()) return false;
    x = int(lx), y = int(ly);
    return true;
}

// The record points at the caller's bytes, which have to outlive its use.
tagGirdData emptyRecord(int level, int x, int y, int flag, unsigned char* bytes) {
    std::memset(bytes, 0, kEmptyRecordSize);
    std::memcpy(bytes, "taon", 4);
    bytes[4] = (unsigned char)flag;
    return tagGirdData{level, x, y, bytes, kEmptyRecordSize};
}

}  // namespace

// Takes one reply. Image bytes go into the grid's slot and, once decoded, into the cache; a reply
// without bytes becomes an empty marker there, so the next passes find the marker and do not ask
// again.
void GridReq::OnReceive(const unsigned char* payload, int length, const CVString& key, int level, int flag) {
    int x = 0, y = 0;
    if (!m_pWanted || !splitKey(key, x, y)) return;
    CVArray<tagGirdData>& wanted = *m_pWanted;
    CVArray<tagGirdData> store;
    if (length > 0 && payload) {
        int i = wantedIndexOf(x, y);
        // The view has moved on and no longer lists this grid, so the reply is dropped.
        if (i < 0) return;
        int32_t size = 0;
        tagGirdData rec{level, x, y, const_cast<unsigned char*>(payload), length};
        bool ok =
            i < m_pool.GetSize() && !isEmptyRecord(payload, length) && fillSlot(rec, i, level, size) == Payload::Image;
        if (ok) {
            wanted[i].data = m_pool[i];
            wanted[i].size = size;
            store.SetAtGrow(0, rec);
            m_cache.Store(store, 1);
        } else {
            // Null data puts the grid back among those the next pass tries to fill.
            wanted[i].data = nullptr;
            wanted[i].size = -1;
        }
        return;
    }
    unsigned char bytes[kEmptyRecordSize];
    store.SetAtGrow(0, emptyRecord(level, x, y, flag, bytes));
    m_cache.Store(store, 1);
    // With a non-zero flag only the marker is kept; with 0 the slot is painted in the background
    // colour at once.
    if (flag) return;
    for (int i = 0; i < wanted.GetSize() && i < m_pool.GetSize(); ++i) {
        if (!sameGrid(wanted[i], x, y)) continue;
        fillBackground(i, wanted[i].level);
        wanted[i].data = m_pool[i];
        wanted[i].size = kTileBytes;
    }
}

// Hands newly arrived items to the request and returns how many there were, 0 when there is
// nothing to take, or -1 on failure.
int DeliverReceivedGrids(CGridDataLoader& loader, GridReq& request, int flag, bool& missing, bool& complete,
                         tagGridPack* received) {
    tagGridPack pack;
    int r = loader.GetReceived(pack);
    if (r != 1) {
        missing = r < 0;
        complete = false;
        return r < 0 ? -1 : 0;
    }
    if (received) *received = pack;
    const CVArray<CVString>& keys = loader.GetKeys();
    int delivered = 0;
    // Starts after the items of earlier calls: with previousComplete 3 and complete 5, only items
    // 3 and 4 are delivered.
    for (int i = pack.previousComplete; i < pack.complete && i < keys.GetSize(); ++i) {
        // An item that came without bytes is still missing (the next pass asks again), not an empty grid.
        if (!pack.data[i]) continue;
        request.OnReceive(pack.data[i], pack.length[i], keys[i], loader.GetLevel(), flag);
        ++delivered;
    }
    missing = false;
    // Looks at all items so far, so a gap from an earlier call is still reported.
    for (int i = 0; i < pack.complete; ++i) missing = missing || !pack.data[i];
    complete = pack.count > 0 && pack.complete == pack.count;
    return delivered;
}

// ---- GridReqEx ----

GridReqEx::GridReqEx() {
    m_scratch1.CreateBitmap(kTilePixels, kTilePixels, 1, 32, nullptr);
    m_scratch2.CreateBitmap(kTilePixels, kTilePixels, 1, 32, nullptr);
    m_dc.CreateDC();
    // From here m_dc draws into m_scratch1, while m_scratch2 serves as the source of the stretch.
    // The bitmap the context held before is not needed.
    if (tagVBitmap* previous = m_dc.SelectBitmap(m_scratch1.GetHandle())) DeleteBitmap(previous);
}

// Leaves the pool and the lists alone: the tile appears once a later Update or UpdateFromCache
// reads it from the cache.
void GridReqEx::OnReceive(const unsigned char* payload, int length, const CVString& key, int level, int flag) {
    int x = 0, y = 0;
    if (!splitKey(key, x, y)) return;
    CVArray<tagGirdData> store;
    unsigned char bytes[kEmptyRecordSize];
    if (length > 0 && payload)
        store.SetAtGrow(0, tagGirdData{level, x, y, const_cast<unsigned char*>(payload), length});
    else
        store.SetAtGrow(0, emptyRecord(level, x, y, flag, bytes));
    m_cache.Store(store, 1);
}

// Fills slot i from the nearest cached ancestor, up to four levels coarser. An ancestor that is
// not cached leads on to the next; one that is flagged empty or undecodable ends the search.
bool GridReqEx::substitute(int i, tagGirdDataForShow& entry) {
    const tagGirdData& grid = (*m_pWanted)[i];
    for (int d = 1; d <= 4; ++d) {
        int parentLevel = grid.level - d;
        if (parentLevel < 1) return false;
        int px = halve(grid.x, d), py = halve(grid.y, d);
        CVArray<tagGirdData> one;
        one.SetAtGrow(0, tagGirdData{parentLevel, px, py});
        LoadCachedGrids(one);
        if (!one[0].data) continue;
        const auto* p = static_cast<const unsigned char*>(one[0].data);
        if (isEmptyRecord(p, one[0].size)) {
            if (p[4] != 0) return false;
            fillBackground(i, parentLevel);
            entry = {grid.level, grid.x, grid.y, parentLevel, px, py, m_pool[i], kTileBytes};
            return true;
        }
        int decoded = 0;
        uint8_t* pixels = decodeImage(p, one[0].size, &decoded);
        if (!pixels || decoded != m_nTileBufferSize) {
            VFree(pixels);
            m_cache.Remove(one[0], 1);
            return false;
        }
        const int k = 1 << d, s = kTilePixels / k;
        // With 256-pixel tiles, grid (13, 6) at d = 2 has parent (3, 1), k = 4 and s = 64, so sx =
        // 1 * 64 and sy = (3 - 2) * 64. The row is flipped because grid y grows upwards and bitmap
        // rows downwards.
        const int sx = floorMod(grid.x, k) * s, sy = (k - 1 - floorMod(grid.y, k)) * s;
        std::memcpy(m_scratch2.GetBits(), pixels, kTileBytes);
        VFree(pixels);
        m_dc.StretchBlt(0, 0, kTilePixels, kTilePixels, m_scratch2.GetHandle(), sx, sy, s, s, SRCCOPY);
        std::memcpy(m_pool[i], m_scratch1.GetBits(), kTileBytes);
        entry = {grid.level, grid.x, grid.y, parentLevel, px, py, m_pool[i], kTileBytes};
        return true;
    }
    return false;
}

// Builds the show list in step with the wanted list, keeping substitutes from the last pass where
// their buffer moved along with the grid.
void GridReqEx::rebuildShow(bool fallback) {
    CVArray<tagGirdData>& wanted = *m_pWanted;
    CVArray<tagGirdDataForShow>& show = *m_pShow;
    show.SetSize(0);
    const int level = wanted.GetSize() ? wanted[0].level : 0;
    for (int i = 0; i < wanted.GetSize(); ++i) {
        tagGirdDataForShow entry{level, wanted[i].x, wanted[i].y};
        for (int j = 0; j < m_previousShow.GetSize(); ++j) {
            const tagGirdDataForShow& old = m_previousShow[j];
            // Only a substitute still held in this grid's own buffer can be kept.
            if (old.x == entry.x && old.y == entry.y && old.level == level && old.bits && i < m_pool.GetSize() &&
                old.bits == m_pool[i]) {
                entry = old;
                break;
            }
        }
        show.SetAtGrow(i, entry);
    }
    if (!fallback) return;
    for (int i = 0; i < wanted.GetSize() && i < m_pool.GetSize(); ++i) {
        // Grids with their own pixels or a kept substitute are skipped, which saves decoding the
        // parent tile on every pass.
        if (wanted[i].data || show[i].bits) continue;
        tagGirdDataForShow entry;
        if (substitute(i, entry)) show[i] = entry;
    }
}

void GridReqEx::Update() {
    if (!m_pWanted || !m_pShow) return;
    // Has to come first: it renews the wanted list and moves the previous show entries that
    // rebuildShow looks through.
    GridReq::Update();
    rebuildShow(true);
}

// A pass that sends no request and leaves the offline store out. Buffers are reused only while the
// level is unchanged.
void GridReqEx::UpdateFromCache(int withFallback) {
    if (!m_pWanted || !m_pShow) return;
    computeRangeAndList();
    reusePool(true);
    CVArray<CVString> keys;
    fillFromCaches(false, false, keys);
    rebuildShow(withFallback != 0);
}

// ---- drawers ----

void GridDraw::SetSource(CVArray<tagGirdData>* wanted, CVArray<tagGirdDataForShow>* show) {
    m_pSource = wanted;
    m_pShow = show;
}

namespace {

void drawTile(CVDC* dc, int x, int y, const void* bits, int size) {
    const MapStatus& s = GetMapStatus();
    tagVBitmapInfoHeader info{};
    info.biSize = sizeof info;
    info.biWidth = GridReq::kTilePixels;
    info.biHeight = GridReq::kTilePixels;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biSizeImage = uint32_t(size);
    // With gridColumn 10 and a pixel offset of 30, column 12 starts at 2 * 256 - 30 = 482 for
    // 256-pixel tiles. Rows are subtracted the other way round, since screen y grows downwards.
    int64_t sx = (int64_t(x) - s.gridColumn) * GridReq::kTilePixels - s.pixelOffset.x;
    int64_t sy = (int64_t(s.gridRow) - y) * GridReq::kTilePixels - s.pixelOffset.y;
    // Checked in 64 bits, before the casts to int below could cut off a far position.
    if (sx < -GridReq::kTilePixels || sy < -GridReq::kTilePixels || sx > INT32_MAX / 2 || sy > INT32_MAX / 2) return;
    dc->DrawDIBits(int(sx), int(sy), GridReq::kTilePixels, GridReq::kTilePixels, 0, 0, bits, &info);
}

}  // namespace

void GridDraw::Draw(CVDC* dc) {
    if (!dc || !m_pSource) return;
    const CVArray<tagGirdData>& list = *m_pSource;
    // The list is from another level until the next update; its grid numbers would land in the
    // wrong places. One entry is enough to check, as they share a level.
    if (list.GetSize() && list[0].level != GetMapStatus().level) return;
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i].data && list[i].size > 0) drawTile(dc, list[i].x, list[i].y, list[i].data, list[i].size);
}

void GridDrawEx::Draw(CVDC* dc) {
    // The grids' own tiles come first, then the substitutes from the show list.
    GridDraw::Draw(dc);
    if (!dc || !m_pShow || !m_pShow->GetSize() || (*m_pShow)[0].level != GetMapStatus().level) return;
    for (int i = 0; i < m_pShow->GetSize(); ++i) {
        const tagGirdDataForShow& e = (*m_pShow)[i];
        if (e.bits) drawTile(dc, e.x, e.y, e.bits, e.size);
    }
}

}  // namespace zazengine
