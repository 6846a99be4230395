// Feeds a reply to the engine's HTTP client as its socket would: the first byte picks gzip and the buffer
// size, the second the largest piece one receive returns; the rest is the reply (status line, headers,
// chunked or plain body). Covers the header parser, the block accounting, the chunk decoder and gzip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/platform/net/CHttpClient.h"

using namespace zazengine;

namespace {
void globalMan() {
    static bool ready = [] {
        auto* m = new CVMainGlobalMan();
        m->Init(nullptr);
        m->m_pCMMap->Load();
        VSetGlobalMan(m);
        return true;
    }();
    (void)ready;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    globalMan();
    bool gzip = data[0] & 1;
    int capacity = (data[0] & 2) ? 15360 : 65536;
    size_t piece = size_t(data[1]) + 1;
    const uint8_t* reply = data + 2;
    size_t remaining = size - 2;

    std::vector<unsigned char> buffer(static_cast<size_t>(capacity));
    int received = 0;
    CHttpClient client;
    client.SetRecvBuffer(buffer.data(), &received, capacity);
    client.SetUseGzip(gzip ? 1 : 0);
    int param = 0;
    client.RequestGet(CVString("http://map.example/tile?x=1"), &param);
    tagHttpConnection* rec = client.GetConnection(0);
    rec->socket.DropCommandsForTesting();  // no socket thread: the connection counts as open
    rec->socket.SetRecvSourceForTesting([&](char* out, int length) {
        size_t n = remaining < piece ? remaining : piece;
        if (length >= 0 && n > size_t(length)) n = size_t(length);
        std::memcpy(out, reply, n);
        reply += n;
        remaining -= n;
        return int(n);
    });
    // The client closes the connection on completion, failure or retry: a pending close ends the feed.
    for (int i = 0; i < 200000 && !rec->socket.IsClosePending(); ++i) {
        bool last = remaining == 0;
        client.SimulateSocketEventForTesting(rec, 5);
        if (last) break;
    }
    if (received < 0 || received > capacity) __builtin_trap();
    return 0;
}
