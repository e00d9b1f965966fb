// Model population of the arena's slots from the LM Studio fake (tests/ai/local/peers/fake_lmstudio.py), the wait
// for a loading model, the cloud slot's state, the Use-box rule, the token-limit lists and the IQ controls, on a
// small window holding the controls they read; and the pure model-name list operations.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "ai/providers/openai_settings.h"
#include "config/credentials.h"
#include "tests/ui/arena/arena_form_fixture.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_models.h"
#include "ui/arena/arena_slots.h"

namespace {

constexpr int32_t kStatus = 2111;
constexpr char kRefreshed[] = "LM Studio: models refreshed.";

// --- model name lists

TEST(ArenaModelList, AddModelNameCleansAndRefuses) {
    struct Case {
        const char* id;
        const char* added;  // nullptr: refused
    };
    const Case cases[] = {
        {"  \"openai\\/gpt-4o\"  ", "openai/gpt-4o"},
        {"meta\\u002Fllama", "meta/llama"},
        {"\"", "\""},                // a lone quote is no quoted text
        {"OPENAI/GPT-4O", nullptr},  // the same id in other case
        {"none", nullptr},
        {"Null", nullptr},
        {"n/a", nullptr},
        {"<Auto>", nullptr},
        {"<anything", nullptr},
        {"  \"\"  ", nullptr},
        {"\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C", "\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C"},
        {"\xD0\x9C\xD0\x9E\xD0\x94\xD0\x95\xD0\x9B\xD0\xAC", nullptr},  // Cyrillic in other case
    };
    DialogModelList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const size_t before = list.names.size();
        EXPECT_EQ(DialogForm_AddModelName(list, c.id), c.added != nullptr);
        if (c.added != nullptr) {
            ASSERT_EQ(list.names.size(), before + 1);
            EXPECT_EQ(list.names.back(), c.added);
        }
    }
    DialogModelList small;
    small.capacity = 2;
    EXPECT_TRUE(DialogForm_AddModelName(small, "a"));
    EXPECT_TRUE(DialogForm_AddModelName(small, "b"));
    EXPECT_FALSE(DialogForm_AddModelName(small, "c"));  // a full list drops the rest
}

TEST(ArenaModelList, RawScanTakesQuotedIdValues) {
    DialogModelList list;
    DialogForm_ScanModelIds(list,
                            "<html> \"ID\" :\r\n\t \"m-one\", \"id\": 5, \"id\":\"\", \"Id\": \"vendor\\/m-two\"}"
                            " \"id\": \"m-one\" \"id\": \"m-three",
                            500);
    EXPECT_EQ(list.names, (std::vector<std::string>{"m-one", "vendor/m-two"}));  // no closing quote: the scan ends

    DialogModelList limited;
    DialogForm_ScanModelIds(limited, R"({"id":"a"},{"id":"b"},{"id":"c"})", 2);
    EXPECT_EQ(limited.names, (std::vector<std::string>{"a", "b"}));
}

TEST(ArenaModelList, FreeModelsSortFirstEachGroupWithoutRegardToCase) {
    DialogModelList list;
    list.names = {"b-model", "x:free", "A-model", "Y:FREE", "c"};
    DialogForm_SortModelNames(list);
    EXPECT_EQ(list.names, (std::vector<std::string>{"x:free", "Y:FREE", "A-model", "b-model", "c"}));
}

// --- population from the fake

struct SlotSetup {
    const char* provider;
    const char* model;
};

class ArenaModels : public ::testing::Test {
  protected:
    void SetUp() override {
        lmsfix::InitJson();
        ASSERT_TRUE(fake().Start()) << "fake LM Studio did not start";
        fake().Setup(R"({"models":[]})");
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);
        lmsfix::SetToken("");
        HTP_SetApiKey("");
        LMS_Init(fake().ApiBase());
        form_.Slots();
        for (int32_t id : {kStatus, 2036, 2075, 2039}) {
            form_.Add(L"STATIC", id);
        }
        form_.Combo(2221, {});
        form_.Combo(2223, {});
    }
    void TearDown() override { INT_HTP_SetCacheClock(nullptr); }

    lmsfix::FakeLmStudio& fake() { return lmsfix::FakeLmStudio::Get(); }
    HWND hwnd() const { return form_.hwnd(); }
    std::string Text(int32_t id) const { return DialogForm_GetCtlText(hwnd(), id); }
    void SetSlot(int32_t slot, const SlotSetup& s) const {
        DialogForm_SetCtlText(hwnd(), DialogForm_ProviderStoreId(slot), s.provider);
        DialogForm_SetCtlText(hwnd(), DialogForm_ModelStoreId(slot), s.model);
    }
    std::string Model(int32_t slot) const { return Text(DialogForm_ModelStoreId(slot)); }

    ArenaForm form_;
};

