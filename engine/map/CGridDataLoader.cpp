/*
 * Turns a batch of grid keys into one GET and exposes the reply item by item while it is still
 * arriving. Init must come first: it allocates the buffer that the client fills, and RequestGrids
 * refuses to run without it. RequestGrids resets the reader and sends; repeated GetReceived calls
 * then let the reader parse the table once and count the finished items. The pointers handed out
 * lead into the shared buffer, so they must be used before the next reply overwrites it.
 */
#include "engine/map/CGridDataLoader.h"

#include "engine/base/VMem.h"
#include "engine/map/MapEntry.h"
#include "engine/services/CUrlTranslater.h"

namespace zazengine {

namespace {

// Joining the bytes by hand works at any alignment and on any host byte order; FF FF FF FF becomes
// -1, the mark of a missing item.
int32_t wordAt(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int clientIdOf(int kind) { return kind == 3 ? 11 : kind == 4 ? 12 : 1; }

}  // namespace

CGridDataLoader::CGridDataLoader() = default;

CGridDataLoader::~CGridDataLoader() {
    m_client.UnInit();
    VFree(m_pBuffer);
}

int CGridDataLoader::Init(CVSocketMan* manager) {
    if (!m_pBuffer && !(m_pBuffer = static_cast<unsigned char*>(VMalloc(kBufferSize)))) return 0;
    m_client.SetRecvBuffer(m_pBuffer, &m_nReceived, kBufferSize);
    m_client.SetTimeout(kTimeoutMs);
    m_client.SetPostMessage(1);
    m_client.SetUseGzip(0);
    return m_client.Init(manager);
}

int CGridDataLoader::SetClientId(int id) { return m_client.GetClientId() == id ? 1 : m_client.SetClientId(id); }

int CGridDataLoader::RequestGrids(int kind, int level, int day, int time, const CVArray<CVString>& keys, int serial,
                                  int flag) {
    if (!m_pBuffer || keys.GetSize() < 1 || keys.GetSize() > kMaxItems) return 0;
    CVString signature;
    signature.Format(u"%d|%d|%d|%d|", kind, level, day, time);
    for (int i = 0; i < keys.GetSize(); ++i) signature += keys[i] + ",";
    // Both conditions count: the same signature may be sent again once the client is idle, and a
    // different one is not held back here by a busy client.
    if (signature.Compare(m_strInFlight) == 0 && m_client.IsBusy()) return 0;
    CUrlTranslater* urls = m_pUrls ? m_pUrls : GetUrlTranslater();
    if (!urls) return 0;
    tagTileRequest request;
    request.kind = kind;
    request.level = level;
    request.day = day;
    request.time = time;
    request.keys.Copy(keys);
    request.count = keys.GetSize();
    CVString url;
    if (!urls->GetTrafficUrl(url, request, 0)) return 0;
    SetClientId(clientIdOf(kind));
    if (kind >= 0 && kind <= 2) m_bPending = 1;
    // A new reply: nothing of the old one is read again.
    m_reader.Reset();
    int param = serial;
    if (!m_client.RequestGet(url, &param, flag)) return 0;
    m_keys.Copy(keys);
    m_strInFlight = signature;
    m_nKind = kind;
    m_nLevel = level;
    m_nSerial = serial;
    return 1;
}

void CGridDataLoader::Cancel() {
    m_client.CancelRequest();
    m_strInFlight.Empty();
    m_bPending = 0;
}

int GridPackReader::Read(const unsigned char* buffer, int received, int capacity, tagGridPack& out) {
    if (m_bUnusable) return -1;
    if (received > capacity) received = capacity;
    // H and N must both be in before anything is read.
    if (!buffer || received < 8) return 0;
    const int32_t h = wordAt(buffer);
    if (h < 0 || h > received) return 0;
    if (!m_bTableRead) {
        const int32_t n = wordAt(buffer + 4);
        if (n < 0) return 0;
        // With n = 2 the table ends at 8 + 16 = 24, so h must be at least 24; since h is already
        // within the received bytes, the whole table can be read.
        bool usable = n <= CGridDataLoader::kMaxItems && 8 + int64_t(n) * 8 <= h;
        for (int i = 0; usable && i < n; ++i) {
            int32_t offset = wordAt(buffer + 8 + 8 * i), length = wordAt(buffer + 12 + 8 * i);
            if (offset == -1) {
                m_pack.data[i] = nullptr;
                m_pack.length[i] = 0;
                continue;
            }
            // The 64-bit sum cannot wrap: h = 24, offset 100 and length 50 give an end of 174,
            // which is compared with capacity here and with received below.
            int64_t end = int64_t(h) + offset + length;
            usable = offset >= 0 && length >= 0 && end <= capacity;
            m_pack.data[i] = buffer + h + (usable ? offset : 0);
            m_pack.length[i] = length;
            m_itemEnd[i] = end;
        }
        if (!usable) {
            m_pack = tagGridPack();
            m_bUnusable = true;
            return -1;
        }
        m_pack.count = n;
        m_bTableRead = true;
    }
    // This counts an unbroken run from the front, so with items 0 and 2 in and 1 still coming it
    // stays at 1; missing items are passed over as finished.
    int complete = m_pack.complete;
    while (complete < m_pack.count && (!m_pack.data[complete] || m_itemEnd[complete] <= received)) ++complete;
    m_pack.previousComplete = m_pack.complete;
    m_pack.complete = complete;
    out = m_pack;
    return 1;
}

int CGridDataLoader::GetReceived(tagGridPack& out) {
    int r = m_reader.Read(m_pBuffer, m_pBuffer ? m_client.GetReceivedLength() : 0, kBufferSize, out);
    if (r < 0 && !m_strInFlight.IsEmpty()) Cancel();
    // Every item in: the request is no longer in flight (its keys stay readable until the next one).
    if (r > 0 && out.complete == out.count) {
        m_strInFlight.Empty();
        m_bPending = 0;
    }
    return r;
}

}  // namespace zazengine
