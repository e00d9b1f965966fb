// Folder-internal: a lock for sections of a few dozen instructions (the handle table, the node pool), where a
// CRITICAL_SECTION or an SRW lock costs more than the work it guards. It spins briefly, then yields the processor
// to the thread that holds it. Not recursive. A holder that blocks (a rare table growth) only makes the others wait
// longer; a holder must never take the same lock again, so nothing that may allocate from the node pool runs under
// the pool's own locks.
#pragma once

#include <windows.h>

#include <atomic>

namespace ct {

class SpinLock {
  public:
    void lock() noexcept {
        if (!held_.exchange(true, std::memory_order_acquire)) {
            return;
        }
        Wait();
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

  private:
    __attribute__((noinline)) void Wait() noexcept {
        for (int spins = 0; held_.exchange(true, std::memory_order_acquire);) {
            while (held_.load(std::memory_order_relaxed)) {
                if (++spins < 64) {
                    YieldProcessor();
                } else {
                    SwitchToThread();  // the holder may be descheduled: let it run
                }
            }
        }
    }

    std::atomic<bool> held_{false};
};

}  // namespace ct
