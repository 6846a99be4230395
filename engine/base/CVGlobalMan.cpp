/*
 * Holds the process-wide manager pointer and creates and destroys the objects the manager owns.
 * The release store pairs with the acquire load, so a thread that gets the pointer also sees what
 * was written to the manager before it was published.
 */
#include "engine/base/CVGlobalMan.h"

#include <atomic>
#include <new>

#include "engine/base/CVCMMap.h"
#include "engine/base/VMem.h"

namespace zazengine {

namespace {
std::atomic<CVGlobalMan*> g_man{nullptr};
}

CVGlobalMan* VGetGlobalMan() { return g_man.load(std::memory_order_acquire); }
void VSetGlobalMan(CVGlobalMan* man) { g_man.store(man, std::memory_order_release); }

CVGlobalMan::~CVGlobalMan() { UnInit(); }

int CVGlobalMan::Init(void* ownedBuffer) {
    // A repeated call keeps the existing objects and frees the old buffer only when a different
    // one is passed.
    if (m_pOwnedBuffer && m_pOwnedBuffer != ownedBuffer) VFree(m_pOwnedBuffer);
    m_pOwnedBuffer = ownedBuffer;
    if (!m_pAllocData) m_pAllocData = new (std::nothrow) CVAllocData();
    if (!m_pMemData) m_pMemData = new (std::nothrow) CVMemData();
    if (!m_pCMMap) m_pCMMap = new (std::nothrow) CVCMMap();
    return m_pAllocData && m_pMemData ? 1 : 0;
}

int CVGlobalMan::UnInit() {
    delete m_pCMMap;
    delete m_pMemData;
    delete m_pAllocData;
    VFree(m_pOwnedBuffer);
    // Clearing the slots lets the destructor run this again without a double delete; m_pMsgMan is
    // dropped, not deleted.
    m_pCMMap = nullptr;
    m_pMemData = nullptr;
    m_pAllocData = nullptr;
    m_pOwnedBuffer = nullptr;
    m_pReserved = nullptr;
    m_pMsgMan = nullptr;
    return 1;
}

}  // namespace zazengine
