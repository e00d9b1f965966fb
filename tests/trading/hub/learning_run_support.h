// Learning run tests: windows that collect the run's posted messages, and a check that the learning lock is free,
// made from another thread (the calling thread may be the one that would hold it).
#pragma once

#include <windows.h>

#include <chrono>
#include <future>
#include <utility>
#include <vector>

#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_run.h"

namespace runfix {

inline bool LockIsFree() {
    return std::async(std::launch::async,
                      [] {
                          if (!KT_Learning_Lock().try_lock()) {
                              return false;
                          }
                          KT_Learning_Lock().unlock();
                          return true;
                      })
        .get();
}

using Posted = std::vector<std::pair<UINT, WPARAM>>;

// A hidden top-level window of this thread that receives the run's messages.
class MessageWindow {
  public:
    MessageWindow()
        : window_(CreateWindowExA(0,
                                  "STATIC",
                                  "learning",
                                  WS_POPUP,
                                  0,
                                  0,
                                  10,
                                  10,
                                  nullptr,
                                  nullptr,
                                  GetModuleHandleA(nullptr),
                                  nullptr)) {}
    ~MessageWindow() { Destroy(); }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    HWND hwnd() const { return window_; }
    void Destroy() {
        if (window_ != nullptr) {
            DestroyWindow(window_);
            window_ = nullptr;
        }
    }

  private:
    HWND window_;
};

// The learning messages waiting for the window, in the order they were posted.
inline Posted Drain(HWND window) {
    Posted posted;
    MSG msg;
    while (PeekMessageW(&msg, window, WM_KT_LEARNING_PROGRESS, WM_KT_LEARNING_DONE, PM_REMOVE)) {
        posted.emplace_back(msg.message, msg.wParam);
    }
    return posted;
}

// Pumps this thread's messages (a worker may read this thread's controls) until the done message for the run
// reaches the window; false after the deadline. Every learning message seen is added to `seen`.
inline bool WaitForDone(HWND window, int32_t runId, Posted& seen, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == window && (msg.message == WM_KT_LEARNING_PROGRESS || msg.message == WM_KT_LEARNING_DONE)) {
                seen.emplace_back(msg.message, msg.wParam);
                if (msg.message == WM_KT_LEARNING_DONE && msg.wParam == static_cast<WPARAM>(runId)) {
                    return true;
                }
                continue;
            }
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

}  // namespace runfix
