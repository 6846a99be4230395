// Raster tile requests and their drawers. A request lists the grids (256-pixel tiles) the view needs,
// nearest first, fills them from its tile cache, decodes them into a pool of pixel buffers and asks the grid
// data loader for the rest; a drawer copies the ready tiles into the back buffer. GridReqEx adds magnified
// substitutes cut from coarser cached grids while a grid is missing. Main thread.
//
// Pool buffer k and entry k of the previous list always describe the same grid, so a decoded tile moves
// between passes by swapping buffers, never by copying or decoding again. A payload whose decoded size is
// not exactly a tile buffer is never drawn: it is evicted and fetched again.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/base/GridTypes.h"
#include "engine/map/CGridDataCache.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVDC.h"

namespace zazengine {

class CGridDataLoader;
struct tagGridPack;
class COfflineDataCache;

/// UI message posted when a tile request went out.
inline constexpr uint32_t kMsgTilesRequested = 8011;

class CReqBase {
  public:
    virtual ~CReqBase() = default;
    virtual void Update() = 0;
    /// The owning layer's lists: the grids of the view and their magnified substitutes.
    virtual void Init(CVArray<tagGirdData>* /*wanted*/, CVArray<tagGirdDataForShow>* /*show*/) {}
};

class GridReq : public CReqBase {
  public:
    static constexpr int kTilePixels = 256;
    static constexpr int kTileBytes = 262144;  // 256 x 256 x 4
    static constexpr int kAlphaBytes = 65536;
    static constexpr int64_t kDiskByteLimit = 104857600;
    static constexpr uint32_t kBackgroundNear = 0xFFF5F3F0;  // level 10 and closer
    static constexpr uint32_t kBackgroundFar = 0xFFF2F0EB;

    GridReq() = default;
    ~GridReq() override;
    GridReq(const GridReq&) = delete;
    GridReq& operator=(const GridReq&) = delete;

    void Update() override;
    void Init(CVArray<tagGirdData>* wanted, CVArray<tagGirdDataForShow>* show) override;
    /// One grid of a reply: key "x_y", payload bytes (length 0: the server has no tile; `flag` tells
    /// whether the empty grid is drawn as background (0) or not at all).
    virtual void OnReceive(const unsigned char* payload, int length, const CVString& key, int level, int flag);
    virtual void LoadCachedGrids(CVArray<tagGirdData>& list);
    virtual void SendRequest(const CVArray<CVString>& keys);

    void SetLoader(CGridDataLoader* loader) { m_pLoader = loader; }
    void SetOfflineStore(COfflineDataCache* store) { m_pOfflineStore = store; }
    void SetGridSize(int pixels) { m_nGridSize = pixels; }
    void SetRequestKind(int kind) { m_nKind = kind; }
    /// Sizes the view's block of grids; on a change of columns x rows reopens the tile cache (in the engine's
    /// module folder) and the pool (allocated when `allocate`).
    void SetScreenGrids(int columns, int rows, int diskRecords, const CVString& indexName, const CVString& dataName,
                        int alpha, int allocate);
    int IsComplete() const { return m_missing.GetSize() == 0; }
    /// Clears the tile cache (both files recreated) and frees the pool; the lists, whose pixels those were,
    /// are emptied too.
    void ReleaseResources();
    void ReallocatePool();
    void ClearLists();
    void ClearAll();

    int GetSerial() const { return m_nSerial; }
    void SetSerial(int serial) { m_nSerial = serial; }
    int GetPoolSize() const { return m_pool.GetSize(); }
    void* GetPoolBuffer(int i) const { return m_pool[i]; }
    int GetTileBufferSize() const { return m_nTileBufferSize; }
    const CVArray<tagGirdData>& GetMissing() const { return m_missing; }
    CGridDataCache& GetCache() { return m_cache; }
    /// Images decoded by every request so far (tests and the benchmark count them).
    static long DecodeCount();

  protected:
    enum class Payload { None, Empty, Background, Image, Bad };
    // Classifies a cached or received payload; Image decodes into pool buffer `slot` (exactly a tile).
    Payload fillSlot(const tagGirdData& record, int slot, int level, int32_t& size);
    void computeRangeAndList();
    void reusePool(bool onlySameLevel);
    // Fills the wanted grids without data from the caches; with `request`, lists the missing ones.
    void fillFromCaches(bool request, bool offline, CVArray<CVString>& keys);
    void fillBackground(int slot, int level);
    void freePool();
    void allocatePool();
    int wantedIndexOf(int x, int y) const;

    CVArray<tagGirdData>* m_pWanted = nullptr;
    CVArray<tagGirdData> m_previous;
    CVArray<tagGirdDataForShow>* m_pShow = nullptr;
    CVArray<tagGirdDataForShow> m_previousShow;
    CVArray<tagGirdData> m_missing;
    std::map<std::pair<int, int>, int> m_state;  // (x, y) -> 0 visible, 2 listed in this pass
    int m_nGridSize = kTilePixels;
    CGridDataCache m_cache;
    int m_nColumns = 0;
    int m_nRows = 0;
    CGridDataLoader* m_pLoader = nullptr;
    COfflineDataCache* m_pOfflineStore = nullptr;
    int m_nSerial = 0;
    CVArray<void*> m_pool;
    int m_bAlpha = 0;
    int m_nTileBufferSize = kTileBytes;
    int m_nKind = 0;
};

class GridReqEx : public GridReq {
  public:
    GridReqEx();
    ~GridReqEx() override = default;

    void Update() override;
    /// Stores the payload (or the empty-grid record) only; the next pass finds it in memory.
    void OnReceive(const unsigned char* payload, int length, const CVString& key, int level, int flag) override;
    /// A pass without network requests, used while the view moves; the coarser-level search only with
    /// `withFallback`.
    void UpdateFromCache(int withFallback);

  private:
    void rebuildShow(bool fallback);
    bool substitute(int i, tagGirdDataForShow& entry);

    CVBitmap m_scratch1;
    CVBitmap m_scratch2;
    CVDC m_dc;
};

class CDrawBase {
  public:
    virtual ~CDrawBase() = default;
    virtual void Draw(CVDC* dc) = 0;
    /// The owning layer's lists, read at each Draw.
    virtual void SetSource(CVArray<tagGirdData>* /*wanted*/, CVArray<tagGirdDataForShow>* /*show*/) {}
};

class GridDraw : public CDrawBase {
  public:
    void Draw(CVDC* dc) override;
    void SetSource(CVArray<tagGirdData>* wanted, CVArray<tagGirdDataForShow>* show) override;

  protected:
    CVArray<tagGirdData>* m_pSource = nullptr;
    CVArray<tagGirdDataForShow>* m_pShow = nullptr;
};

class GridDrawEx : public GridDraw {
  public:
    void Draw(CVDC* dc) override;
};

/// Hands each item of the loader's reply that completed since the last call to the request (OnReceive with
/// the item's key, the loader's level and `flag`: 1 keeps an empty grid transparent). An item that came
/// without bytes is not handed over: it stays missing, so the next pass asks for it again. Returns the
/// number of items handed over, 0 before the reply's table is in, -1 for an unusable reply (cancelled).
/// `missing`: some item came without bytes, or the reply is unusable; `complete`: every item of the table
/// has come. `received` (when given) gets the reply's table.
int DeliverReceivedGrids(CGridDataLoader& loader, GridReq& request, int flag, bool& missing, bool& complete,
                         tagGridPack* received = nullptr);

/// D(a, b): a / b truncated toward zero, minus 1 for any negative a (exact multiples too).
int32_t GridIndexOf(int64_t a, int64_t b);

}  // namespace zazengine
