#include "shell/ready_wait.h"

#include "core/base_msg.h"

namespace {

constexpr DWORD kRoundMs = 20;

// False when a WM_QUIT was met (and posted again).
bool DispatchPending() {
    while (BAS_DispatchOneKeepingQuit()) {
    }
    MSG msg;
    return !PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
}

}  // namespace

bool INT_WaitUntilReady(int32_t limitMs, const std::function<bool()>& ready) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limitMs > 0 ? limitMs : 0);
    for (;;) {
        if (!DispatchPending()) {
            return ready();
        }
        if (ready()) {
            return true;
        }
        if (GetTickCount64() > deadline) {
            return false;
        }
        // Wakes early for new input, which the next round dispatches; nothing is taken from the queue here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kRoundMs, QS_ALLINPUT);
    }
}

void INT_PumpFor(int32_t ms) {
    INT_WaitUntilReady(ms, [] { return false; });
}
