#include "engine/map/COfflineDataCache.h"

#include "engine/map/CGridDataLoader.h"

namespace zazengine {

int COLPackageTask::IsRequestPending() const { return m_pLoader ? m_pLoader->IsRequestPending() : 0; }

void COLPackageTask::Advance(int, int) { ++m_nAdvances; }

int COLPackageTask::WriteGridData(const CVString&, const unsigned char*, int) {
    ++m_nWrites;
    return 0;
}

}  // namespace zazengine