// The LM Studio fake lists "zeta" and "alpha" as loaded (in that order) and "beta" as on disk.
constexpr char kTwoLoaded[] = R"({"models":[{"key":"zeta","instances":[{"id":"zeta"}]},)"
                              R"({"key":"alpha","instances":[{"id":"alpha"}]},{"key":"beta"}]})";

TEST_F(ArenaModels, LoadedModelsGoToTheLocalSlotsAndTheClientKeepsItsServer) {
    fake().Setup(kTwoLoaded);
    SetSlot(1, {"local", "beta"});
    SetSlot(2, {"local", "gamma"});
    DialogForm_SetCheck(hwnd(), 2021, 1);
    PopLM(hwnd());
    EXPECT_EQ(Model(1), "zeta");
    EXPECT_EQ(Model(2), "alpha");
    EXPECT_EQ(Text(2003), "LM-Studio: zeta");
    EXPECT_EQ(Text(2043), "Zeta");  // the default name followed the model
    EXPECT_EQ(Text(kStatus), kRefreshed);
    EXPECT_EQ(INT_LMS_BaseUrl(), fake().ApiBase());  // not moved to the default endpoint

    DialogForm_SetCheck(hwnd(), 2021, 0);  // B not in use: it keeps its own real model
    SetSlot(2, {"local", "gamma"});
    PopLM(hwnd());
    EXPECT_EQ(Model(2), "gamma");
}

TEST_F(ArenaModels, SlotTargetsByProviderUseAndKnownModels) {
    struct Case {
        const char* name;
        const char* models;
        SlotSetup a, b;
        bool useB;
        const char* modelA;
        const char* modelB;
    };
    const Case cases[] = {
        {"one loaded: B takes the first other known model",
         R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]},{"key":"mistral"},{"key":"llama"}]})",
         {"local", ""},
         {"local", ""},
         true,
         "qwen",
         "llama"},
        {"one model known: B shares it",
         R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]}]})",
         {"local", ""},
         {"local", ""},
         true,
         "qwen",
         "qwen"},
        {"nothing loaded: free models sort first",
         R"({"models":[{"key":"a"},{"key":"x:free"}]})",
         {"local", ""},
         {"local", ""},
         true,
         "x:free",
         "a"},
        {"nothing known: real models stay, none else",
         R"({"models":[]})",
         {"local", "keep-a"},
         {"local", ""},
         true,
         "keep-a",
         "<None>"},
        {"a cloud slot A keeps its model",
         R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]}]})",
         {"openai", "gpt-4o"},
         {"local", ""},
         true,
         "gpt-4o",
         "qwen"},
        {"a cloud slot B keeps its model",
         R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]}]})",
         {"local", ""},
         {"openrouter", "meta/llama-3"},
         true,
         "qwen",
         "meta/llama-3"},
        {"B not in use without a model",
         R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]}]})",
         {"local", ""},
         {"local", "<None>"},
         false,
         "qwen",
         "<None>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().Setup(c.models);
        SetSlot(1, c.a);
        SetSlot(2, c.b);
        DialogForm_SetCheck(hwnd(), 2021, c.useB ? 1 : 0);
        PopLM(hwnd());
        EXPECT_EQ(Model(1), c.modelA);
        EXPECT_EQ(Model(2), c.modelB);
        EXPECT_EQ(Text(kStatus), kRefreshed);
    }
}

// A loaded-models answer that is not JSON: its ids count as known models, none as loaded.
TEST_F(ArenaModels, AnswersThatAreNotJsonAreScannedForIds) {
    fake().Queue("/api/v0/models", 200, R"(models: "id": "n-raw", "id" : "m-raw")", 2);
    SetSlot(1, {"local", "keep-me"});
    SetSlot(2, {"local", ""});
    DialogForm_SetCheck(hwnd(), 2021, 1);
    PopLM(hwnd());
    EXPECT_EQ(Model(1), "keep-me");
    EXPECT_EQ(Model(2), "m-raw");  // sorted, and other than A's

    SetSlot(1, {"local", ""});
    SetSlot(2, {"local", ""});
    PopLM(hwnd());
    EXPECT_EQ(Model(1), "m-raw");
    EXPECT_EQ(Model(2), "n-raw");
}

