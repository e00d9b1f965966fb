// Folder-internal: the per-operation guard of the LM Studio client. Operations that must not interleave (the
// initialisation, the model detection, the one-shot chat, the in-flight counter) each own one flag; a second
// caller waits, yielding its time slice, until the running call has returned. Not re-entrant: an operation never
// calls itself.
#pragma once

#include <windows.h>

#include <atomic>

namespace lmsguard {

using OpFlag = std::atomic<bool>;

class OpGuard {
  public:
    explicit OpGuard(OpFlag& flag) : flag_(flag) {
        while (flag_.exchange(true, std::memory_order_acquire)) {
            SwitchToThread();
        }
    }
    ~OpGuard() { flag_.store(false, std::memory_order_release); }
    OpGuard(const OpGuard&) = delete;
    OpGuard& operator=(const OpGuard&) = delete;

  private:
    OpFlag& flag_;
};

}  // namespace lmsguard
