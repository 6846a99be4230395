// The map controller of the map scenes on the relay's generated tiles: its own engine message service,
// sockets and URL builder, a CAppMapControl of the given size at a level and centre. The scene runs the
// engine's message rings itself (poll) and shows the back buffer after every repaint. Main thread; one map
// scene at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "demo/scenes/map/MapScenes.h"
#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/CVMap.h"
#include "engine/base/VMem.h"
#include "engine/map/CAppControls.h"
#include "engine/map/CMapApp.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/net/CVSocketMan.h"
#include "engine/services/CUrlTranslater.h"
#include "mapsdk/MapEngineStart.h"
#include "platform/cg/Image.h"

namespace mapscenes {

using namespace zazengine;

struct MapEngine {
    CVMainGlobalMan ownMan;
    CVMainGlobalMan* man = nullptr;
    CVMsgMan* previousMsgMan = nullptr;
    CVMsgMan msgMan;
    CVMapWordToPtr clients{10};
    CVSocketMan sockets;
    CUrlTranslater urls;
    CAppMapControl* control = nullptr;
    std::string relayHost;
    bool repaint = false;
    bool smoothStep = false;
    bool flingSteps = false;    // a fling step waits for the next poll
    bool settleWanted = false;  // a release: once the move ends, the view is taken whole
    const int width, height;
    // Events of other clients (a search) and UI messages the map does not take, for the scene that has them.
    std::function<void(uint32_t, uint32_t, int32_t)> otherData, otherUi;

    explicit MapEngine(int w = 640, int h = 960, int level = 15, _VPoint centre = FirstMerchantMapUnits())
        : width(w), height(h) {
        if (!VGetGlobalMan() && ownMan.Init(nullptr)) {
            ownMan.m_pCMMap->Load();
            VSetGlobalMan(&ownMan);
        }
        man = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
        VInitEnginePaths();
        msgMan.StartTimerThread();
        msgMan.Init(&MapEngine::onData, &MapEngine::onUi);
        if (man) {
            previousMsgMan = man->m_pMsgMan, man->m_pMsgMan = &msgMan;
            // The tile clients register under their ids to have their events routed.
            if (!man->m_pHttpClients) man->m_pHttpClients = &clients;
        }
        sockets.SetMaxSocketNum(8);
        sockets.StartThread();
        int port = 80;
        std::string image;
        GetMapEngineConfiguration(relayHost, port, image);
        CVArray<CVString, const CVString&> domains;
        domains.SetAtGrow(0, CVString(image.c_str()));
        urls.SetMapDomain(domains, 3, 5);
        current() = this;
        control = VNew<CAppMapControl>(1);
        control->m_mapControl.UseNetwork(&sockets, &urls, relayHost.c_str(), port);
        control->Init(CVPoint(centre.x, centre.y), CVRect(0, 0, width, height), level);
        control->m_mapControl.SetWindowRect(CVRect(0, 0, width, height));
    }
    ~MapEngine() {
        control->RemoveAllLayers();
        VDelete(control);
        sockets.UnInit();
        msgMan.Stop();
        if (man && man->m_pMsgMan == &msgMan) man->m_pMsgMan = previousMsgMan;
        if (man && man->m_pHttpClients == &clients) man->m_pHttpClients = nullptr;
        if (current() == this) current() = nullptr;
        if (VGetGlobalMan() == &ownMan) VSetGlobalMan(nullptr);
    }

    CMapControl& map() { return control->m_mapControl; }

    /// The handlers' way back (one map scene at a time).
    static MapEngine*& current() {
        static MapEngine* engine = nullptr;
        return engine;
    }
    static int onData(void*, uint32_t msg, uint32_t w, int32_t l) {
        MapEngine* e = current();
        if (!e) return 0;
        if ((w == 1 || w == 12) && msg >= 1002 && msg <= 1006)
            e->control->OnMessage(msg, w, l);
        else if (e->otherData)
            e->otherData(msg, w, l);
        return 0;
    }
    static int onUi(void*, uint32_t msg, uint32_t w, int32_t l) {
        MapEngine* g_engine = current();
        if (!g_engine) return 0;
        switch (msg) {
            case kMsgRepaint:
                g_engine->repaint = true;
                break;
            case kMsgFlingStep:
                g_engine->flingSteps = true;
                break;
            case kMsgSmoothMoveStep:
                g_engine->smoothStep = true;  // the next poll, 10 ms on
                break;
            case kMsgPathMoveStep:
                g_engine->map().PathMoveStep(w, l);
                break;
            default:
                if (g_engine->otherUi) g_engine->otherUi(msg, w, l);
                break;
        }
        return 0;
    }

    /// Runs what came in; true when the picture changed.
    bool poll() {
        if (smoothStep) smoothStep = false, map().MoveSmoothStep();
        if (flingSteps) flingSteps = false, map().FlingStep();
        for (int i = 0; i < 200 && msgMan.DispatchMessage(); ++i) {
        }
        if (settleWanted && !flingSteps && !smoothStep) settleWanted = false, settle();
        if (!repaint) return false;
        repaint = false;
        return map().Paint(nullptr) == 1;
    }

    /// Takes replies until the view is complete (at most five seconds), so that a picture taken next shows
    /// the whole map; scripted runs keep their own clock, the network does not.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            int handled = 0;
            while (msgMan.DispatchMessage()) ++handled;
            // A reply's last event comes just after its client turns idle: complete only once it is quiet.
            if (!handled && complete()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                if (!msgMan.DispatchMessage() && complete()) break;
                continue;
            }
            if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        repaint = true;
    }

    bool complete() {
        CMapControl& m = map();
        const bool street = m.m_pStreetLayer->IsShown();
        GridReqEx* req = street ? m.m_pStreetReq : m.m_pSatReq;
        CGridLayer* layer = street ? m.m_pStreetLayer : m.m_pSatLayer;
        return req->IsComplete() && layer->GetGridData().GetSize() > 0 && !m.GetStreetLoader().GetClient().IsBusy() &&
               !m.GetSatelliteLoader().GetClient().IsBusy();
    }

    std::string status() {
        CMapControl& m = map();
        std::string kind = m.m_pStreetLayer->IsShown() ? "街道" : "卫星";
        if (m.m_pTrafficLayer->IsShown()) kind += "+路况";
        return kind + " " + std::to_string(GetMapStatus().level) + " 级 · " + (complete() ? "完整" : "加载中");
    }

    ns::Ref<cg::Image> image() {
        CVBitmap* b = map().GetBackBitmap();
        return cg::Image::create(width, height, 8, 32, width * 4, cg::ColorSpace::deviceRGB(),
                                 uint32_t(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little,
                                 static_cast<const uint8_t*>(b->GetBits()), size_t(width) * height * 4);
    }
};

}  // namespace mapscenes
