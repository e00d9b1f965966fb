// Shared set-up of the analysis module's tests: a fixed local clock (the exchange clients' clock seam) whose reads
// are counted, and a module record back at its defaults before and after each test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "trading/exchanges/exch_common.h"
#include "trading/hub/analysis_state.h"

namespace aifix {

inline SYSTEMTIME& Local() {
    static SYSTEMTIME t{};
    return t;
}

inline std::atomic<int>& ClockReads() {
    static std::atomic<int> reads{0};
    return reads;
}

inline void FixedClock(SYSTEMTIME* utc, SYSTEMTIME* local) {
    ++ClockReads();
    if (utc != nullptr) {
        *utc = Local();
    }
    if (local != nullptr) {
        *local = Local();
    }
}

// 03-14-2026 at the given local time.
inline void SetLocal(int hour, int minute, int second, int ms) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 14;
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wMilliseconds = static_cast<WORD>(ms);
    Local() = t;
}

class AnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetLocal(10, 0, 0, 0);  // minute 600
        EXCH_SetClockSource(&FixedClock);
        AI_InitDefaults();
    }
    void TearDown() override {
        EXCH_SetClockSource(nullptr);
        AI_InitDefaults();
    }
};

}  // namespace aifix
