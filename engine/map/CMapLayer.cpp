/*
 * Forwards a raster tile layer's drawing and updating to the drawer and request it owns; both are
 * handed pointers to the same two arrays, so either can be replaced without the other being told.
 */
#include "engine/map/CMapLayer.h"

#include "engine/base/VMem.h"

namespace zazengine {

CGridLayer::CGridLayer() {
    m_gridData.SetSize(12);
    m_showData.SetSize(12);
}

CGridLayer::~CGridLayer() {
    // The drawer reads the request's lists: it goes first.
    VDelete(m_pDrawer);
    VDelete(m_pRequest);
}

void CGridLayer::Draw(CVDC* dc) {
    if (m_bShown && m_pDrawer) m_pDrawer->Draw(dc);
}

void CGridLayer::Update() {
    if (m_bShown && m_pRequest) m_pRequest->Update();
}

void CGridLayer::Show(int show) {
    if (!m_bKeepResources) {
        if (GridReq* req = GetGridReq()) {
            // Both branches test the old m_bShown, so only a real change touches the pool: a
            // repeated Show(1) reallocates nothing.
            if (show && !m_bShown) req->ReallocatePool();
            if (!show && m_bShown) req->ReleaseResources();
        }
    }
    m_bShown = show;
}

void CGridLayer::SetDrawer(CDrawBase* drawer) {
    VDelete(m_pDrawer);
    m_pDrawer = drawer;
    if (m_pDrawer) m_pDrawer->SetSource(&m_gridData, &m_showData);
}

void CGridLayer::SetRequest(CReqBase* request) {
    VDelete(m_pRequest);
    m_pRequest = request;
    if (m_pRequest) m_pRequest->Init(&m_gridData, &m_showData);
}

}  // namespace zazengine
