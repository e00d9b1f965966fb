// Learning cycle tests: a scratch program folder (ASCII, so that the paper folder can be made), a fixed local clock
// for the synthetic market, empty learning records and console settings, and helpers to write the paper ledger and
// read the learning files.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/plain_text.h"
#include "support/test_env.h"
#include "trading/console/kt_fixture.h"
#include "trading/console/kt_paper.h"
#include "trading/hub/analysis_fixture.h"
#include "trading/hub/learning/learning_files.h"

namespace cyclefix {

// Ledger text under the console's header; each row is "action,pair,notional,equity,note" and gets a timestamp
// column, the price, quantity, fee, slippage and cash columns, and ids, as the paper executor writes them.
inline std::string LedgerRow(int index,
                             const std::string& action,
                             const std::string& pair,
                             double equity,
                             const std::string& note = "") {
    return "12-01-2026 10:" + std::to_string(10 + index % 50) + ":00," + action + "," + pair +
           ",100.00000000,0.10000000,10.00,0.01,0.00,500.00," + std::to_string(equity) + ",S1,T1," + note;
}

inline std::string Ledger(std::initializer_list<std::string> rows, const std::string& lineEnd = "\r\n") {
    std::string text = "ts,action,pair,price,qty,notional,fee,slippage,cash,equity,session_id,active_timer_id,note";
    for (const std::string& row : rows) {
        text += lineEnd + row;
    }
    return text + lineEnd;
}

inline void WriteLedger(const std::string& text) {
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(INT_KT_PaperLedgerPath()), text));
}

// A ledger of trades with these equities, oldest first, alternating buy and sell on BTC/USD.
inline std::string EquityLedger(std::initializer_list<double> equities) {
    std::string text = Ledger({});
    int index = 0;
    for (double equity : equities) {
        text += LedgerRow(index, index % 2 == 0 ? "buy" : "sell", "BTC/USD", equity) + "\r\n";
        ++index;
    }
    return text;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(path), bytes)) << path;
}

inline std::string ReadFile(const std::string& path) {
    return testenv::ReadBytes(plain::Wide(path));
}

class CycleTest : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        ktfix::ConsoleTest::SetUp();
        aifix::SetLocal(10, 0, 0, 0);
        EXCH_SetClockSource(&aifix::FixedClock);
        AI_InitDefaults();
        KT_Learning_SetSettings(KT_LearningSettings());
        KT_Learning_SetLastCycle(KT_LearningLastCycle());
        KT_Learning_NormalizeSettings();
    }
    void TearDown() override {
        EXCH_SetClockSource(nullptr);
        AI_InitDefaults();
    }
    ktfix::ScratchProgramFolder folder_{L"learning-cycle"};
};

}  // namespace cyclefix
