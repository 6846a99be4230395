/*
 * Sends the traffic layer's tile requests: the level gate sits in Update, and SendRequest replaces
 * the base class's version to choose between live and history tiles and to number its batches
 * separately.
 */
#include "engine/map/CTrafficReq.h"

#include "engine/base/CVGlobalMan.h"
#include "engine/map/CGridDataLoader.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/CVMsgMan.h"

namespace zazengine {

void CTrafficReq::Update() {
    // Below that level no pass runs, so the wanted list keeps its last content.
    if (GetMapStatus().level >= kMinLevel) GridReq::Update();
}

void CTrafficReq::SendRequest(const CVArray<CVString>& keys) {
    if (!m_pWanted || !m_pWanted->GetSize() || !keys.GetSize()) return;
    int serial = m_nSerial + 1;
    // A refused batch leaves m_nSerial alone, so its number is used again.
    if (serial > kLastSerial || serial < kFirstSerial) serial = kFirstSerial;
    const bool history = m_nDay != 0 || m_nTime != 0;
    CVArray<CVString> batch;
    for (int i = 0; i < keys.GetSize() && i < CGridDataLoader::kMaxItems; ++i) batch.SetAtGrow(i, keys[i]);
    if (m_pLoader && m_pLoader->RequestGrids(history ? 2 : 1, (*m_pWanted)[0].level, history ? m_nDay : 0,
                                             history ? m_nTime : 0, batch, serial, 1))
        m_nSerial = serial;
    // Said even when refused: the view waits on it to know that traffic was asked for.
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    if (g && g->m_pMsgMan) g->m_pMsgMan->PostMessage(2, kMsgTilesRequested, 1, 1);
}

}  // namespace zazengine
