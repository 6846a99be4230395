#include "engine/platform/net/CHttpClient.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/UrlEncode.h"
#include "engine/base/VMem.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/net/CVSocketMan.h"
#include "engine/platform/net/HttpText.h"

namespace zazengine {

namespace {
constexpr int kHeaderStart = 2048;  // the head buffer's first size; it doubles up to kHttpMaxHeader
}  // namespace

// What an event decided, carried out once every lock is released.
struct CHttpClient::Deferred {
    bool cancelAll = false;
    std::vector<tagHttpConnection*> resends;  // each at its record's write position
    tagHttpConnection* retryRecord = nullptr;
    std::vector<uint32_t> posts;
    tagHttpConnection* netState = nullptr;
    uint32_t generation = 0;
};

void CHttpClient::SetRelay(const char* host, int port) {
    std::lock_guard<std::mutex> lock(m_relayMutex);
    m_relayHost = host ? host : "";
    m_nRelayPort = port > 0 && port < 65536 ? port : 80;
}

std::string CHttpClient::GetRelayHostText() const {
    std::lock_guard<std::mutex> lock(m_relayMutex);
    return m_relayHost + ":" + std::to_string(m_nRelayPort);
}

CHttpClient::CHttpClient() {
    for (auto& r : m_records) r.pClient = this;
}

CHttpClient::~CHttpClient() {
    if (m_pSocketMan) UnInit();
    for (auto& r : m_records) {
        VFree(r.pHeader);
        VFree(r.pRequest);
        r.pHeader = r.pRequest = nullptr;
    }
}

int CHttpClient::Init(CVSocketMan* manager) {
    if (!manager) {
        CVGlobalMan* g = VGetGlobalMan();
        if (auto* core = dynamic_cast<CVCoreGlobalMan*>(g)) manager = core->m_pSocketMan;
    }
    if (!manager) return 0;
    m_pSocketMan = manager;
    int ok = 1;
    for (auto& r : m_records) ok &= manager->AddSocket(&r.socket);
    return ok;
}

int CHttpClient::UnInit() {
    m_requestLock.Lock();
    for (auto& r : m_records) r.socket.Close();
    m_requestLock.Unlock();
    m_work.End();
    // Removal waits for the socket thread to let go of the sockets, which may be waiting for our lock.
    if (m_pSocketMan)
        for (auto& r : m_records) m_pSocketMan->RemoveSocket(&r.socket);
    m_pSocketMan = nullptr;
    if (m_nClientId != -1 && CHttpClientRegistry::Find(m_nClientId) == this) CHttpClientRegistry::Remove(m_nClientId);
    m_bufferLock.Lock();
    m_pBuffer = nullptr;
    m_pnReceived = nullptr;
    m_nCapacity = 0;
    for (auto& r : m_records) r.pBody = nullptr, r.nCapacity = 0;
    m_bufferLock.Unlock();
    return 1;
}

void CHttpClient::SetRecvBuffer(unsigned char* buffer, int* received, int capacity) {
    m_bufferLock.Lock();
    m_pBuffer = buffer;
    m_pnReceived = received;
    m_nCapacity = buffer && capacity > 0 ? capacity : 0;
    for (auto& r : m_records) {
        r.pBody = buffer;
        r.nCapacity = m_nCapacity;
        r.nWritePos = r.nBlockStart = 0;
    }
    m_blocks.SetSize(0);
    m_nNextBlock = 0;
    m_bufferLock.Unlock();
}

int CHttpClient::SetClientId(int id) {
    if (m_nClientId != -1 && CHttpClientRegistry::Find(m_nClientId) == this) CHttpClientRegistry::Remove(m_nClientId);
    m_nClientId = id;
    return CHttpClientRegistry::Add(id, this);
}

void CHttpClient::SetTimeout(int ms) {
    for (auto& r : m_records) r.socket.SetTimeout(ms);
}

void CHttpClient::AddPostField(const CVString& name, const CVString& value) { m_postFields.SetAt(name, value); }

void CHttpClient::ClearPostFields() { m_postFields.RemoveAll(); }

int CHttpClient::IsBusy(tagHttpConnection* record) {
    auto busy = [](tagHttpConnection& r) {
        int s = r.socket.GetState();
        return s >= 1 && s <= 8 && !r.socket.IsClosePending();
    };
    if (record) return busy(*record) ? 1 : 0;
    for (auto& r : m_records)
        if (busy(r)) return 1;
    return 0;
}

void CHttpClient::CancelRequest(tagHttpConnection* record) {
    closeRequest(record);
    if (!record) m_work.End();
}

void CHttpClient::closeRequest(tagHttpConnection* record) {
    if (record) {
        record->socket.Close();
    } else {
        for (auto& r : m_records) r.socket.Close();
    }
    m_urlLock.Lock();
    m_strLastUrl.Empty();
    m_urlLock.Unlock();
}

void CHttpClient::GetRequestUrl(int useRedirect, CVString& out) {
    if (useRedirect) {
        m_urlLock.Lock();
        CVString url = m_strRedirectUrl;
        m_urlLock.Unlock();
        if (!url.IsEmpty()) out = url;
        return;
    }
    m_urlLock.Lock();
    if (!m_strLastUrl.IsEmpty()) out = m_strLastUrl;
    m_urlLock.Unlock();
}

// ---- helpers ----

int CHttpClient::HexToInt(const char* text) { return httpreply::HexToInt(text); }

int CHttpClient::GetContentLength(tagHttpConnection* record) {
    tagHttpConnection* rec = record ? record : &m_records[0];
    rec->nContentLength = rec->head.ContentLength();
    return rec->nContentLength;
}

int CHttpClient::GetContentRange(tagHttpConnection* record) {
    return (record ? record : &m_records[0])->head.ContentRange();
}

void CHttpClient::GetContentType(tagHttpConnection* record, CVString& out) {
    tagHttpConnection* rec = record ? record : &m_records[0];
    CVString value;
    if (rec->head.headers.Lookup(HttpWiden("content-type"), value))
        out = value;
    else
        out.Empty();
}

int CHttpClient::GetReceivedLength() {
    m_bufferLock.Lock();
    int n = m_pnReceived ? *m_pnReceived : 0;
    m_bufferLock.Unlock();
    return n;
}

int CHttpClient::GetStatus(tagHttpConnection* record) { return (record ? record : &m_records[0])->head.status; }

// ---- starting requests ----

void CHttpClient::resetRecord(tagHttpConnection* rec) {
    m_bufferLock.Lock();
    rec->nWritePos = 0;
    rec->bHeaderDone = 0;
    rec->nHeaderUsed = 0;
    rec->nSent = 0;
    rec->nContentLength = -1;
    if (rec->nHeaderCap != kHeaderStart) {
        VFree(rec->pHeader);
        rec->pHeader = static_cast<char*>(VMalloc(kHeaderStart));
        rec->nHeaderCap = rec->pHeader ? kHeaderStart : 0;
    }
    rec->head.Clear();
    VFree(rec->pRequest);
    rec->pRequest = nullptr;
    rec->nRequestLen = 0;
    m_bufferLock.Unlock();
}

void CHttpClient::resetClient() {
    m_bufferLock.Lock();
    m_blocks.SetSize(0);
    m_nNextBlock = 0;
    if (m_pnReceived) *m_pnReceived = 0;
    for (auto& r : m_records) r.nWritePos = r.nBlockStart = 0;
    m_bufferLock.Unlock();
}

int CHttpClient::openSocket(tagHttpConnection* rec) {
    if (rec->socket.GetSocket() >= 1 && !rec->socket.IsClosePending()) return 1;
    return rec->socket.Create(m_pSocketMan, rec, &CHttpClient::SocketCallback);
}

int CHttpClient::connectRecord(tagHttpConnection* rec) {
    std::string target = m_host;
    if (!m_strProxy.IsEmpty()) target = HttpNarrow(m_strProxy);
    std::string name;
    uint16_t port = 80;
    GetHostName(target, name);
    GetHostPort(target, &port);
    rec->socket.Connect(name.c_str(), port);
    return 1;
}

int CHttpClient::RequestGet(const CVString& url, int* param, int notify, int offset, tagHttpConnection* record) {
    bool refused = false;
    m_requestLock.Lock();
    int r = startGet(url, param, notify, offset, record, false, refused);
    tagHttpConnection* rec = record ? record : &m_records[0];
    m_requestLock.Unlock();
    if (r == 1)
        postNetState(rec);
    else if (!refused)
        postMessage(kMsgHttpConnectFailed);
    return r;
}

// What every start shares: the method, the old request closed, a fresh attempt count for a new request,
// the URL remembered, and the connection opened and cleared. Null when the connection cannot be opened.
tagHttpConnection* CHttpClient::beginRequest(int method, const CVString& url, int param, tagHttpConnection* record,
                                             bool continuing) {
    m_nMethod = method;
    closeRequest(record);
    m_nParam = param;
    if (!continuing) {
        m_nRetry = 0;
        ++m_nGeneration;
        for (auto& r : m_records) r.nFurthest = 0;
    }
    m_urlLock.Lock();
    m_strLastUrl = url;
    m_urlLock.Unlock();
    tagHttpConnection* rec = record ? record : &m_records[0];
    if (!openSocket(rec)) return nullptr;
    resetRecord(rec);
    // On the wire until its one closing message (or a cancel): a scripted run waits for the reply.
    m_work.Begin();
    return rec;
}

// What every start ends with: the proxy of the moment, the request's headers, and the connection.
void CHttpClient::connectWithHeaders(tagHttpConnection* rec, bool withRange) {
    m_strProxy = m_pSocketMan ? m_pSocketMan->GetProxyHost() : CVString();
    if (!m_strProxy.IsEmpty()) m_forwardedHost = m_host;
    m_bufferLock.Lock();
    buildHeaderMap(rec, withRange);
    m_bufferLock.Unlock();
    connectRecord(rec);
}

int CHttpClient::startGet(const CVString& url, int* param, int notify, int offset, tagHttpConnection* record,
                          bool continuing, bool& refused) {
    refused = false;
    m_urlLock.Lock();
    bool same = !m_strLastUrl.IsEmpty() && m_strLastUrl.Compare(url) == 0;
    m_urlLock.Unlock();
    if (IsBusy(record) && same) {
        if (param) *param = m_nParam;
        refused = true;
        return 0;
    }
    tagHttpConnection* rec = beginRequest(0, url, param ? *param : 0, record, continuing);
    if (!rec) return 0;
    if (!record) {
        resetClient();
        m_bufferLock.Lock();
        m_blocks.SetAtGrow(m_blocks.GetSize(), 0);
        m_nNextBlock += kHttpBlockSize;
        m_bufferLock.Unlock();
    } else {
        m_bufferLock.Lock();
        rec->nWritePos = rec->nBlockStart = std::max(0, offset);
        m_bufferLock.Unlock();
    }
    m_method = "GET";
    parseUrl(HttpNarrow(url));
    // Every GET goes through the relay with the real target in its query.
    std::string suffix = "&rc=0";
    if (m_nClientId == 1 || m_nClientId == 12)
        suffix = "&rc=1";
    else if (m_nClientId == 11)
        suffix = "&rc=2&pro=sdk";
    m_host = GetRelayHostText();
    uint16_t port = 80;
    GetHostPort(m_host, &port);
    m_nPort = port;
    m_scheme = "HTTP";
    m_path = "/?qt=rg&url=" + HttpNarrow(UrlEncode(url)) + suffix;
    connectWithHeaders(rec, true);
    m_bNotify = notify;
    return 1;
}

int CHttpClient::RequestPost(const CVString& url, int param, int useRange) {
    m_requestLock.Lock();
    int r = startPost(url, param, useRange, false);
    m_requestLock.Unlock();
    if (r == 1)
        postNetState(&m_records[0]);
    else
        postMessage(kMsgHttpConnectFailed);
    return r;
}

int CHttpClient::startPost(const CVString& url, int param, int useRange, bool continuing) {
    tagHttpConnection* rec = beginRequest(1, url, param, nullptr, continuing);
    if (!rec) return 0;
    resetClient();
    m_bufferLock.Lock();
    m_blocks.SetAtGrow(m_blocks.GetSize(), 0);
    m_nNextBlock = m_nCapacity;  // a POST reply is never fetched in further blocks
    m_bufferLock.Unlock();
    m_method = "POST";
    parseUrl(HttpNarrow(url));
    m_scheme = "HTTP";
    m_bRangePost = useRange;
    connectWithHeaders(rec, useRange != 0);
    return 1;
}

int CHttpClient::Resend(int useRedirect, tagHttpConnection* record) {
    CVString url;
    m_urlLock.Lock();
    url = useRedirect ? m_strRedirectUrl : m_strLastUrl;
    m_urlLock.Unlock();
    if (url.IsEmpty()) return 1;
    if (m_nMethod == 1) return RequestPost(url, m_nParam, 1);
    int param = m_nParam;
    return RequestGet(url, &param, m_bNotify.load(), record ? record->nWritePos : 0, record);
}

// ---- receiving ----

// Reads into the head buffer until the head ends, then hands it to the reply parser; the bytes that came
// with the head go to the body buffer like any others.
int CHttpClient::receiveHead(tagHttpConnection* rec, bool& advanced, Deferred& d) {
    if (rec->nHeaderUsed >= rec->nHeaderCap) {
        if (rec->nHeaderCap >= kHttpMaxHeader) return -100;
        int cap = std::max(kHeaderStart, rec->nHeaderCap * 2);
        auto* grown = static_cast<char*>(VMalloc(size_t(cap)));
        if (!grown) return -100;
        if (rec->nHeaderUsed) std::memcpy(grown, rec->pHeader, size_t(rec->nHeaderUsed));
        VFree(rec->pHeader);
        rec->pHeader = grown;
        rec->nHeaderCap = cap;
    }
    int n = rec->socket.Recv(rec->pHeader + rec->nHeaderUsed, rec->nHeaderCap - rec->nHeaderUsed);
    if (n <= 0) return n;
    int searched = rec->nHeaderUsed;
    rec->nHeaderUsed += n;
    int headEnd = httpreply::FindHeadEnd(rec->pHeader, rec->nHeaderUsed, searched);
    if (headEnd < 0) return n;
    int extra = rec->nHeaderUsed - headEnd;
    rec->bHeaderDone = 1;
    if (httpreply::ParseHead(rec->pHeader, headEnd, rec->head) != HttpReplyError::kNone) return -100;
    if (extra > 0) {
        if (!rec->pBody || extra > rec->nCapacity - rec->nWritePos) return -100;
        std::memcpy(rec->pBody + rec->nWritePos, rec->pHeader + headEnd, size_t(extra));
        std::memset(rec->pHeader + headEnd, 0, size_t(extra));
        rec->nWritePos += extra;
        noteProgress(rec, advanced);
    }
    if (rec->head.status != 200) return -3;
    int total = GetContentRange(rec);
    GetContentLength(rec);
    if (total > m_nCapacity) return -100;  // the body cannot fit
    // The first block of a GET tells the size: the second and third blocks start in parallel. A reply
    // without "Content-Range" ignored the range and carries the whole body.
    if (rec == &m_records[0] && m_nMethod == 0 && m_nNextBlock == kHttpBlockSize && rec->head.Has("content-range")) {
        for (int k = 1; k <= 2; ++k) {
            if (total <= kHttpBlockSize * k || m_nNextBlock >= m_nCapacity) break;
            tagHttpConnection* other = &m_records[k];
            other->nWritePos = other->nBlockStart = m_nNextBlock;
            m_nNextBlock += kHttpBlockSize;
            m_blocks.SetAtGrow(m_blocks.GetSize(), 0);
            d.resends.push_back(other);
        }
    }
    return n;
}

int CHttpClient::recvData(tagHttpConnection* rec, bool& advanced, Deferred& d) {
    advanced = false;
    if (rec->socket.IsClosePending()) return -101;
    if (!rec->bHeaderDone) return receiveHead(rec, advanced, d);
    if (!rec->pBody || rec->nWritePos >= rec->nCapacity) return -100;
    int n = rec->socket.Recv(reinterpret_cast<char*>(rec->pBody) + rec->nWritePos, rec->nCapacity - rec->nWritePos);
    if (n > 0) {
        rec->nWritePos += n;
        noteProgress(rec, advanced);
    }
    return n;
}

void CHttpClient::noteProgress(tagHttpConnection* rec, bool& advanced) {
    if (rec->nWritePos <= rec->nFurthest) return;
    rec->nFurthest = rec->nWritePos;
    advanced = true;
}

// Whether the record's reply is complete; a ranged block also takes its place among the blocks, and the
// next block is asked for on the same connection.
bool CHttpClient::checkBody(tagHttpConnection* rec, Deferred& d) {
    if (rec->head.headers.IsEmpty()) return false;
    bool sized = rec->head.Has("content-length");
    if (sized)
        GetContentLength(rec);
    else if (m_pnReceived)
        *m_pnReceived = rec->nWritePos - rec->nBlockStart;
    switch (httpreply::CheckBody(rec->head, rec->pBody, rec->nBlockStart, rec->nWritePos, rec->nCapacity)) {
        case HttpReplyError::kNone:
            break;
        case HttpReplyError::kOverlong:
            if (m_pnReceived) *m_pnReceived = 0;
            fail(kMsgHttpConnectFailed, d);
            return false;
        case HttpReplyError::kMalformed:
            fail(kMsgHttpResultError, d);
            return false;
        default:
            return false;
    }
    rec->socket.SetState(kSockKeepAlive);  // the reply was read to its end
    if (!sized) return true;
    if (rec->head.status != 200 || !rec->head.Has("content-range")) {
        // A whole reply in one piece (or a failure status whose body is read to keep the connection).
        if (m_pnReceived) *m_pnReceived = rec->nWritePos;
        if (rec->head.status == 200 && rec->nWritePos != GetContentRange(rec)) {
            fail(kMsgHttpResultError, d);
            return false;
        }
        return true;
    }
    int total = GetContentRange(rec);
    HttpBlockFill fill = httpreply::FillBlock(rec->nBlockStart, rec->nWritePos, total);
    if (fill.index >= m_blocks.GetSize() || fill.filled < 0) {
        fail(kMsgHttpResultError, d);
        return false;
    }
    m_blocks[fill.index] = fill.filled;
    if (m_nMethod == 0 && m_nNextBlock < total && m_nNextBlock < m_nCapacity) {
        rec->nWritePos = m_nNextBlock;
        m_nNextBlock += kHttpBlockSize;
        m_blocks.SetAtGrow(m_blocks.GetSize(), 0);
        d.resends.push_back(rec);
    }
    int sum = 0;
    for (int i = 0; i < m_blocks.GetSize() && m_blocks[i] >= 1; ++i) sum += m_blocks[i];
    if (m_pnReceived) *m_pnReceived = sum;
    return sum == total;
}

void CHttpClient::finish(tagHttpConnection* rec, Deferred& d) {
    m_nRetry = 0;
    if (rec->head.IsChunked()) {
        int joined = 0;
        // A length may end a chunked reply whose chunks do not: that body cannot be read.
        if (httpreply::WalkChunks(rec->pBody, rec->nBlockStart, rec->nWritePos, rec->nCapacity, true, &joined) != 1) {
            fail(kMsgHttpResultError, d);
            return;
        }
        rec->nWritePos = joined;
        rec->nContentLength = rec->nWritePos;
        // The owner reads the decoded length, and gzip inflates exactly the joined payload.
        if (m_pnReceived) *m_pnReceived = rec->nWritePos;
    }
    if (rec->head.status == 302) {
        std::string location = rec->head.Get("location");
        if (!location.empty()) {
            m_urlLock.Lock();
            m_strRedirectUrl = HttpWiden(location);
            m_urlLock.Unlock();
            // Every connection of the request closes with it (kept ones stay kept): a block still under way
            // on another connection would go on writing into the owner's buffer and report a second end.
            d.cancelAll = true;
            d.posts.push_back(kMsgHttpRedirect);
            return;
        }
    }
    if (rec->head.status != 200) {
        d.cancelAll = true;
        d.posts.push_back(kMsgHttpDropped);
        return;
    }
    if (rec->head.IsGzip() && m_pBuffer && m_pnReceived && *m_pnReceived &&
        httpreply::Inflate(m_pBuffer, m_pnReceived, m_nCapacity) != HttpReplyError::kNone) {
        fail(kMsgHttpResultError, d);
        return;
    }
    // A proxy may answer with its own gateway page: the owner fetches the same URL again.
    if (!m_strProxy.IsEmpty() && m_pnReceived && httpreply::IsGatewayPage(rec->head, rec->pBody, *m_pnReceived)) {
        m_urlLock.Lock();
        m_strRedirectUrl = m_strLastUrl;
        m_urlLock.Unlock();
        d.posts.push_back(kMsgHttpRedirect);
        return;
    }
    // As for a redirect: a chunked first block that announced a larger total has started other blocks.
    d.cancelAll = true;
    d.posts.push_back(kMsgHttpComplete);
}

// ---- events ----

void CHttpClient::SocketCallback(void* context, CVSocket*, int state) {
    auto* rec = static_cast<tagHttpConnection*>(context);
    rec->pClient->OnSocketEvent(rec, state);
}

void CHttpClient::fail(uint32_t msg, Deferred& d) {
    m_nRetry = 0;
    d.cancelAll = true;
    d.posts.push_back(msg);
}

void CHttpClient::retry(tagHttpConnection* rec, uint32_t failMsg, Deferred& d) {
    if (m_nRetry + 1 < m_nRetryLimit) {
        ++m_nRetry;
        d.retryRecord = rec;
        return;
    }
    fail(failMsg, d);
}

void CHttpClient::handleRecvResult(tagHttpConnection* rec, int r, bool advanced, bool stateSeven, Deferred& d) {
    if (r >= 1) {
        // Only a body that grows shows the request is getting somewhere; header bytes alone do not.
        if (advanced) m_nRetry = 0;
        if (m_bPostProgress) d.posts.push_back(kMsgHttpProgress);
        return;
    }
    switch (r) {
        case -2:
            return;
        case -3:
            fail(stateSeven ? kMsgHttpRecvFailed : kMsgHttpDropped, d);
            return;
        case -100:
            fail(kMsgHttpResultError, d);
            return;
        case -1:
            retry(rec, kMsgHttpRecvFailed, d);
            return;
        case 0:
            if (stateSeven)
                fail(kMsgHttpRecvFailed, d);
            else
                retry(rec, kMsgHttpRecvFailed, d);
            return;
        default:
            fail(kMsgHttpRecvFailed, d);
            return;
    }
}

void CHttpClient::OnSocketEvent(tagHttpConnection* rec, int state) {
    if (rec->socket.IsClosePending() || state < 4 || state > 11) return;
    Deferred d;
    m_requestLock.Lock();
    d.generation = m_nGeneration;
    if (rec->socket.IsClosePending()) {
        m_requestLock.Unlock();
        return;
    }
    switch (state) {
        case kSockConnected: {
            int n = sendRequest(rec);
            if (n < 0) retry(rec, kMsgHttpSendFailed, d);
            d.netState = rec;
            break;
        }
        case kSockDataReady:
        case kSockWritten: {
            bool seven = state == kSockWritten;
            if (seven && rec->nSent < rec->nRequestLen) {
                if (sendRequest(rec) < 0) retry(rec, kMsgHttpSendFailed, d);
                break;
            }
            bool advanced = false;
            m_bufferLock.Lock();
            int r = recvData(rec, advanced, d);
            if (seven) d.netState = rec;
            bool complete = d.posts.empty() && checkBody(rec, d);
            if (complete)
                finish(rec, d);
            else if (d.posts.empty())
                handleRecvResult(rec, r, advanced, seven, d);
            m_bufferLock.Unlock();
            break;
        }
        case kSockConnectFailed:
            retry(rec, kMsgHttpConnectFailed, d);
            break;
        case kSockRecvFailed:
            retry(rec, kMsgHttpRecvFailed, d);
            break;
        case kSockSendTimeout:
            retry(rec, kMsgHttpSendFailed, d);
            break;
        default:
            break;
    }
    m_requestLock.Unlock();
    afterEvent(d);
}

void CHttpClient::afterEvent(Deferred& d) {
    bool finalMessage = false;
    for (uint32_t m : d.posts) finalMessage |= m != kMsgHttpProgress;
    bool failedToContinue = false;
    m_requestLock.Lock();
    // A request the owner started meanwhile replaces this one: nothing of the old one goes on.
    bool current = d.generation == m_nGeneration;
    if (current && d.cancelAll)
        for (auto& r : m_records) r.socket.Close();
    if (current && !finalMessage) {
        CVString url;
        GetRequestUrl(0, url);
        bool refused = false;
        for (tagHttpConnection* r : d.resends)
            if (!startGet(url, &m_nParam, m_bNotify.load(), r->nWritePos, r, true, refused) && !refused)
                failedToContinue = true;
        if (tagHttpConnection* r = d.retryRecord) {
            if (m_nMethod == 1) {
                failedToContinue |= !startPost(url, m_nParam, 1, true);
            } else {
                // A slice resumes where it stopped; any other reply starts its block again.
                m_bufferLock.Lock();
                if (!r->head.Has("content-range")) r->nWritePos = r->nBlockStart;
                m_bufferLock.Unlock();
                r->socket.Close();
                if (!startGet(url, &m_nParam, m_bNotify.load(), r->nWritePos, r, true, refused) && !refused)
                    failedToContinue = true;
            }
        }
        if (failedToContinue) {
            m_nRetry = 0;
            for (auto& r : m_records) r.socket.Close();
        }
    }
    if (current && (failedToContinue || endsRequest(d))) {
        // The request is over: a later Resend (0) (a network change) has nothing to repeat.
        m_urlLock.Lock();
        m_strLastUrl.Empty();
        m_urlLock.Unlock();
    }
    m_requestLock.Unlock();
    if (!current) return;
    if (d.netState) postNetState(d.netState);
    if (failedToContinue) {
        postMessage(kMsgHttpConnectFailed);
        return;
    }
    for (uint32_t m : d.posts) postMessage(m);
}

bool CHttpClient::endsRequest(const Deferred& d) {
    for (uint32_t m : d.posts)
        if (m >= kMsgHttpComplete && m <= kMsgHttpDropped) return true;
    return false;
}

void CHttpClient::postMessage(uint32_t msg) {
    postOnDataRing(msg);
    // The request's closing message is queued (and holds the message count) before its own count goes.
    if (msg != kMsgHttpProgress) m_work.End();
}

void CHttpClient::postOnDataRing(uint32_t msg) {
    CVGlobalMan* g = VGetGlobalMan();
    if (!g || !g->m_pMsgMan) return;
    // The owner's thread starts requests (and sets the parameter) under the request lock while the
    // socket thread reports: read it under the same lock. Callers hold no lock here.
    m_requestLock.Lock();
    const int param = m_nParam;
    m_requestLock.Unlock();
    g->m_pMsgMan->PostMessage(1, msg, uint32_t(m_nClientId), param);
}

void CHttpClient::postNetState(tagHttpConnection* rec) {
    if (!m_bNotify) return;
    if (m_nClientId != 0 && m_nClientId != 1 && m_nClientId != 6 && m_nClientId != 11 && m_nClientId != 12) return;
    int s = rec->socket.GetState();
    int value;
    if (s == 4 || s == 5 || s == 6 || s == 12)
        value = 6;
    else if (s == 0 || s == 2 || s == 3)
        value = 3;
    else if (s == 7 || s == 8)
        value = 8;
    else
        return;
    CVGlobalMan* g = VGetGlobalMan();
    if (!g || !g->m_pMsgMan) return;
    g->m_pMsgMan->PostMessage(2, kMsgHttpNetState, uint32_t(m_nClientId), value);
}

}  // namespace zazengine
