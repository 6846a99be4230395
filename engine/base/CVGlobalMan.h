// The engine's table of process-wide objects. The engine start-up creates one CVMainGlobalMan, calls
// Init, and publishes it with VSetGlobalMan; UnInit runs once at release. Written on the main thread
// only; other threads read its slots. The slot numbers in the comments are this table's own.
#pragma once

namespace zazengine {

class CVCMMap;
class CVMsgMan;
class CVWnd;
class CVSocketMan;
class CVDnsParse;
class CUrlTranslater;
class CEnvInfo;
class CVMapWordToPtr;
class CMapApp;
class CIconStore;

/// Support objects of the drawing layer; they carry no state of their own yet.
class CVAllocData {
  public:
    virtual ~CVAllocData() = default;
};

class CVMemData {
  public:
    virtual ~CVMemData() = default;
};

class CVGlobalMan {
  public:
    CVGlobalMan() = default;
    virtual ~CVGlobalMan();
    CVGlobalMan(const CVGlobalMan&) = delete;
    CVGlobalMan& operator=(const CVGlobalMan&) = delete;

    /// Keeps `ownedBuffer` (freed with VFree at UnInit) and creates the allocation-data, memory-data and
    /// code-page objects (the code page tables stay empty until CVCMMap::Load). 1 when all exist.
    int Init(void* ownedBuffer);
    /// Destroys the code-page map, the memory-data and allocation-data objects, frees the buffer and
    /// clears every slot. Returns 1.
    int UnInit();

    CVCMMap* m_pCMMap = nullptr;          // slot 1
    CVAllocData* m_pAllocData = nullptr;  // slot 2
    CVMemData* m_pMemData = nullptr;      // slot 3
    void* m_pReserved = nullptr;          // slot 4
    CVMsgMan* m_pMsgMan = nullptr;        // slot 5, set by the engine start-up
    void* m_pOwnedBuffer = nullptr;
};

class CVCoreGlobalMan : public CVGlobalMan {
  public:
    CVWnd* m_pWnd = nullptr;              // slot 6
    CVSocketMan* m_pSocketMan = nullptr;  // slot 7
    CVDnsParse* m_pDnsParse = nullptr;    // slot 8
};

class CVMainGlobalMan : public CVCoreGlobalMan {
  public:
    CUrlTranslater* m_pUrlTranslater = nullptr;  // slot 9
    CEnvInfo* m_pEnvInfo = nullptr;              // slot 10
    CVMapWordToPtr* m_pHttpClients = nullptr;    // slot 11
    CMapApp* m_pMapApp = nullptr;                // slot 12
    int m_nBitsPerPixel = 0;                     // of the engine window: 32 once the engine is built
    CIconStore* m_pIconStore = nullptr;          // marker icons; not owned (its creator frees it)
};

/// The process-wide manager, or null before the engine start-up and after its release.
CVGlobalMan* VGetGlobalMan();
void VSetGlobalMan(CVGlobalMan* man);

}  // namespace zazengine
