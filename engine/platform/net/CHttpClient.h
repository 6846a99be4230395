// The map engine's HTTP/1.1 client. One request at a time: every GET goes through the map service's relay
// ("/?qt=rg&url=<target>&rc=..."), its body fetched in 20,480-byte ranged blocks (three in parallel, then
// one by one per connection) into a buffer its owner supplies; chunked and gzip replies are decoded in that
// buffer. Progress, completion and failure reach the owner as messages on the data ring: 1002 progress,
// 1003 complete, 1004 connect failed, 1005 send failed, 1006 receive failed, 1007 malformed, oversize or
// undecodable reply, 1008 status other than 200 or 302, 1120 redirect; 2002 (network state) on the UI ring.
// Every request ends in exactly one of 1003-1008 or 1120, after at most three attempts. The reply's bytes
// are read by the parser of HttpReply.h; this class keeps the connections, the blocks and the attempts.
//
// From a request's start to its closing message (queued) or a cancel of the whole client, the process's work
// count (ns::Activity) has "map requests on the wire", so that a scripted run waits for the reply.
//
// Threads: requests start on the owner's thread (main or timer); socket events arrive on the socket thread.
// Lock order, everywhere: request lock, then buffer lock, then URL lock; none is held while a message is
// posted or while a further block, a retry or a redirect is requested, so those re-enter RequestGet freely.
// UnInit must not be called from a message handler that runs on the socket thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/base/CVArray.h"
#include "engine/base/CVMap.h"
#include "engine/base/CVString.h"
#include "engine/platform/CVMutex.h"
#include "engine/platform/CVWork.h"
#include "engine/platform/net/CVSocket.h"
#include "engine/platform/net/HttpReply.h"

namespace zazengine {

class CHttpClient;
class CVSocketMan;

enum {
    kMsgHttpProgress = 1002,
    kMsgHttpComplete = 1003,
    kMsgHttpConnectFailed = 1004,
    kMsgHttpSendFailed = 1005,
    kMsgHttpRecvFailed = 1006,
    kMsgHttpResultError = 1007,
    kMsgHttpDropped = 1008,
    kMsgHttpRedirect = 1120,
    kMsgHttpNetState = 2002,
};

/// One of the client's three connections and the block it fetches.
struct tagHttpConnection {
    CVSocket socket;
    CHttpClient* pClient = nullptr;
    char* pRequest = nullptr;
    int nRequestLen = 0;
    int nSent = 0;
    unsigned char* pBody = nullptr;
    int nCapacity = 0;
    int nWritePos = 0;
    int nBlockStart = 0;
    char* pHeader = nullptr;
    int nHeaderCap = 0;
    int nHeaderUsed = 0;
    int bHeaderDone = 0;
    int nContentLength = -1;
    int nFurthest = 0;   // furthest write position of the request so far: retries that re-read bytes do not count
    HttpReplyHead head;  // the reply's status and headers, once its head has come
    CVMapStringToString reqHeaders{10};
};

class CHttpClient {
  public:
    CHttpClient();
    virtual ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    /// The relay this client's GETs go through (the engine's configuration; tests point it at a fake).
    /// 127.0.0.1:80 until set; a port outside 1-65535 means 80. Any thread; a request already started keeps
    /// the relay it had.
    void SetRelay(const char* host, int port);
    std::string GetRelayHostText() const;

    /// Adds the three sockets to the manager (the global one when null). 1, or 0 when one is refused.
    int Init(CVSocketMan* manager = nullptr);
    /// Closes and removes the sockets, unregisters the id and forgets the body buffer. Returns 1.
    int UnInit();
    void SetRecvBuffer(unsigned char* buffer, int* received, int capacity);
    int SetClientId(int id);
    int GetClientId() const { return m_nClientId; }
    void SetTimeout(int ms);
    void SetPostMessage(int flag) { m_bPostProgress = flag; }
    void SetUseGzip(int flag) { m_bUseGzip = flag; }
    void AddPostField(const CVString& name, const CVString& value);
    void ClearPostFields();

    /// 1 while the connection (any, for null) is connecting, sending or receiving.
    int IsBusy(tagHttpConnection* record = nullptr);
    /// Closes the connection (all three for null) and forgets the last request URL; for null the request
    /// is over (no closing message comes).
    void CancelRequest(tagHttpConnection* record = nullptr);
    /// 1 when started. 0 when refused: a repeat of the URL still in flight (param receives the request
    /// parameter of that request) or a connection that cannot be opened (1004 posted).
    int RequestGet(const CVString& url, int* param, int notify = 0, int offset = 0,
                   tagHttpConnection* record = nullptr);
    int RequestPost(const CVString& url, int param, int useRange = 0);
    /// Repeats the last request (or fetches the redirect URL); 1 when there is no URL.
    int Resend(int useRedirect, tagHttpConnection* record = nullptr);
    void GetRequestUrl(int useRedirect, CVString& out);

