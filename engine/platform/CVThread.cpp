/*
 * Keeps a heap record of one POSIX thread, which CreateThread fills and either Join or CloseHandle
 * gives up. Both null the handle afterwards, so a thread is never joined or detached twice and
 * CreateThread can be used again.
 */
#include "engine/platform/CVThread.h"

#include <pthread.h>

#include "engine/base/VMem.h"

namespace zazengine {

struct tagVThreadHandle {
    pthread_t thread;
    pthread_attr_t attr;
};

CVThread::~CVThread() { CloseHandle(); }

int CVThread::CreateThread(StartRoutine routine, void* argument) {
    if (m_hThread || !routine) return 0;
    tagVThreadHandle* h = VNew<tagVThreadHandle>(1);
    if (!h) return 0;
    pthread_attr_init(&h->attr);
    if (pthread_create(&h->thread, &h->attr, routine, argument) != 0) {
        pthread_attr_destroy(&h->attr);
        VDelete(h);
        return 0;
    }
    m_hThread = h;
    return 1;
}

int CVThread::CloseHandle() {
    if (!m_hThread) return 0;
    // Nobody will join it any more: let its resources go when it ends.
    pthread_detach(m_hThread->thread);
    pthread_attr_destroy(&m_hThread->attr);
    VDelete(m_hThread);
    m_hThread = nullptr;
    return 1;
}

int CVThread::Join() {
    // A thread joining itself would never return, so this case is refused with the handle kept;
    // CloseHandle can still detach it.
    if (!m_hThread || pthread_equal(m_hThread->thread, pthread_self())) return 0;
    pthread_join(m_hThread->thread, nullptr);
    pthread_attr_destroy(&m_hThread->attr);
    VDelete(m_hThread);
    m_hThread = nullptr;
    return 1;
}

}  // namespace zazengine
