// COM-style objects for a worker thread that can be asked to stop and then waited for. The code that owns an
// object starts the thread and hands its handle over with SetThreadHandle; the thread ends once it sees StopFlag()
// at 1. The object never closes the thread handle. Lifetime: the creator holds the first reference; Release of the
// last one deletes the object.
//
// The method tables keep a fixed slot order: the three lifetime methods, the class's reserved slots (interface
// methods that have no behaviour; they answer E_NOTIMPL), then Wait, SetStop and Stop.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <cstdint>

#define VH_WORKER_RESERVED(n)                         \
    virtual HRESULT STDMETHODCALLTYPE Reserved##n() { \
        return E_NOTIMPL;                             \
    }

class ThreadWorkerA : public IUnknown {
  public:
    ThreadWorkerA() {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    VH_WORKER_RESERVED(01)
    VH_WORKER_RESERVED(02)
    VH_WORKER_RESERVED(03)
    VH_WORKER_RESERVED(04)
    VH_WORKER_RESERVED(05)
    VH_WORKER_RESERVED(06)
    VH_WORKER_RESERVED(07)
    VH_WORKER_RESERVED(08)
    VH_WORKER_RESERVED(09)
    VH_WORKER_RESERVED(10)
    VH_WORKER_RESERVED(11)
    VH_WORKER_RESERVED(12)
    // Blocks until the thread handle is signalled (no time limit); returns at once when no handle was set.
    virtual void STDMETHODCALLTYPE Wait();
    virtual void STDMETHODCALLTYPE SetStop();  // stop flag := 1
    virtual void STDMETHODCALLTYPE Stop();     // SetStop, then Wait, both through the method table
    virtual ~ThreadWorkerA() {}

    void SetThreadHandle(HANDLE thread) { thread_ = thread; }
    HANDLE ThreadHandle() const { return thread_; }
    int32_t StopFlag() const { return stop_.load(); }

  private:
    std::atomic<ULONG> refs_{1};
    HANDLE thread_ = nullptr;
    std::atomic<int32_t> stop_{0};  // written by the stopping thread, read by the worker; no lock needed
};

// The fifteen interface methods of ThreadWorkerA (inherited unchanged), then eight reserved slots.
class ThreadWorkerA1 : public ThreadWorkerA {
  public:
    ThreadWorkerA1() {}
    VH_WORKER_RESERVED(13)
    VH_WORKER_RESERVED(14)
    VH_WORKER_RESERVED(15)
    VH_WORKER_RESERVED(16)
    VH_WORKER_RESERVED(17)
    VH_WORKER_RESERVED(18)
    VH_WORKER_RESERVED(19)
    VH_WORKER_RESERVED(20)

  private:
    int32_t reserved_ = 0;
};

// The fifteen interface methods of ThreadWorkerA, then sixteen reserved slots.
class ThreadWorkerA2 : public ThreadWorkerA {
  public:
    ThreadWorkerA2() {}
    VH_WORKER_RESERVED(13)
    VH_WORKER_RESERVED(14)
    VH_WORKER_RESERVED(15)
    VH_WORKER_RESERVED(16)
    VH_WORKER_RESERVED(17)
    VH_WORKER_RESERVED(18)
    VH_WORKER_RESERVED(19)
    VH_WORKER_RESERVED(20)
    VH_WORKER_RESERVED(21)
    VH_WORKER_RESERVED(22)
    VH_WORKER_RESERVED(23)
    VH_WORKER_RESERVED(24)
    VH_WORKER_RESERVED(25)
    VH_WORKER_RESERVED(26)
    VH_WORKER_RESERVED(27)
    VH_WORKER_RESERVED(28)

  private:
    int32_t reserved_[2] = {};
};

// Thirty-nine reserved slots, then Wait, SetStop and Stop with the behaviour of ThreadWorkerA.
class ThreadWorkerB : public IUnknown {
  public:
    ThreadWorkerB() {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    VH_WORKER_RESERVED(01)
    VH_WORKER_RESERVED(02)
    VH_WORKER_RESERVED(03)
    VH_WORKER_RESERVED(04)
    VH_WORKER_RESERVED(05)
    VH_WORKER_RESERVED(06)
    VH_WORKER_RESERVED(07)
    VH_WORKER_RESERVED(08)
    VH_WORKER_RESERVED(09)
    VH_WORKER_RESERVED(10)
    VH_WORKER_RESERVED(11)
    VH_WORKER_RESERVED(12)
    VH_WORKER_RESERVED(13)
    VH_WORKER_RESERVED(14)
    VH_WORKER_RESERVED(15)
    VH_WORKER_RESERVED(16)
    VH_WORKER_RESERVED(17)
    VH_WORKER_RESERVED(18)
    VH_WORKER_RESERVED(19)
    VH_WORKER_RESERVED(20)
    VH_WORKER_RESERVED(21)
    VH_WORKER_RESERVED(22)
    VH_WORKER_RESERVED(23)
    VH_WORKER_RESERVED(24)
    VH_WORKER_RESERVED(25)
    VH_WORKER_RESERVED(26)
    VH_WORKER_RESERVED(27)
    VH_WORKER_RESERVED(28)
    VH_WORKER_RESERVED(29)
    VH_WORKER_RESERVED(30)
    VH_WORKER_RESERVED(31)
    VH_WORKER_RESERVED(32)
    VH_WORKER_RESERVED(33)
    VH_WORKER_RESERVED(34)
    VH_WORKER_RESERVED(35)
    VH_WORKER_RESERVED(36)
    VH_WORKER_RESERVED(37)
    VH_WORKER_RESERVED(38)
    VH_WORKER_RESERVED(39)
    virtual void STDMETHODCALLTYPE Wait();
    virtual void STDMETHODCALLTYPE SetStop();
    virtual void STDMETHODCALLTYPE Stop();
    virtual ~ThreadWorkerB() {}

    void SetThreadHandle(HANDLE thread) { thread_ = thread; }
    HANDLE ThreadHandle() const { return thread_; }
    int32_t StopFlag() const { return stop_.load(); }

  private:
    std::atomic<ULONG> refs_{1};
    HANDLE thread_ = nullptr;
    std::atomic<int32_t> stop_{0};
};

#undef VH_WORKER_RESERVED
