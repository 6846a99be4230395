// Shared by the engine harnesses: a global manager with loaded code-page tables, made once and published,
// as the engine start leaves it.
#pragma once

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"

inline zazengine::CVMainGlobalMan* loadEngineCodePages() {
    static zazengine::CVMainGlobalMan* man = [] {
        auto* m = new zazengine::CVMainGlobalMan();
        m->Init(nullptr);
        m->m_pCMMap->Load();
        zazengine::VSetGlobalMan(m);
        return m;
    }();
    return man;
}