TEST_F(ArenaModels, AnUnreachableServerKeepsRealModelsAndSaysSo) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(testenv::ClosedPort()) + "/v1";
    LMS_Init(closed);
    SetSlot(1, {"local", "keep-a"});
    SetSlot(2, {"local", "none"});
    PopLM(hwnd());
    EXPECT_EQ(Model(1), "keep-a");
    EXPECT_EQ(Model(2), "<None>");
    EXPECT_EQ(Text(kStatus), "LM Studio: not reachable at " + closed + ".");
    EXPECT_EQ(INT_LMS_BaseUrl(), closed);
}

// The short time-outs bound a slow answer; afterwards all four are back as they were, "no limit" included.
TEST_F(ArenaModels, PopulationUsesShortTimeoutsAndPutsAllFourBack) {
    fake().Setup(kTwoLoaded);
    fake().QueueWith("/v1/models", 200, R"({"data":[{"id":"late"}]})", "\"delay_ms\":8000");
    HTP_SetTimeouts(-1, 1234, 5678, -1);
    const ULONGLONG start = GetTickCount64();
    PopLM(hwnd());
    EXPECT_LT(GetTickCount64() - start, 6000u);
    EXPECT_EQ(Model(1), "zeta");
    EXPECT_EQ(HTP_GetResolveTimeout(), 0);
    EXPECT_EQ(HTP_GetConnectTimeout(), 1234);
    EXPECT_EQ(HTP_GetSendTimeout(), 5678);
    EXPECT_EQ(HTP_GetReceiveTimeout(), 0);
    HTP_SetTimeouts(0, 0, 0, 0);
}

// The poll starts once per program run: this is the only test in which LM Studio answers without models.
TEST_F(ArenaModels, ALoadingServerStartsThePollOnceAndThePollPopulatesWhenReady) {
    fake().Setup(kTwoLoaded);
    fake().Queue("/api/v0/models", 200, "", 2);
    PopLM(hwnd());
    EXPECT_EQ(Text(kStatus), "LM Studio: waiting for model to finish loading... (models will appear when ready)");
    EXPECT_TRUE(KillTimer(hwnd(), kDialogTimerModelPoll));
    SetTimer(hwnd(), kDialogTimerModelPoll, 5000, nullptr);

    PopLM(hwnd());  // a second refresh while still loading: no second poll, no waiting message
    EXPECT_EQ(Text(kStatus), kRefreshed);

    fake().Queue("/api/v0/models", 200, "   ", 1);
    EXPECT_FALSE(DialogForm_OnModelPollTimer(hwnd()));
    EXPECT_EQ(Text(kStatus), "LM Studio: waiting for model to finish loading...");
    EXPECT_TRUE(DialogForm_OnModelPollTimer(hwnd()));
    EXPECT_EQ(Text(kStatus), "LM Studio: model loaded; models refreshed.");
    EXPECT_EQ(Model(1), "zeta");
    EXPECT_FALSE(KillTimer(hwnd(), kDialogTimerModelPoll));  // the poll stopped itself
    EXPECT_EQ(DialogForm_CountUsedSlots(hwnd()), 1);         // Use A was checked for want of any
}

TEST_F(ArenaModels, DeferredPopulationRunsOnceAndLeavesOneSlotInUse) {
    fake().Setup(kTwoLoaded);
    DialogForm_SetSlotTokenLimit(1, 0);
    DialogForm_ScheduleModelPopulation(hwnd());
    DialogForm_RunModelPopulation(hwnd());
    EXPECT_FALSE(KillTimer(hwnd(), kDialogTimerModelPopulation));
    EXPECT_EQ(Model(1), "zeta");
    EXPECT_TRUE(DialogForm_GetCheck(hwnd(), 2020));
    EXPECT_EQ(Text(2221), "2048");
    EXPECT_TRUE(DialogForm_SlotCKeyFlag());  // slot C on the local server needs no key
}

// --- cloud state

class ArenaCloud : public ArenaModels {
  protected:
    void SetUp() override {
        ArenaModels::SetUp();
        saved_ = AIU_GetAPI_Key();
        MCP_Config_ClearProviderKeys();
        AIU_SetAPI_Key("");
        _wputenv(L"OPENAI_API_KEY=");
    }
    void TearDown() override {
        MCP_Config_ClearProviderKeys();
        AIU_SetAPI_Key(saved_);
        ArenaModels::TearDown();
    }
    bool Enabled(int32_t id) const { return IsWindowEnabled(GetDlgItem(hwnd(), id)) != FALSE; }
    bool Visible(int32_t id) const { return IsWindowVisible(GetDlgItem(hwnd(), id)) != FALSE; }
    std::string saved_;
};

