// Settings Hub catalogues and signatures: strategy display names, proposed timer names, paper presets, the target's
// name, and the signatures that tell the hub whether a section's controls still show what was staged: the hub's
// own writes keep them equal, a typed change does not.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/presets/strategy_presets.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/hub_controls.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/hub_signatures.h"
#include "trading/hub/settings/preset_selector.h"

namespace {

// A hub page holding the controls of the given ids (edits, or hub check boxes for the check ids). Every change
// notification of a strategy field is taken for the user's edit and marks the console's touched flag, as the hub
// does for its "Strategy + Risk" page (5901 to 5906 stand for the console's 5208 to 5213).
class HubPage {
  public:
    HubPage(std::initializer_list<int32_t> edits, std::initializer_list<int32_t> checks) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SettingsCataloguesTestPage";
        RegisterClassW(&wc);  // fails harmlessly once the class exists
        window_ = CreateWindowExW(0, wc.lpszClassName, L"page", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                  wc.hInstance, nullptr);
        for (const int32_t id : edits) {
            SettingsHub_CreateControl(window_, "EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 200, 24, id);
        }
        for (const int32_t id : checks) {
            SettingsHub_CreateControl(window_, "BUTTON", "check", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 200, 24, id);
        }
    }
    ~HubPage() { DestroyWindow(window_); }
    HubPage(const HubPage&) = delete;
    HubPage& operator=(const HubPage&) = delete;

    HWND hwnd() const { return window_; }
    void Type(int32_t id, const wchar_t* text) const {
        SendMessageW(GetDlgItem(window_, id), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    }
    void Click(int32_t id) const { SendMessageW(GetDlgItem(window_, id), BM_CLICK, 0, 0); }

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE && LOWORD(wp) >= 5901 && LOWORD(wp) <= 5906) {
            KT_MarkTouched(LOWORD(wp) - 5901 + 5208);
        }
        LRESULT result = 0;
        if (SettingsHub_HostControlMessage(msg, wp, lp, result)) {
            return result;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    HWND window_ = nullptr;
};

constexpr int32_t kSectionIQTools = 0;
constexpr int32_t kSectionProvider = 1;
constexpr int32_t kSectionScheduler = 2;
constexpr int32_t kSectionTrading = 3;

class SettingsSignatures : public testing::Test {
  protected:
    void SetUp() override {
        KT_Settings() = KT_ConsoleSettings();
        SettingsHub_Staged() = SettingsHub_StagedValues();
        for (int32_t section = 0; section < 4; ++section) {
            SettingsHub_StoreBaseline(section);
        }
    }
};

}  // namespace

TEST(SettingsCatalogues, StrategyDisplayNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Pullback Continuation"},
        {"  ", "Pullback Continuation"},
        {"Default", "Pullback Continuation"},
        {" KRAKEN_MICRO_SWING_V1 ", "Pullback Continuation"},
        {"  Trend_FOLLOWING ", "Trend Following"},
        {"trend_follow", "Trend Following"},
        {"MEAN_REVERSION", "Mean Reversion"},
        {"custom", "User-defined"},
        {"user_defined", "User-defined"},
        {" Breakout_Retest_V2 ", "breakout retest v2"},
        {"\xC3\x9C"
         "ber_Plan",
         "\xC3\xBC"
         "ber plan"},  // Über_Plan: lower-cased beyond ASCII
    };
    for (const auto& [key, name] : cases) {
        EXPECT_EQ(SettingsHub_StrategyDisplayName(key), name) << key;
    }
}

TEST(SettingsCatalogues, TimerNameFromPrompt) {
    const std::string sixty = "Check the BTC price every hour and tell me when it is xxxxxx";
    ASSERT_EQ(sixty.size(), 60u);
    ASSERT_EQ(sixty[47], ' ');  // the 48th character is a blank, which stays
    std::string umlauts;
    for (int i = 0; i < 50; ++i) {
        umlauts += "\xC3\xA4";  // ä
    }
    const std::pair<std::string, std::string> cases[] = {
        {" \r\n \n\r  \n", ""},
        {"", ""},
        {"a\r\nb\rc\nd", "Timer - a b c d"},
        {"  one    two  \r\n\r\n three ", "Timer - one two three"},
        {sixty, "Timer - " + sixty.substr(0, 48)},
        {umlauts, "Timer - " + umlauts.substr(0, 96)},  // 48 whole characters, none cut in half
    };
    for (const auto& [prompt, name] : cases) {
        EXPECT_EQ(SettingsHub_TimerNameFromPrompt(prompt), name) << prompt;
    }
}

