// The analysis module's record: defaults, setters with their refusals and status texts, mode and state, the market
// override, the per-thread status, names, the preset table, and the pair and JSON helpers.
#include <gtest/gtest.h>

#include <thread>

#include "analysis_fixture.h"
#include "trading/hub/analysis_state.h"

using aifix::AnalysisTest;

namespace {

// No setter runs before these checks, so the fixture has to hand over a module already at its
// defaults.
TEST_F(AnalysisTest, StartsWithTheDefaults) {
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"IDLE\",\"mode\":\"PAPER\",\"enabled\":1,\"strategy\":\"RSI\"}");
    EXPECT_EQ(AI_GetCapital(), 10000.0);
    EXPECT_EQ(AI_GetReserve(), 0.0);
    EXPECT_EQ(AI_GetAutoStrategy(), 1);
    EXPECT_EQ(AI_GetIndicatorPreset(), 1);
    EXPECT_EQ(AI_GetIndicatorPresetName(), "Wilder Classic");
    EXPECT_EQ(AI_HasMarketOverride(), 0);
    EXPECT_EQ(AI_GetLastErrorCode(), 0);
    // An empty text means no setter has reported yet; a successful one would leave "OK." with the
    // same code 0.
    EXPECT_EQ(AI_GetLastStatusText(), L"");
}

TEST_F(AnalysisTest, SettersRefuseInvalidValuesAndReportThem) {
    struct Case {
        // The setters share one signature, so a pointer lets a single loop drive them all.
        void (*set)(int32_t);
        int32_t value;
        int32_t code;
        const wchar_t* status;
    };
    // The rows sit on the edges of the valid ids: presets 1 to 11, modes 0 to 2, and strategies
    // with a gap between 8 and 99, where 9 is refused.
    const Case cases[] = {
        {&AI_SetIndicatorPreset, 0, 2, L"[AI:AI_SetIndicatorPreset] Error (2): Invalid preset id."},
        {&AI_SetIndicatorPreset, 12, 2, L"[AI:AI_SetIndicatorPreset] Error (2): Invalid preset id."},
        {&AI_SetIndicatorPreset, 1, 0, L"[AI:AI_SetIndicatorPreset]: OK."},
        {&AI_SetIndicatorPreset, 11, 0, L"[AI:AI_SetIndicatorPreset]: OK."},
        {&AI_SetActiveStrategy, 9, 2, L"[AI:AI_SetActiveStrategy] Error (2): Invalid strategy."},
        {&AI_SetActiveStrategy, 0, 2, L"[AI:AI_SetActiveStrategy] Error (2): Invalid strategy."},
        {&AI_SetActiveStrategy, 99, 0, L"[AI:AI_SetActiveStrategy]: OK."},
        {&AI_SetMode, 3, 2, L"[AI:AI_SetMode] Error (2): Invalid mode."},
        {&AI_SetMode, -1, 2, L"[AI:AI_SetMode] Error (2): Invalid mode."},
        {&AI_SetMode, 1, 0, L"[AI:AI_SetMode]: OK."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Accepted rows change the record, so each row starts afresh. Without this, the refused
        // strategy 9 would find preset 11 from the row before it and fail the check for preset 1.
        AI_InitDefaults();
        const std::string before = AI_GetStateJson();
        c.set(c.value);
        EXPECT_EQ(AI_GetLastErrorCode(), c.code);
        EXPECT_EQ(AI_GetLastStatusText(), c.status);
        if (c.code != 0) {
            EXPECT_EQ(AI_GetStateJson(), before);
            // The state JSON carries no preset, so an unwanted preset change would show only here.
            EXPECT_EQ(AI_GetIndicatorPreset(), 1);
        }
    }
}

TEST_F(AnalysisTest, ChoosingAStrategyTurnsAutomaticChoiceOff) {
    AI_SetActiveStrategy(99);
    EXPECT_EQ(AI_GetActiveStrategy(), 99);
    EXPECT_EQ(AI_GetAutoStrategy(), 0);
    // Choosing a strategy changes the record but does not start anything: the state stays idle.
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"IDLE\",\"mode\":\"PAPER\",\"enabled\":1,\"strategy\":\"LLM_TRAINED\"}");
    AI_SetIndicatorPreset(11);
    EXPECT_EQ(AI_GetIndicatorPresetName(), "Volatile");
}

