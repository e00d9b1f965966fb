#include "core/thread_workers.h"

namespace {

template <class Obj>
HRESULT QueryUnknown(Obj* self, REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, __uuidof(IUnknown))) {
        *object = static_cast<IUnknown*>(self);
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void WaitForThread(HANDLE thread) {
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
    }
}

}  // namespace

HRESULT STDMETHODCALLTYPE ThreadWorkerA::QueryInterface(REFIID riid, void** object) {
    return QueryUnknown(this, riid, object);
}

ULONG STDMETHODCALLTYPE ThreadWorkerA::AddRef() {
    return ++refs_;
}

ULONG STDMETHODCALLTYPE ThreadWorkerA::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

void STDMETHODCALLTYPE ThreadWorkerA::Wait() {
    WaitForThread(thread_);
}

void STDMETHODCALLTYPE ThreadWorkerA::SetStop() {
    stop_.store(1);
}

void STDMETHODCALLTYPE ThreadWorkerA::Stop() {
    SetStop();
    Wait();
}

HRESULT STDMETHODCALLTYPE ThreadWorkerB::QueryInterface(REFIID riid, void** object) {
    return QueryUnknown(this, riid, object);
}

ULONG STDMETHODCALLTYPE ThreadWorkerB::AddRef() {
    return ++refs_;
}

ULONG STDMETHODCALLTYPE ThreadWorkerB::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

void STDMETHODCALLTYPE ThreadWorkerB::Wait() {
    WaitForThread(thread_);
}

void STDMETHODCALLTYPE ThreadWorkerB::SetStop() {
    stop_.store(1);
}

void STDMETHODCALLTYPE ThreadWorkerB::Stop() {
    SetStop();
    Wait();
}