TEST(SettingsCatalogues, PaperPresetsFilledOnce) {
    SettingsHub_InitPaperPresets();
    SettingsHub_PaperPresets[2].feeBps = 99;  // a second fill would put the table's value back
    SettingsHub_InitPaperPresets();
    EXPECT_EQ(SettingsHub_PaperPresetCount, 4);
    EXPECT_EQ(SettingsHub_PaperPresets[2].feeBps, 99);
    SettingsHub_PaperPresets[2].feeBps = 10;

    const SettingsHub_PaperPreset& aggressive = SettingsHub_PaperPresets[3];
    EXPECT_EQ(aggressive.name, "Aggressive (High Risk)");
    EXPECT_EQ(aggressive.startingBalance, "10000");
    EXPECT_EQ(aggressive.feeBps, 5);
    EXPECT_EQ(aggressive.slippageBps, 3);
    EXPECT_EQ(aggressive.minimumNotional, "10");
    struct Flags {
        const char* name;
        int32_t flags[4];
    };
    const Flags expected[] = {{"Conservative (Low Risk)", {1, 1, 0, 0}},
                              {"Moderate (Balanced)", {1, 1, 1, 0}},
                              {"Aggressive (High Risk)", {1, 0, 0, 0}},
                              {"Realistic (Match Account)", {1, 1, 1, 1}}};
    for (int32_t i = 1; i <= 4; ++i) {
        const SettingsHub_PaperPreset& p = SettingsHub_PaperPresets[static_cast<size_t>(i)];
        const Flags& e = expected[i - 1];
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ((std::array<int32_t, 4>{p.realisticMarket, p.bidAskSpread, p.liquidityLimits, p.networkLatency}),
                  (std::array<int32_t, 4>{e.flags[0], e.flags[1], e.flags[2], e.flags[3]}))
            << e.name;
    }
}

TEST(SettingsCatalogues, TargetNames) {
    SettingsHub_RecordTarget(nullptr);
    EXPECT_EQ(SettingsHub_TargetName(), "Main application");

    struct Case {
        std::initializer_list<int32_t> ids;  // the signature controls the window holds
        const char* name;
    };
    const Case cases[] = {
        {{}, "Main application"},
        {{2103}, "Scheduler timer"},
        {{2103, 5201}, "Scheduler timer"},  // the first check that holds decides
        {{5201}, "Trading console"},
        {{7017, 7018, 7019}, "LMChat"},
        {{2003, 2023, 2074, 2228}, "Dialog slot"},
    };
    for (const Case& c : cases) {
        const HubPage target(c.ids, {});
        SettingsHub_RecordTarget(target.hwnd());
        EXPECT_EQ(SettingsHub_CurrentTarget(), target.hwnd());
        EXPECT_EQ(SettingsHub_TargetName(), c.name);
    }
    SettingsHub_RecordTarget(nullptr);
}

TEST(SettingsSignatureTokens, LengthPrefixedSoNoValueRunsIntoTheNext) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "0:|"},
        {"abc", "3:abc|"},
        {"\xC3\xA4", "2:\xC3\xA4|"},  // the length counts bytes
        {"a|1:b", "5:a|1:b|"},
    };
    for (const auto& [value, token] : cases) {
        EXPECT_EQ(SettingsHub_SigToken(value), token);
    }
    EXPECT_NE(SettingsHub_SigToken("a|") + SettingsHub_SigToken("b"),
              SettingsHub_SigToken("a") + SettingsHub_SigToken("|b"));
}