TEST_F(AnalysisTest, ModesMoveTheStateAndStartHonoursTheEnabledFlag) {
    // Setting a mode also moves the state, here from idle to analyzing, without a call to
    // AI_Start.
    AI_SetMode(2);
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"ANALYZING\",\"mode\":\"HYBRID\",\"enabled\":1,\"strategy\":\"RSI\"}");

    AI_SetEnabled(0);
    // A start while disabled still stores the requested mode, but the state ends up idle instead
    // of live trading.
    AI_Start(1);
    EXPECT_EQ(AI_GetMode(), 1);
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"IDLE\",\"mode\":\"LIVE\",\"enabled\":0,\"strategy\":\"RSI\"}");

    AI_SetMode(0);  // moves the state even while disabled
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"PAPER_TRADING\",\"mode\":\"PAPER\",\"enabled\":0,\"strategy\":\"RSI\"}");

    // Any nonzero flag is stored as 1, as the JSON below shows.
    AI_SetEnabled(7);
    AI_SetIndicatorPreset(0);  // a refusal whose status the invalid start must leave alone
    AI_Start(5);
    // Code 2 is still the refused preset's. Had the start gone through a reporting mode setter, an
    // accepted mode would have reset the code to 0.
    EXPECT_EQ(AI_GetLastErrorCode(), 2);
    EXPECT_EQ(AI_GetMode(), 0);
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"PAPER_TRADING\",\"mode\":\"PAPER\",\"enabled\":1,\"strategy\":\"RSI\"}");
    AI_Start(1);
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"LIVE_TRADING\",\"mode\":\"LIVE\",\"enabled\":1,\"strategy\":\"RSI\"}");
    // Stopping resets only the state; the mode stays live and the module stays enabled.
    AI_Stop();
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"IDLE\",\"mode\":\"LIVE\",\"enabled\":1,\"strategy\":\"RSI\"}");
}

TEST_F(AnalysisTest, AmountsAreNeverNegative) {
    // Negative amounts are not refused like a bad mode or preset; they are stored as zero.
    AI_SetCapital(-5);
    AI_SetReserve(-0.01);
    EXPECT_EQ(AI_GetCapital(), 0.0);
    EXPECT_EQ(AI_GetReserve(), 0.0);
    AI_SetCapital(250.5);
    AI_SetReserve(12);
    EXPECT_EQ(AI_GetCapital(), 250.5);
    EXPECT_EQ(AI_GetReserve(), 12.0);
}

TEST_F(AnalysisTest, OverrideIsClampedAndAppliesToItsPairOnly) {
    // Each number is out of range on purpose: RSI 150 is cut to 100, trend -45 to -30 and
    // volatility -3 to 0. The pair is normalized before it is stored, so the lookup by "ETH/USDT"
    // finds it.
    AI_SetMarketOverride(" eth-usdt ", 150, -45, -3, "  ");
    EXPECT_EQ(AI_HasMarketOverride(), 1);
    // None of the expected results is -1, so an output that was not written shows up.
    double rsi = -1, trend = -1, volatility = -1;
    // The values checked next mean nothing without a match, so a failure ends the test here.
    ASSERT_TRUE(INT_AI_OverrideFor("ETH/USDT", rsi, trend, volatility));
    EXPECT_EQ(rsi, 100.0);
    EXPECT_EQ(trend, -30.0);
    EXPECT_EQ(volatility, 0.0);
    EXPECT_FALSE(INT_AI_OverrideFor("BTC/USDT", rsi, trend, volatility));

    AI_ClearMarketOverride();
    EXPECT_EQ(AI_HasMarketOverride(), 0);
    EXPECT_FALSE(INT_AI_OverrideFor("ETH/USDT", rsi, trend, volatility));
}

