// Provider, model and vision combos of the IQTools page: selectors and guard words, and the combos filled from the
// LM Studio, OpenAI and OpenRouter fakes with the saved choices from the memory store.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "ai/local/lms_routing.h"
#include "ai/providers/openai_fixture.h"
#include "ai/providers/openrouter/openrouter_fixture.h"
#include "st_fixture.h"
#include "ui/iq/st_combos.h"
#include "ui/iq/st_models.h"
#include "ui/iq/st_page.h"

namespace {

using Items = std::vector<std::string>;

// The part before the first colon counts as a provider only if it is a known provider word;
// otherwise the whole text is a local model name. Blanks around both parts go, and provider words
// match in any case.
TEST(StSelectors, SplitProviderModel) {
    struct Case {
        const char* text;
        const char* provider;
        const char* model;
    };
    // The first entry is split at its first colon, so the later ":free" stays in the model.
    // "qwen2.5" is no provider, so "qwen2.5:7b" stays whole, and so does ":gpt-4o" with nothing
    // before its colon. "lms", "cg" and "Agnes-AI" are other spellings of local, coingecko and
    // agnes.
    const Case cases[] = {
        {" OpenRouter : meta-llama/llama-3-8b-instruct:free ", "openrouter", "meta-llama/llama-3-8b-instruct:free"},
        {"qwen2.5:7b", "local", "qwen2.5:7b"},
        {":gpt-4o", "local", ":gpt-4o"},
        {"cg:bitcoin", "coingecko", "bitcoin"},
        {"Agnes-AI:agnes-1", "agnes", "agnes-1"},
        {"lms:qwen:2", "local", "qwen:2"},
        {"", "local", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string provider;
        std::string model;
        INT_ST_SplitProviderModel(c.text, provider, model);
        EXPECT_EQ(provider, c.provider);
        EXPECT_EQ(model, c.model);
    }
}

// Blanks and letter case do not matter, several words lead to one profile, and an empty or unknown
// word ends as legacy_inproc, so callers get one of the known names.
TEST(StSelectors, GuardProfileIsAlwaysCanonical) {
    const std::pair<const char*, const char*> cases[] = {
        {" SAFE ", "phase1_stability"}, {"unsafe", "legacy_inproc"},    {"", "legacy_inproc"},
        {"Canary", "phase2_canary"},    {"phase1", "phase1_stability"}, {"other", "legacy_inproc"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(INT_ST_NormalizeGuardProfile(text), expected) << text;
    }
}

// A hidden page with the combos and check boxes these operations read, the memory store and the three fakes.
class StCombos : public stfix::MemoryTest {
  protected:
    // The fakes are started before their base URLs are handed out, and each is set up again
    // because the tests share one instance of it. Both the provider settings and the route hosts
    // have to point at the fakes, otherwise a model list could be asked for elsewhere.
    void SetUp() override {
        stfix::MemoryTest::SetUp();
        ASSERT_TRUE(lms().Start());
        ASSERT_TRUE(openai().Start());
        ASSERT_TRUE(openrouter().Start());
        lms().Setup(lmsfix::kOneModel);
        openai().Setup();
        openrouter().Setup();
        aiufix::PointAtFake(openai());
        aiofix::PointAtFake(openrouter());
        LMS_SetProviderRouteHost("openai", openai().BaseUrl());
        LMS_SetProviderRouteHost("openrouter", openrouter().BaseUrl());
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);
        LMS_Init("http://127.0.0.1:9/unused");  // a different base clears the loaded slots
        LMS_Init(lms().ApiBase());
        page_ = CreateWindowExW(0, L"STATIC", L"page", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        // These controls stand in for the page's own, found by the same ids. They start empty, so
        // a test fills or selects what it needs.
        for (int id : {IDC_ST_PROVIDER, IDC_ST_MODEL, IDC_ST_MODEL2, IDC_ST_VISION_PROVIDER, IDC_ST_VISION_MODEL,
                       IDC_ST_IQGUARD}) {
            Add(L"COMBOBOX", id, CBS_DROPDOWNLIST);
        }
        Add(L"BUTTON", IDC_ST_VISION_OPENAI, BS_AUTOCHECKBOX);
        Add(L"BUTTON", IDC_ST_USE_TOOLS, BS_AUTOCHECKBOX);
    }
    // Route hosts, keys and the cache clock belong to the process, not to the page, so they are
    // cleared here to keep them from reaching the next test. The memory store of the base class
    // goes last.
    void TearDown() override {
        DestroyWindow(page_);
        INT_HTP_SetCacheClock(nullptr);
        LMS_SetProviderRouteHost("openai", "");
        LMS_SetProviderRouteHost("openrouter", "");
        AIU_SetAPI_Key("");
        AIO_SetAPI_Key("");
        stfix::MemoryTest::TearDown();
    }
    void Add(const wchar_t* cls, int id, DWORD style) {
        // For a child window the menu parameter carries the control id, which GetDlgItem looks up
        // later. The height of 300 includes the drop-down part of a combo.
        CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 200, 300, page_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    // Used on a combo that may hold no entries yet, so a test can choose a provider without
    // filling the provider list first.
    void Provider(const std::string& entry) { INT_ST_SelectComboText(page_, IDC_ST_PROVIDER, entry); }
    // Reads the entries in the order the combo holds them, so comparisons check the order as well
    // as the content.
    Items ItemsOf(int id) const {
        Items out;
        const HWND combo = GetDlgItem(page_, id);
        const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            out.push_back(INT_ST_GetComboItemText(combo, i));
        }
        return out;
    }
    std::string Shown(int id) const { return INT_ST_GetCtlText(page_, id); }
    static void Save(const std::string& key, const std::wstring& value) { MCP_MemoryStore(key, value, 1, 0, 0); }
    // Builds the body of a model list: the ids a and b give {"data":[{"id":"a"},{"id":"b"}]}. Ids
    // are inserted without escaping, so they must not contain quotes or backslashes.
    static std::string ModelsAnswer(const Items& ids) {
        std::string data;
        for (const std::string& id : ids) {
            data += std::string(data.empty() ? "" : ",") + "{\"id\":\"" + id + "\"}";
        }
        return "{\"data\":[" + data + "]}";
    }
    static lmsfix::FakeLmStudio& lms() { return lmsfix::FakeLmStudio::Get(); }
    static aiufix::FakeOpenAI& openai() { return aiufix::FakeOpenAI::Get(); }
    static aiofix::FakeOpenRouter& openrouter() { return aiofix::FakeOpenRouter::Get(); }
    HWND page_ = nullptr;
};

// A selector is the text that names a model for a run. For the local provider a "lms:" prefix is
// dropped; for a cloud provider its prefix is added unless already there. The last argument is the
// model's position on the page.
TEST_F(StCombos, SelectorsFollowThePageProvider) {
    Provider("LM-Studio");
    INT_ST_SelectComboText(page_, IDC_ST_MODEL, "qwen");
    // The second model equals the first apart from letter case, so it gets ":2" to address another
    // instance. A name that already ends in a number, or differs from the first model, is left as
    // it is.
    EXPECT_EQ(INT_ST_BuildModelSelector(page_, "QWEN", 2), "QWEN:2");  // two instances of one model
    EXPECT_EQ(INT_ST_BuildModelSelector(page_, "qwen:3", 2), "qwen:3");
    EXPECT_EQ(INT_ST_BuildModelSelector(page_, "llama", 2), "llama");
    EXPECT_EQ(INT_ST_BuildModelSelector(page_, "lms:qwen", 1), "qwen");
    EXPECT_EQ(INT_ST_BuildModelSelector(page_, "  ", 1), "");
    Provider("OpenAI");
    EXPECT_EQ(INT_ST_BuildModelSelector(page_, "openai:gpt-4o", 1), "openai:gpt-4o");
    Provider("Agnes-AI");
    EXPECT_EQ(INT_ST_GetProvider(page_), "agnes");
    // Position 2 adds no ":2" here; a cloud model gets its provider prefix instead.
    EXPECT_EQ(INT_ST_BuildModelSelector(page_, "agnes-1", 2), "agnes:agnes-1");

    // The "<auto>" entry stands for no choice, so it is reported as an empty model and not as a
    // name.
    INT_ST_SelectComboText(page_, IDC_ST_MODEL, "<auto>");
    EXPECT_EQ(INT_ST_GetPrimaryModel(page_), "");
}

// The tools box stays ticked throughout, yet the answer changes with the provider: 1 for
// CoinGecko, 0 for OpenRouter. Likewise the vision combo shows OpenAI from the start, but the page
// provider decides until the override box is ticked; CoinGecko then leads to lmstudio.
TEST_F(StCombos, ToolsAndVisionProviderDependOnTheProvider) {
    INT_ST_SetCheck(page_, IDC_ST_USE_TOOLS, 1);
    INT_ST_SelectComboText(page_, IDC_ST_VISION_PROVIDER, "OpenAI");
    Provider("CoinGecko");
    EXPECT_EQ(INT_ST_ToolsActive(page_), 1);
    EXPECT_EQ(INT_ST_GetVisionProvider(page_), "lmstudio");
    Provider("OpenRouter");
    EXPECT_EQ(INT_ST_ToolsActive(page_), 0);
    EXPECT_EQ(INT_ST_GetVisionProvider(page_), "openrouter");
    INT_ST_SetCheck(page_, IDC_ST_VISION_OPENAI, 1);
    EXPECT_EQ(INT_ST_GetVisionProvider(page_), "openai");
    INT_ST_SelectComboText(page_, IDC_ST_IQGUARD, "Stability");
    EXPECT_EQ(INT_ST_GetGuardProfile(page_), "phase1_stability");
}

// Without its key OpenRouter is missing from both lists, and asking for it falls back to
// LM-Studio. A wanted entry is matched without regard to blanks and case. CoinGecko is offered for
// chat but not for vision.
TEST_F(StCombos, ProviderComboOffersOnlyProvidersWithKeys) {
    AIO_SetAPI_Key("");
    INT_ST_FillProviderCombo(page_, "openrouter");
    EXPECT_EQ(ItemsOf(IDC_ST_PROVIDER), (Items{"LM-Studio", "OpenAI", "CoinGecko"}));
    EXPECT_EQ(Shown(IDC_ST_PROVIDER), "LM-Studio");
    INT_ST_FillProviderCombo(page_, " OPENAI ");
    EXPECT_EQ(Shown(IDC_ST_PROVIDER), "OpenAI");
    INT_ST_FillVisionProviderCombo(page_, "openrouter");
    EXPECT_EQ(ItemsOf(IDC_ST_VISION_PROVIDER), (Items{"LM-Studio", "OpenAI"}));
    EXPECT_EQ(Shown(IDC_ST_VISION_PROVIDER), "LM-Studio");
}

TEST_F(StCombos, OpenRouterListIsCutTo120FreeModelsFirst) {
    Items ids;
    for (int i = 0; i < 300; ++i) {
        // Numbers 1007, 1107 and 1207 become the three free models. They are spread over the
        // answer, so finding them at the top shows that they were moved.
        ids.push_back("vendor/m" + std::to_string(1000 + i) + (i % 100 == 7 ? ":free" : ""));
    }
    openrouter().Queue("/api/v1/models", 200, ModelsAnswer(ids));
    // The forced refresh takes the queued answer into the cache, from which the combos are filled
    // afterwards.
    CloudModels("openrouter", true);
    Save("IQ_SelectedModel", L"vendor/m1010");
    Provider("OpenRouter");
    PopulateModelCombo(page_);
    const Items shown = ItemsOf(IDC_ST_MODEL);
    // Three free models leave 117 places for the others, so the saved m1010 is still inside the
    // cut.
    ASSERT_EQ(shown.size(), 120u);
    EXPECT_EQ(shown[0], "vendor/m1007:free");
    EXPECT_EQ(shown[2], "vendor/m1207:free");
    EXPECT_EQ(shown[3], "vendor/m1000");
    EXPECT_EQ(Shown(IDC_ST_MODEL), "vendor/m1010");
    EXPECT_EQ(Shown(IDC_ST_MODEL2), "vendor/m1000");  // the first entry of the answer that differs from A
}

// The placeholder is a real entry of the combo, so the page shows why the list is empty. It must
// not be taken for a model, hence the empty primary model.
TEST_F(StCombos, OpenAIWithoutKeyShowsItsPlaceholder) {
    AIU_SetAPI_Key("");
    CloudModels("openai", true);  // a refresh without a key empties the cached list
    Provider("OpenAI");
    PopulateModelCombo(page_);
    EXPECT_EQ(ItemsOf(IDC_ST_MODEL), Items{"<no OpenAI models - check key OR API/network>"});
    EXPECT_EQ(Shown(IDC_ST_MODEL), "<no OpenAI models - check key OR API/network>");
    EXPECT_EQ(INT_ST_GetPrimaryModel(page_), "");
}

// The embedding and the speech model are dropped, and "GPT-4o" is listed in lower case. The list
// does not keep the order of the answer, where GPT-4o came first.
TEST_F(StCombos, OpenAIListKeepsChatModelsInLowerCase) {
    openai().Queue("/v1/models", 200, ModelsAnswer({"GPT-4o", "text-embedding-3-small", "gpt-5-mini", "whisper-1"}));
    CloudModels("openai", true);
    Provider("OpenAI");
    PopulateModelCombo(page_);
    EXPECT_EQ(ItemsOf(IDC_ST_MODEL), (Items{"gpt-5-mini", "gpt-4o"}));
}

// The loaded model comes before "llama", although it would follow by alphabet. The second combo
// shows the same model as the first, unlike the OpenRouter list, where it shows a different one.
TEST_F(StCombos, LocalListLeadsWithTheLoadedModel) {
    Provider("LM-Studio");
    PopulateModelCombo(page_);
    EXPECT_EQ(ItemsOf(IDC_ST_MODEL), (Items{"qwen", "llama"}));
    EXPECT_EQ(Shown(IDC_ST_MODEL), "qwen");
    EXPECT_EQ(Shown(IDC_ST_MODEL2), "qwen");
}

TEST_F(StCombos, LocalWithoutModelsShowsAutoOrTheSavedChoice) {
    lms().Setup(R"({"models":[]})");
    Provider("LM-Studio");
    PopulateModelCombo(page_);
    EXPECT_EQ(ItemsOf(IDC_ST_MODEL), Items{"<auto>"});
    EXPECT_EQ(ItemsOf(IDC_ST_MODEL2), Items{"<auto>"});

    // The saved name is shown although LM Studio lists no model, so a choice survives while the
    // server has nothing to offer. The Japanese letters check the way from the wide text in the
    // store to UTF-8. Nothing is saved for the second combo, and it shows the same name.
    Save("IQ_SelectedModel", L"mistral-日本");
    PopulateModelCombo(page_);
    EXPECT_EQ(Shown(IDC_ST_MODEL), "mistral-日本");
    EXPECT_EQ(Shown(IDC_ST_MODEL2), "mistral-日本");
}

TEST_F(StCombos, VisionListFollowsThePageProviderWithoutOverride) {
    openrouter().Queue("/api/v1/models", 200, ModelsAnswer({"b/vision", "a/vision:free"}));
    CloudModels("openrouter", true);
    Provider("OpenRouter");
    PopulateVisionModelCombo(page_);
    EXPECT_EQ(ItemsOf(IDC_ST_VISION_MODEL), (Items{"a/vision:free", "b/vision"}));
    EXPECT_EQ(Shown(IDC_ST_VISION_MODEL), "a/vision:free");

    Provider("CoinGecko");
    // CoinGecko takes its vision models from the local list. The saved name is not in that list,
    // so it is added in lower case and sorted in with the others.
    Save("CU_Vision_Model", L"Zeta-VL");
    PopulateVisionModelCombo(page_);
    EXPECT_EQ(ItemsOf(IDC_ST_VISION_MODEL), (Items{"llama", "qwen", "zeta-vl"}));
    EXPECT_EQ(Shown(IDC_ST_VISION_MODEL), "zeta-vl");

    lms().Setup(R"({"models":[]})");
    // With no local models and the saved name blanked, nothing is left to list and the placeholder
    // appears.
    MCP_MemoryStore("CU_Vision_Model", L"", 1, 0, 0);
    PopulateVisionModelCombo(page_);
    EXPECT_EQ(ItemsOf(IDC_ST_VISION_MODEL), Items{"<no vision models discovered>"});
}

}  // namespace