// The staged signature lists every field in its order, flags as 1 or 0, the provider as its canonical id.
TEST_F(SettingsSignatures, StagedSignaturesInFieldOrder) {
    SettingsHub_StagedProvider& p = SettingsHub_Staged().provider;
    p = {"OpenAI", "gpt-x", "", 1, "lm-studio", "vis", "whisper"};
    EXPECT_EQ(SettingsHub_PageSignature(nullptr, kSectionProvider),
              "6:openai|5:gpt-x|0:|1:1|9:lm-studio|3:vis|7:whisper|");

    struct Case {
        const char* enabled;
        const char* persistence;
        const char* flags;
    };
    const Case cases[] = {
        {"", "", "0:|0:|1:1|1:0|"},
        {" FALSE ", "Permanent", "0:|0:|1:0|1:1|"},
        {"no", " true", "0:|0:|1:1|1:1|"},
        {"false", "session", "0:|0:|1:0|1:0|"},
    };
    for (const Case& c : cases) {
        SettingsHub_Staged().scheduler.enabled = c.enabled;
        SettingsHub_Staged().scheduler.persistence = c.persistence;
        EXPECT_EQ(SettingsHub_PageSignature(nullptr, kSectionScheduler).rfind(c.flags, 0), 0u)
            << c.enabled << "/" << c.persistence;
    }
    // The Scheduler signature ends with the IQTools and Provider + Model signatures.
    const std::string tail =
        SettingsHub_PageSignature(nullptr, kSectionIQTools) + SettingsHub_PageSignature(nullptr, kSectionProvider);
    const std::string scheduler = SettingsHub_PageSignature(nullptr, kSectionScheduler);
    EXPECT_EQ(scheduler.substr(scheduler.size() - tail.size()), tail);

    // Section 4 signs as Trading but has no baseline of its own.
    SettingsHub_Staged().trading.riskPct = "2";
    EXPECT_EQ(SettingsHub_PageSignature(nullptr, 4), SettingsHub_PageSignature(nullptr, kSectionTrading));
    const std::string before = SettingsHub_Baseline(kSectionTrading);
    SettingsHub_StoreBaseline(4);
    SettingsHub_StoreBaseline(-1);
    EXPECT_EQ(SettingsHub_Baseline(kSectionTrading), before);
    SettingsHub_StoreBaseline(kSectionTrading);
    EXPECT_NE(SettingsHub_Baseline(kSectionTrading), before);
}

// The hub shows the staged values with its own writes: the section stays unchanged and nothing is touched. A
// typed change, and only a real one, marks it.
TEST_F(SettingsSignatures, OwnWritesLeaveTheSectionUnchangedTypedEditsDoNot) {
    const HubPage page({5901, 5902, 5903, 5904, 5905, 5906, 5701, 5702, 5703, 5704, 5705, 5801, 5802, 5803, 5804},
                       {5706, 7648, 7649, 7650, 7651});
    SettingsHub_StagedTrading& t = SettingsHub_Staged().trading;
    t = {"Trend Following",
         "Fixed \xE2\x82\xAC",
         "1.5",
         "10",
         "2",
         "Kaufe \xC3\xA4 \xE6\x97\xA5\xE6\x9C\xAC",
         "3",
         "250",
         "4",
         "12",
         "30",
         1,
         "10000",
         "10",
         "5",
         "10",
         1,
         0,
         1,
         0};
    SettingsHub_StoreBaseline(kSectionTrading);

    const struct {
        int32_t id;
        const std::string* value;
    } texts[] = {{5901, &t.strategyPreset}, {5902, &t.mmPreset},        {5903, &t.riskPct},
                 {5904, &t.maxDrawdownPct}, {5905, &t.leverage},        {5906, &t.customPrompt},
                 {5701, &t.dailyLossPct},   {5702, &t.dailyLossUsd},    {5703, &t.consecutiveLosses},
                 {5704, &t.tradesPerDay},   {5705, &t.cooldownMinutes}, {5801, &t.startingBalance},
                 {5802, &t.feeBps},         {5803, &t.slippageBps},     {5804, &t.minimumNotional}};
    for (const auto& field : texts) {
        SettingsHub_SetText(page.hwnd(), field.id, *field.value);
    }
    KT_SetCheck(page.hwnd(), 5706, t.hardStop);
    KT_SetCheck(page.hwnd(), 7648, t.realisticMarket);
    KT_SetCheck(page.hwnd(), 7650, t.liquidityLimits);

    EXPECT_EQ(SettingsHub_PageSignature(page.hwnd(), kSectionTrading), SettingsHub_Baseline(kSectionTrading));
    const KT_ConsoleSettings& s = KT_Settings();
    EXPECT_EQ(s.strategy_preset_touched + s.mm_preset_touched + s.risk_touched + s.max_drawdown_touched +
                  s.leverage_touched + s.custom_prompt_touched,
              0);

    // A control created with its text already in it is no edit either.
    const HubPage created({}, {});
    SettingsHub_CreateControl(created.hwnd(), "EDIT", "7", WS_CHILD, 0, 0, 200, 24, 5904);
    EXPECT_EQ(SettingsHub_GetText(created.hwnd(), 5904), "7");
    EXPECT_EQ(s.max_drawdown_touched, 0);

    page.Type(5903, L" ");  // a blank typed after the value: read trimmed, still the same
    EXPECT_EQ(SettingsHub_PageSignature(page.hwnd(), kSectionTrading), SettingsHub_Baseline(kSectionTrading));
    EXPECT_EQ(s.risk_touched, 1);  // but it was the user's edit

    page.Type(5906, L"\u0414");  // a Cyrillic letter typed into the prompt
    EXPECT_NE(SettingsHub_PageSignature(page.hwnd(), kSectionTrading), SettingsHub_Baseline(kSectionTrading));
    SettingsHub_SetText(page.hwnd(), 5906, t.customPrompt);
    EXPECT_EQ(SettingsHub_PageSignature(page.hwnd(), kSectionTrading), SettingsHub_Baseline(kSectionTrading));

    page.Click(7651);  // the user ticks "Network latency"
    EXPECT_NE(SettingsHub_PageSignature(page.hwnd(), kSectionTrading), SettingsHub_Baseline(kSectionTrading));
}