TEST_F(AnalysisTest, StatusBelongsToTheCallingThread) {
    // The calling thread gets an OK status first, so that the worker's error would visibly
    // overwrite it if the two shared one record.
    AI_SetMode(1);
    std::wstring other;
    int32_t otherCode = -1;
    // The worker must read its status itself, since a per-thread status cannot be seen from
    // outside and is gone once the thread ends.
    std::thread worker([&] {
        AI_SetIndicatorPreset(42);
        otherCode = AI_GetLastErrorCode();
        other = AI_GetLastStatusText();
    });
    // The join comes before any read of the captured variables; without it the two threads would
    // race on them.
    worker.join();
    EXPECT_EQ(otherCode, 2);
    EXPECT_EQ(other, L"[AI:AI_SetIndicatorPreset] Error (2): Invalid preset id.");
    EXPECT_EQ(AI_GetLastErrorCode(), 0);
    EXPECT_EQ(AI_GetLastStatusText(), L"[AI:AI_SetMode]: OK.");
}

TEST(AnalysisNames, NamesAndValidity) {
    EXPECT_EQ(AI_StrategyName(4), "MA_CROSSOVER");
    EXPECT_EQ(AI_StrategyName(99), "LLM_TRAINED");
    // Strategy ids are 1 to 8 and 99. Ids in the gap have no name, and 98 is refused below for the
    // same reason.
    EXPECT_EQ(AI_StrategyName(9), "UNKNOWN");
    EXPECT_EQ(AI_ModeName(2), "HYBRID");
    EXPECT_EQ(AI_ModeName(3), "UNKNOWN");
    EXPECT_EQ(AI_StateName(4), "LEARNING");
    EXPECT_EQ(AI_StateName(-1), "UNKNOWN");
    // Unlike the other name lookups, an unknown preset id is called "Default", matching the
    // fallback column its getters read.
    EXPECT_EQ(AI_PresetName(0), "Default");
    EXPECT_EQ(AI_PresetName(12), "Default");
    EXPECT_EQ(AI_PresetName(6), "Halbrook");
    EXPECT_TRUE(AI_IsValidStrategy(8));
    EXPECT_FALSE(AI_IsValidStrategy(98));
}