    int GetContentLength(tagHttpConnection* record = nullptr);
    int GetContentRange(tagHttpConnection* record = nullptr);
    void GetContentType(tagHttpConnection* record, CVString& out);
    int GetStatus(tagHttpConnection* record = nullptr);
    /// The received count of the owner's buffer, read under the buffer lock: the bytes below it are
    /// settled and may be read from the owner's thread. 0 without a buffer.
    int GetReceivedLength();
    tagHttpConnection* GetConnection(int index) { return index >= 0 && index < 3 ? &m_records[index] : nullptr; }
    int GetRequestParam() const { return m_nParam; }

    static int HexToInt(const char* text);
    static int IsHostChar(char c);
    static void GetHostName(const std::string& hostText, std::string& out);
    static void GetHostPort(const std::string& hostText, uint16_t* port);

  private:
    struct Deferred;
    static void SocketCallback(void* context, CVSocket* socket, int state);
    void OnSocketEvent(tagHttpConnection* rec, int state);
    void afterEvent(Deferred& d);
    /// Whether the event ends the request (1003 to 1008 among its messages).
    static bool endsRequest(const Deferred& d);
    void retry(tagHttpConnection* rec, uint32_t failMsg, Deferred& d);
    void fail(uint32_t msg, Deferred& d);
    void handleRecvResult(tagHttpConnection* rec, int r, bool advanced, bool stateSeven, Deferred& d);

    int startGet(const CVString& url, int* param, int notify, int offset, tagHttpConnection* record, bool continuing,
                 bool& refused);
    int startPost(const CVString& url, int param, int useRange, bool continuing);
    tagHttpConnection* beginRequest(int method, const CVString& url, int param, tagHttpConnection* record,
                                    bool continuing);
    void connectWithHeaders(tagHttpConnection* rec, bool withRange);
    int openSocket(tagHttpConnection* rec);
    void resetRecord(tagHttpConnection* rec);
    void resetClient();
    void parseUrl(const std::string& url);
    void buildHeaderMap(tagHttpConnection* rec, bool withRange);
    int buildRequest(tagHttpConnection* rec);
    int sendRequest(tagHttpConnection* rec);
    int recvData(tagHttpConnection* rec, bool& advanced, Deferred& d);
    void noteProgress(tagHttpConnection* rec, bool& advanced);
    int receiveHead(tagHttpConnection* rec, bool& advanced, Deferred& d);
    bool checkBody(tagHttpConnection* rec, Deferred& d);
    void finish(tagHttpConnection* rec, Deferred& d);
    /// Posts on the data ring; any message but progress closes the request (its work count ends).
    void postMessage(uint32_t msg);
    void postOnDataRing(uint32_t msg);
    /// Closes the connection (all three for null) and forgets the last request URL; the request goes on
    /// (a start that replaces it).
    void closeRequest(tagHttpConnection* record);
    void postNetState(tagHttpConnection* rec);
    int connectRecord(tagHttpConnection* rec);

    tagHttpConnection m_records[3];
    CVWork m_work{"map requests on the wire"};
    CVSocketMan* m_pSocketMan = nullptr;
    unsigned char* m_pBuffer = nullptr;
    int* m_pnReceived = nullptr;
    int m_nCapacity = 0;
    int m_nNextBlock = 0;
    CVArray<int, int> m_blocks;
    CVString m_strLastUrl;
    CVString m_strRedirectUrl;
    int m_nMethod = 0;  // 0 GET, 1 POST
    std::string m_method;
    std::string m_scheme;
    std::string m_host;  // with ":port"
    std::string m_forwardedHost;
    std::string m_path;
    int m_nPort = 80;
    std::string m_version = "1.1";
    CVMapStringToString m_postFields{10};
    CVString m_strProxy;
    int m_nClientId = -1;
    int m_nParam = 0;
    int m_bPostProgress = 0;
    std::atomic<int> m_bNotify{0};  // read after the request lock is released
    int m_bUseGzip = 0;
    int m_nRetry = 0;
    int m_nRetryLimit = 3;
    int m_bRangePost = 0;
    uint32_t m_nGeneration = 0;  // owner requests started; events of an older one are dropped
    mutable std::mutex m_relayMutex;
    std::string m_relayHost = "127.0.0.1";
    int m_nRelayPort = 80;
    CVMutex m_bufferLock;
    CVMutex m_requestLock;
    CVMutex m_urlLock;
};

/// The registry of clients by 16-bit id, kept in the global manager's slot 11. Any thread.
class CHttpClientRegistry {
  public:
    /// 0 when the id is taken or there is no registry; else 1.
    static int Add(int id, CHttpClient* client);
    static void Remove(int id);
    static CHttpClient* Find(int id);
    /// 1 when a client registered under an id from 0 to 12 is busy.
    static int IsAnyBusy();
};

}  // namespace zazengine
