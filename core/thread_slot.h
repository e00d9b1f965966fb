// A per-thread object of type T, made on the thread's first access and freed when the thread ends (for any folder).
// The object lives on the heap and is reached through a fiber-local slot whose cleanup callback frees it. A C++
// thread_local object with a destructor is not used: with this toolchain's emulated TLS the storage can be freed
// before the destructor runs at thread exit, which crashes the exiting thread.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

// Frees the calling thread's objects of every ThreadSlot, as the thread's end would; the next Get on the thread
// makes a new one. A thread that serves one connection after another calls it between them, so that each connection
// starts with the state a new thread would have.
void ThreadSlot_FreeCallingThreadObjects();
// Records a slot's index and cleanup callback for ThreadSlot_FreeCallingThreadObjects (ThreadSlot's first Get).
void INT_ThreadSlot_Register(DWORD index, PFLS_CALLBACK_FUNCTION free);

template <typename T>
class ThreadSlot {
  public:
    constexpr ThreadSlot() = default;
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    T& Get() {
        std::call_once(once_, [this] {
            index_ = FlsAlloc(&ThreadSlot::Free);
            if (index_ != FLS_OUT_OF_INDEXES) {
                INT_ThreadSlot_Register(index_, &ThreadSlot::Free);
            }
        });
        if (index_ == FLS_OUT_OF_INDEXES) {
            // No slot left in the process: the object is kept for the thread's life and not freed (nor freed by
            // ThreadSlot_FreeCallingThreadObjects).
            thread_local T* fallback = nullptr;
            if (fallback == nullptr) {
                fallback = new T();
            }
            return *fallback;
        }
        void* value = FlsGetValue(index_);
        if (value == nullptr) {
            value = new T();
            FlsSetValue(index_, value);
        }
        return *static_cast<T*>(value);
    }

  private:
    static void WINAPI Free(void* value) { delete static_cast<T*>(value); }

    std::once_flag once_;
    DWORD index_ = FLS_OUT_OF_INDEXES;
};

// A thread's own replacement for a shared object: after Begin, Active gives that thread its copy (taken from the
// shared object at Begin) and every other thread the shared object; End drops the copy. The caller guards the
// shared object as before; the copy is the thread's alone.
template <typename T>
class ThreadCopy {
  public:
    constexpr ThreadCopy() = default;
    ThreadCopy(const ThreadCopy&) = delete;
    ThreadCopy& operator=(const ThreadCopy&) = delete;

    T& Active(T& shared) {
        std::unique_ptr<T>& copy = slot_.Get().copy;
        return copy ? *copy : shared;
    }
    void Begin(const T& shared) { slot_.Get().copy = std::make_unique<T>(shared); }
    void End() { slot_.Get().copy.reset(); }

  private:
    struct Holder {
        std::unique_ptr<T> copy;
    };
    ThreadSlot<Holder> slot_;
};