TEST(AnalysisPresets, GettersReadTheirColumn) {
    // The rows below fill these members by position. Many share a type, so swapping two of them
    // would still compile and compare the wrong columns.
    struct Case {
        int32_t id;
        int32_t rsiPeriod, oversold, macdFast, macdSlow, macdSignal, maFast, maSlow, maType, bollingerPeriod;
        double bollingerK, signalBand, atrMultiplier;
        int32_t stochPeriod, stochSmooth, stochOversold;
    };
    // The fallback column differs from preset 1 only in its moving averages, 9/21 against 18/40,
    // so those two values tell the columns apart.
    const Case cases[] = {
        {1, 14, 30, 12, 26, 9, 18, 40, 2, 20, 2.0, 0.5, 2.0, 14, 3, 20},
        {6, 10, 20, 12, 26, 9, 9, 21, 2, 20, 2.0, 0.5, 2.0, 10, 3, 10},
        {7, 10, 25, 5, 35, 5, 9, 21, 2, 20, 2.0, 0.5, 2.5, 14, 3, 20},
        {9, 21, 35, 8, 17, 9, 9, 21, 2, 20, 2.5, 0.3, 1.5, 21, 5, 25},
        {10, 21, 30, 8, 21, 5, 20, 50, 1, 25, 2.0, 0.5, 2.0, 14, 3, 20},
        {11, 14, 30, 12, 26, 9, 9, 21, 2, 10, 2.5, 1.0, 2.0, 14, 3, 20},
        {0, 14, 30, 12, 26, 9, 9, 21, 2, 20, 2.0, 0.5, 2.0, 14, 3, 20},   // other ids: the default column
        {12, 14, 30, 12, 26, 9, 9, 21, 2, 20, 2.0, 0.5, 2.0, 14, 3, 20},  // not preset 1's column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(AI_PresetRsiPeriod(c.id), c.rsiPeriod);
        EXPECT_EQ(AI_PresetRsiOversold(c.id), c.oversold);
        EXPECT_EQ(AI_PresetMacdFast(c.id), c.macdFast);
        EXPECT_EQ(AI_PresetMacdSlow(c.id), c.macdSlow);
        EXPECT_EQ(AI_PresetMacdSignal(c.id), c.macdSignal);
        EXPECT_EQ(AI_PresetMaFast(c.id), c.maFast);
        EXPECT_EQ(AI_PresetMaSlow(c.id), c.maSlow);
        EXPECT_EQ(AI_PresetMaType(c.id), c.maType);
        EXPECT_EQ(AI_PresetBollingerPeriod(c.id), c.bollingerPeriod);
        // The doubles are table constants rather than computed results, which is why exact
        // comparison works.
        EXPECT_EQ(AI_PresetBollingerK(c.id), c.bollingerK);
        EXPECT_EQ(AI_PresetSignalBand(c.id), c.signalBand);
        EXPECT_EQ(AI_PresetAtrMultiplier(c.id), c.atrMultiplier);
        EXPECT_EQ(AI_PresetStochPeriod(c.id), c.stochPeriod);
        EXPECT_EQ(AI_PresetStochSmooth(c.id), c.stochSmooth);
        EXPECT_EQ(AI_PresetStochOversold(c.id), c.stochOversold);
    }
    // The remaining getters get one check each. Upper levels mirror the lower ones around 50:
    // preset 6 has RSI 20 and 80, and stochastic 10 and 90.
    EXPECT_EQ(AI_PresetRsiOverbought(6), 80);
    EXPECT_EQ(AI_PresetRsiDeepOversold(7), 15);
    EXPECT_EQ(AI_PresetRsiDeepOverbought(9), 75);
    EXPECT_EQ(AI_PresetAtrPeriod(10), 21);
    EXPECT_EQ(AI_PresetStochOverbought(6), 90);
}

TEST(AnalysisHelpers, NormalizesPairs) {
    // Outer blanks go, letters are raised, and a run of slashes, backslashes or dashes becomes one
    // slash. Nothing left means BTC/USDT, so callers get a usable pair even from empty input.
    const std::pair<std::string, std::string> cases[] = {
        {" eth-usdt ", "ETH/USDT"}, {"btc\\\\usd", "BTC/USD"},  {"", "BTC/USDT"}, {"   ", "BTC/USDT"},
        {"a//-\\b", "A/B"},         {"\tsol usd", "\tSOL USD"},  // tabs and inner blanks stay
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(AI_NormalizePair(in), out);
        // The key has to equal the normalized name, or two spellings of one pair would be looked
        // up as different pairs.
        EXPECT_EQ(AI_PairKey(in), out);
    }
}

TEST(AnalysisHelpers, EscapesJson) {
    // CR followed by LF counts as one line break, while either one alone gives a break of its own.
    // A tab becomes a blank instead of an escape.
    const std::pair<std::string, std::string> cases[] = {
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},
        {"one\r\ntwo", "one\\ntwo"},
        {"a\rb\nc", "a\\nb\\nc"},
        {"\n\r", "\\n\\n"},  // LF then CR is not a pair
        {"x\ty", "x y"},
        {std::string("\x01", 1), std::string("\x01", 1)},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(AI_JsonEscape(in), out);
    }
}

TEST(AnalysisHelpers, Clamps) {
    EXPECT_EQ(AI_Clamp(-1, 0, 5), 0.0);
    EXPECT_EQ(AI_Clamp(9, 0, 5), 5.0);
    EXPECT_EQ(AI_Clamp(2.5, 0, 5), 2.5);
}

}  // namespace
