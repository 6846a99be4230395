// A thread handle of the engine: CreateThread starts a POSIX thread on a routine; the handle does not stop
// the thread. Join is for owners that must outlive their thread (the message service's destructor).
#pragma once

namespace zazengine {

struct tagVThreadHandle;

class CVThread {
  public:
    using StartRoutine = void* (*)(void*);

    CVThread() = default;
    virtual ~CVThread();
    CVThread(const CVThread&) = delete;
    CVThread& operator=(const CVThread&) = delete;

    /// 1 when the thread started; 0 while a handle exists or when the thread cannot be created.
    int CreateThread(StartRoutine routine, void* argument);
    void* GetHandle() const { return m_hThread; }
    /// Frees the handle; the thread runs on (detached). 1 when there was one.
    int CloseHandle();
    /// Waits for the thread to end and frees the handle; 0 without a thread or from the thread itself.
    int Join();

  private:
    tagVThreadHandle* m_hThread = nullptr;
    int m_nReserved = 0;
};

}  // namespace zazengine
