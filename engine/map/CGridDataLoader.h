// Fetches the tiles of one tile source: one GET for a batch of 1 to 40 grid keys, whose reply carries
// several tiles, each handed on as soon as its bytes are in. Reply layout (32-bit little-endian): H, the
// data area's offset; N, the item count; N pairs (offset from H or -1 for a missing item, length); then
// the items. Main thread; the reply's bytes arrive on the socket thread.
//
// A reply is never read past its received bytes: N above 40, a table longer than H, or an item that
// would end past the receive buffer makes it unusable — the request is cancelled and its grids, still
// missing, are asked for again on the next pass.
#pragma once

#include <cstdint>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/offline/COLGridRequester.h"
#include "engine/platform/net/CHttpClient.h"

namespace zazengine {

class CUrlTranslater;
class CVSocketMan;

/// What the loader hands to the tile request.
struct tagGridPack {
    int32_t reserved[5] = {};
    int32_t count = 0;             // N
    int32_t complete = 0;          // items complete so far
    int32_t previousComplete = 0;  // complete at the call before
    const unsigned char* data[40] = {};
    int32_t length[40] = {};
};

/// Reads one tile batch reply as its bytes arrive; never past `received`. Kept apart from the loader so
/// that any byte sequence can be fed to it.
class GridPackReader {
  public:
    /// 1 with `out` filled; 0 (out untouched) while H and N are not in, H lies beyond the received bytes or
    /// N is negative; -1 for an unusable reply: N above 40, a table longer than H, or an item ending past
    /// `capacity` (then for good, until Reset).
    int Read(const unsigned char* buffer, int received, int capacity, tagGridPack& out);
    void Reset() { *this = GridPackReader(); }

  private:
    tagGridPack m_pack;
    bool m_bTableRead = false;
    bool m_bUnusable = false;
    int64_t m_itemEnd[40] = {};
};

class CGridDataLoader : public COLGridRequester {
  public:
    static constexpr int kBufferSize = 256000;
    static constexpr int kTimeoutMs = 10000;
    static constexpr int kMaxItems = 40;

    CGridDataLoader();
    virtual ~CGridDataLoader();
    CGridDataLoader(const CGridDataLoader&) = delete;
    CGridDataLoader& operator=(const CGridDataLoader&) = delete;

    /// Buffer, time-out, progress messages on, gzip off, sockets on the manager (the global one when null).
    int Init(CVSocketMan* manager = nullptr);
    int SetClientId(int id);
    void SetRequestPending(int flag) override { m_bPending = flag; }
    int IsRequestPending() const override { return m_bPending; }
    /// The builder of the tile URLs; the global one when never set.
    void SetUrlTranslater(CUrlTranslater* urls) { m_pUrls = urls; }

    /// One GET for the keys ("x_y"). Kinds 0-2 use client 1 and set the pending flag, 3 client 11, 4 client
    /// 12. 0 for no keys, more than 40, no URL, or a repeat of the request in flight while it is busy.
    int RequestGrids(int kind, int level, int day, int time, const CVArray<CVString>& keys, int serial,
                     int flag) override;
    /// Reads the reply as far as it has come. 1 with `out` filled; 0 with `out` untouched while the header
    /// or table is not in (or N is negative); -1 for an unusable reply (request cancelled).
    int GetReceived(tagGridPack& out);
    /// The keys of the last request sent. They stay once every item is in (only the in-flight mark goes):
    /// the reply's last items are handed over with their keys after the call that completed them.
    const CVArray<CVString>& GetKeys() const { return m_keys; }
    int GetLevel() const { return m_nLevel; }
    int GetSerial() const override { return m_nSerial; }
    int GetKind() const override { return m_nKind; }
    void Cancel() override;
    CHttpClient& GetClient() { return m_client; }

  private:
    CHttpClient m_client;
    unsigned char* m_pBuffer = nullptr;
    int m_nReceived = 0;
    GridPackReader m_reader;
    CVArray<CVString> m_keys;
    CVString m_strInFlight;  // kind, level, day, time and keys of the request in flight
    int m_bPending = 0;
    int m_nKind = 0;
    int m_nLevel = 0;
    int m_nSerial = 0;
    CUrlTranslater* m_pUrls = nullptr;
};

}  // namespace zazengine