// Provider, models and the BetterPrompt preset shown by the hub's own routines sign as staged; the provider's
// spelling does not matter, a model's case does, and every such change reaches the Scheduler signature too.
TEST_F(SettingsSignatures, ProviderAndIQToolsThroughTheHubsOwnRoutines) {
    IQBP_EnsureCatalog();
    ASSERT_GT(IQBP_CatalogCount(), 1);
    const HubPage page({5501, 5503, 5504, 7636, 7637, 7638, 5421, 5424, 5425, 2168, 5427, 2163, 5428, 2169, 2165, 2166,
                        2170, 2167, 2171, 5459, 5465, 2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109, 2172},
                       {5507, 5422, 5423, 5466, 7652, 7653, 2130, 2178});
    SettingsHub_CreateControl(page.hwnd(), "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 200,
                              kKtPresetListId);
    KT_IqDlg_LoadPresetList(page.hwnd());

    SettingsHub_StagedValues& staged = SettingsHub_Staged();
    staged.provider = {"openai", "GPT-4o Mini", "", 0, "", "", ""};
    staged.iq.pipeline = "CoT > Self-Critique";
    staged.iq.presetKey = "AUTO";
    staged.scheduler.timerName = "Timer - \xE6\x97\xA5\xE6\x9C\xAC";
    for (const int32_t section : {kSectionIQTools, kSectionProvider, kSectionScheduler}) {
        SettingsHub_StoreBaseline(section);
    }

    SettingsHub_SetText(page.hwnd(), 5501, "  OpenAI ");  // a display spelling of the same provider
    SettingsHub_SetText(page.hwnd(), 5503, staged.provider.primaryModel);
    SettingsHub_SetText(page.hwnd(), 5421, staged.iq.pipeline);
    SettingsHub_SetText(page.hwnd(), 2101, staged.scheduler.timerName);
    KT_SetCheck(page.hwnd(), 7652, 1);  // enabled, as the empty staged text means
    KT_IqDlg_FillPresetCombo(page.hwnd(), "auto");
    for (const int32_t section : {kSectionIQTools, kSectionProvider, kSectionScheduler}) {
        EXPECT_EQ(SettingsHub_PageSignature(page.hwnd(), section), SettingsHub_Baseline(section)) << section;
    }

    SettingsHub_SetText(page.hwnd(), 5503, "gpt-4o mini");
    EXPECT_NE(SettingsHub_PageSignature(page.hwnd(), kSectionProvider), SettingsHub_Baseline(kSectionProvider));
    EXPECT_NE(SettingsHub_PageSignature(page.hwnd(), kSectionScheduler), SettingsHub_Baseline(kSectionScheduler));
    SettingsHub_SetText(page.hwnd(), 5503, staged.provider.primaryModel);

    page.Click(5423);  // "Use IQ tools" ticked by the user
    EXPECT_NE(SettingsHub_PageSignature(page.hwnd(), kSectionIQTools), SettingsHub_Baseline(kSectionIQTools));
    EXPECT_NE(SettingsHub_PageSignature(page.hwnd(), kSectionScheduler), SettingsHub_Baseline(kSectionScheduler));
}