TEST_F(ArenaCloud, SlotCRowFollowsItsUseBoxAndItsProvidersKey) {
    DialogForm_SetCheck(hwnd(), 2020, 1);
    DialogForm_ShowCtl(hwnd(), 2074, 0);
    DialogForm_SetCtlText(hwnd(), DialogForm_ProviderStoreId(3), "OpenAI");
    DialogForm_SetCtlText(hwnd(), DialogForm_ModelStoreId(3), "gpt-4o");
    DialogForm_RefreshCloudState(hwnd());
    EXPECT_FALSE(DialogForm_SlotCKeyFlag());
    EXPECT_EQ(Text(2036), "Cloud:");
    EXPECT_EQ(Text(DialogForm_ProviderStoreId(3)), "openai");  // re-stored canonical
    EXPECT_EQ(Text(2074), "OpenAI: gpt-4o");
    EXPECT_TRUE(Visible(2074));
    EXPECT_FALSE(Visible(2023));
    EXPECT_FALSE(Enabled(2023));
    EXPECT_TRUE(Enabled(2003));
    EXPECT_FALSE(Enabled(2004));
    EXPECT_TRUE(Enabled(2022));
    for (int32_t id : {2074, 2045, 2026, 2048, 2051, 2054, 2059, 2062}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }

    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, "sk-test");
    DialogForm_SetCheck(hwnd(), 2022, 1);
    DialogForm_RefreshCloudState(hwnd());
    EXPECT_TRUE(DialogForm_SlotCKeyFlag());
    for (int32_t id : {2074, 2045, 2026, 2048, 2051, 2054, 2059, 2062}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    MCP_Config_ClearProviderKeys();
    PopOpenAI(hwnd());
    EXPECT_FALSE(DialogForm_SlotCKeyFlag());
}

// --- slots in use, token limits, IQ controls

TEST_F(ArenaModels, OneUseBoxStaysChecked) {
    struct Case {
        bool a, b, c;
        int32_t clicked;
        bool wantA, wantB, wantC;
    };
    const Case cases[] = {
        {false, false, false, 2022, false, false, true},  // the box just clicked off comes back
        {false, false, false, 0, true, false, false},
        {false, false, false, 2030, true, false, false},  // not a Use box
        {false, true, false, 2022, false, true, false},   // one in use already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        DialogForm_SetCheck(hwnd(), 2020, c.a);
        DialogForm_SetCheck(hwnd(), 2021, c.b);
        DialogForm_SetCheck(hwnd(), 2022, c.c);
        DialogForm_EnsureOneSlotUsed(hwnd(), c.clicked);
        EXPECT_EQ(DialogForm_GetCheck(hwnd(), 2020), c.wantA);
        EXPECT_EQ(DialogForm_GetCheck(hwnd(), 2021), c.wantB);
        EXPECT_EQ(DialogForm_GetCheck(hwnd(), 2022), c.wantC);
        EXPECT_EQ(DialogForm_CountUsedSlots(hwnd()), 1);
    }
}

TEST_F(ArenaModels, TokenLimitListsOfferNineSizesAndSelectTheLimit) {
    DialogForm_SetSlotTokenLimit(1, 0);
    DialogForm_SetSlotTokenLimit(2, 3000);
    DialogForm_FillMaxTokenLists(hwnd());
    DialogForm_FillMaxTokenLists(hwnd());  // refilled, not doubled
    EXPECT_EQ(DialogForm_SlotTokenLimit(1), 2048);
    EXPECT_EQ(Text(2221), "2048");
    EXPECT_EQ(Text(2223), "512");  // no such entry: the first
    EXPECT_EQ(DialogForm_SlotTokenLimit(2), 3000);
    const HWND list = GetDlgItem(hwnd(), 2221);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 9);
    DialogForm_SelectComboText(hwnd(), 2221, "131072");
    DialogForm_OnMaxTokenListChanged(hwnd(), 2221);
    EXPECT_EQ(DialogForm_SlotTokenLimit(1), 131072);
    EXPECT_EQ(DialogForm_SlotTokenLimit(3), 0);
}

TEST_F(ArenaModels, AddIqSetsTheDefaultOptionsOrTheLegacyModes) {
    DialogForm_SetSlotIQConfig(hwnd(), 2024, "IQCFG|chain=multivote");
    AddIQ(hwnd(), 2024);
    EXPECT_EQ(DialogForm_GetSlotIQConfig(hwnd(), 2024), IQCFG_Default());
    form_.Combo(2300, {L"stale"});
    AddIQ(hwnd(), 2300);
    const HWND modes = GetDlgItem(hwnd(), 2300);
    EXPECT_EQ(SendMessageW(modes, CB_GETCOUNT, 0, 0), 8);
    EXPECT_EQ(Text(2300), "direct");
    AddIQ(hwnd(), 2999);  // missing: skipped
}

}  // namespace
