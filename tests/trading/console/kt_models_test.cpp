// The provider model catalogue: ordering rules, the list helpers, and the combos filled from the LM Studio, OpenAI
// and OpenRouter fakes, synchronously and through the background catalogue text.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "ai/local/lms_routing.h"
#include "ai/providers/openai_fixture.h"
#include "ai/providers/openrouter/openrouter_fixture.h"
#include "core/plain_text.h"
#include "trading/console/kt_models.h"
#include "ui/iq/st_models.h"

namespace {

using List = std::vector<std::string>;

// A hidden window with Unicode combos under the given ids (provider, model A, model B).
class ModelPage {
  public:
    // An id of 0 leaves that combo out, which a test uses to build a page without a model list.
    // The window is created without WS_VISIBLE and stays hidden; its combos are children and go
    // when the destructor destroys it.
    ModelPage(int providerId, int modelAId, int modelBId) : providerId_(providerId) {
        window_ = CreateWindowExW(0, L"STATIC", L"page", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        for (int id : {providerId, modelAId, modelBId}) {
            if (id != 0) {
                // For a child window the menu argument carries the control id. The cast through
                // INT_PTR widens the int to pointer size first.
                CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 200, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
            }
        }
    }
    ~ModelPage() { DestroyWindow(window_); }
    // The object owns the window handle, so a copy would destroy the same window twice.
    ModelPage(const ModelPage&) = delete;
    ModelPage& operator=(const ModelPage&) = delete;

    HWND hwnd() const { return window_; }
    // Puts the text into the combo as its only item and selects it, as a combo shows a current choice.
    void Show(int id, const std::wstring& text) const {
        // A drop-down list has no free text; what it shows is its selected item. The text is
        // therefore added as an item and selected, after the old items are cleared so that index 0
        // is the new one.
        SendDlgItemMessageW(window_, id, CB_RESETCONTENT, 0, 0);
        SendDlgItemMessageW(window_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendDlgItemMessageW(window_, id, CB_SETCURSEL, 0, 0);
    }
    void Provider(const std::wstring& text) const { Show(providerId_, text); }
    // Reads the items through the console's own helper, which returns UTF-8, and widens them
    // again. A name that lost characters on the way would show up in the comparison.
    std::vector<std::wstring> Items(int id) const {
        std::vector<std::wstring> out;
        const HWND combo = GetDlgItem(window_, id);
        const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            out.push_back(plain::Wide(INT_KT_ComboItemText(combo, i)));
        }
        return out;
    }
    std::wstring Selected(int id) const {
        const HWND combo = GetDlgItem(window_, id);
        // With nothing selected CB_GETCURSEL returns CB_ERR, which is -1, and that goes on to the
        // helper as the index.
        return plain::Wide(INT_KT_ComboItemText(combo, static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0))));
    }

  private:
    HWND window_ = nullptr;
    int providerId_ = 0;
};

TEST(KtModelOrder, PreferredModelsFirstThenCaseInsensitive) {
    struct Case {
        const char* provider;
        List in;
        List out;
    };
    // OpenRouter puts its free models first and OpenAI its small ones, which is why o4-mini-2025
    // comes before gpt-4o; the rest follows by name. The provider's own name is matched without
    // case. In the LM Studio case "alpha-2" precedes "Alpha:free" because the hyphen sorts before
    // the colon, and the umlaut pair shows that case is ignored outside ASCII too.
    const Case cases[] = {
        {"openrouter", {"b-model", "a-model:free", "c-model:free"}, {"a-model:free", "c-model:free", "b-model"}},
        {"OpenAI", {"o4-mini-2025", "gpt-4o", "gpt-5-mini"}, {"gpt-5-mini", "o4-mini-2025", "gpt-4o"}},
        // Only the exact word counts for codex-mini-latest; "gpt-5-minix" is no small model.
        {"openai",
         {"gpt-5-minix", "codex-mini-latest-2", "codex-mini-latest"},
         {"codex-mini-latest", "codex-mini-latest-2", "gpt-5-minix"}},
        // No preference for other providers: free models mix in, letters compare without case.
        {"lm-studio",
         {"beta", "Alpha:free", "alpha-2", "ÄRGER", "ärger-2"},
         {"alpha-2", "Alpha:free", "beta", "ÄRGER", "ärger-2"}},
        {"openai", {"gpt-4o"}, {"gpt-4o"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        List list = c.in;
        INT_KT_SortModelsForProvider(list, c.provider);
        EXPECT_EQ(list, c.out);
    }
}

TEST(KtModelOrder, ListHelpersDropPlaceholdersAndDuplicates) {
    List list;
    // The first three entries become the same id once quotes, spaces and the two escaped forms of
    // the slash are cleaned, so one remains. Placeholders and the empty text are dropped. Of names
    // that differ only in case, the first spelling stays, also for non-ASCII letters.
    for (const char* id : {" \"openai\\/gpt-4o\" ", "openai\\u002Fgpt-4o", "OPENAI/GPT-4O", "none", "N/A", "<auto>",
                           "<no models>", "", "Ünïcode-模型", "ünïcode-模型"}) {
        INT_ST_AddUniqueModel(list, id);
    }
    EXPECT_EQ(list, (List{"openai/gpt-4o", "Ünïcode-模型"}));

    // This general sort puts free models first, unlike the LM Studio order above, and then
    // compares names without case.
    List sorted{"z:free", "b", "A:free", "a"};
    INT_ST_SortModelList(sorted);
    EXPECT_EQ(sorted, (List{"A:free", "z:free", "a", "b"}));

    // Embedding, speech, image, transcription and old completion models go, as do the loading text
    // and the repeated GPT-4O. The filter keeps the order it was given; sorting is a separate
    // step.
    List chat{"gpt-4o",     "text-embedding-3-small", "gpt-4o-mini-tts", "dall-e-3", "o3", "davinci-002",
              "Loading...", "codex-mini-latest",      "whisper-1",       "GPT-4O"};
    INT_KT_KeepOpenAIChatModels(chat);
    EXPECT_EQ(chat, (List{"gpt-4o", "o3", "codex-mini-latest"}));
}

TEST(KtModelOrder, CatalogueTextsAndMarkers) {
    struct Case {
        const char* text;
        int marker;
        const char* cleanedForDialog;
    };
    // A marker is a loading text with its dots or a placeholder in angle brackets; "Loading"
    // without dots may be a real name and is kept. "none" shows where the two cleaners differ: the
    // catalogue one leaves it as it is, the dialog one turns it into an empty text.
    const Case cases[] = {
        {" Loading models... ", 1, ""},
        {"loading...", 1, ""},
        {"<no OpenAI models> | x", 1, ""},
        {"", 0, ""},
        {"none", 0, ""},
        {"<AUTO>", 1, ""},
        {" qwen ", 0, "qwen"},
        {"Loading", 0, "Loading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(INT_KT_IsLoadingMarker(c.text), c.marker);
        EXPECT_EQ(INT_KT_CleanCatalogText(c.text), c.marker ? "" : plain::Trim(c.text));
        EXPECT_EQ(ProviderDialog_CleanModelText(c.text), c.cleanedForDialog);
    }
}

// What the hooks report of the window that opened the provider dialog.
struct OpenerState {
    bool hasOpener = true;
    bool dialogSlot = false;
    bool chat = false;
    int32_t editedSlot = 1;
    std::string provider;  // of the other slot
    std::string model;
};
// Global so that the hooks, which are lambdas without captures, can read the state of the current
// case.
OpenerState g_opener;

TEST(KtOtherSlot, OnlyTheOtherSlotsLocalModelCounts) {
    KT_ModelCatalogHooks hooks;
    // The desktop window merely serves as a valid handle. What kind of opener it stands for is
    // decided by the two hooks that follow.
    hooks.providerDialogOpener = [](HWND& opener, int32_t& slot) {
        opener = GetDesktopWindow();
        slot = g_opener.editedSlot;
        return g_opener.hasOpener;
    };
    hooks.isDialogSlotWindow = [](HWND) { return g_opener.dialogSlot; };
    hooks.isChatWindow = [](HWND) { return g_opener.chat; };
    // The edited slot answers with the model "edited" on a local provider. If the code read the
    // wrong slot, that word would come back in place of the expected name.
    hooks.dialogSlotProvider = [](HWND, int32_t slot) {
        return slot != g_opener.editedSlot ? g_opener.provider : std::string("lm-studio");
    };
    hooks.dialogSlotModel = [](HWND, int32_t slot) {
        return slot != g_opener.editedSlot ? g_opener.model : std::string("edited");
    };
    // The chat window names its choices primary and secondary instead of by number. While slot 2
    // is edited the other one is the primary, so true == true yields the case's provider; while
    // slot 1 is edited, false == false yields it for the secondary.
    hooks.chatProvider = [](bool primary) {
        return primary == (g_opener.editedSlot == 2) ? g_opener.provider : std::string("lm-studio");
    };
    hooks.chatModel = [](bool primary) {
        return primary == (g_opener.editedSlot == 2) ? g_opener.model : std::string("edited");
    };
    INT_KT_SetModelCatalogHooks(hooks);
    struct Case {
        OpenerState state;
        const char* expected;
    };
    // The values stand in the order of OpenerState: opener present, dialog slot, chat, edited
    // slot, provider and model. A model is returned when the other slot's provider is empty or one
    // of the local spellings, and it comes back trimmed.
    const Case cases[] = {
        {{false, true, false, 1, "", "m"}, ""},                       // no opener
        {{true, true, false, 1, "", " m2 "}, "m2"},                   // dialog slot: an empty provider is LM Studio
        {{true, true, false, 2, "local", "m1"}, "m1"},                // editing slot 2 reads slot 1
        {{true, true, false, 2, "openai", "gpt-4o"}, ""},             // a cloud slot gives nothing
        {{true, true, false, 3, "", "m"}, ""},                        // arena slots beyond 2 have no pair
        {{true, false, true, 2, "LM Studio", "primary"}, "primary"},  // chat: slot 2 reads the primary choice
        {{true, false, true, 1, "local:1", "secondary"}, "secondary"},
        {{true, false, false, 1, "", "m"}, ""},  // an opener of no known kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        g_opener = c.state;
        EXPECT_EQ(INT_KT_OtherSlotLocalModel(), c.expected);
    }
    // The hooks are process-wide, so they are taken out again. The last check shows that the
    // lookup then gives an empty name and does not fail.
    INT_KT_SetModelCatalogHooks(KT_ModelCatalogHooks());
    EXPECT_EQ(INT_KT_OtherSlotLocalModel(), "");
}

// The three fakes, each client pointed at its own, and a fresh page for every test.
class KtModels : public ::testing::Test {
  protected:
    // The fakes are started before anything asks for their addresses. Each cloud client is
    // directed to its fake both in the client itself and in the route table, because the model
    // lists go through the routes. The stepping clock replaces real time for the cache.
    void SetUp() override {
        testenv::InitJson();
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start());
        ASSERT_TRUE(aiufix::FakeOpenAI::Get().Start());
        ASSERT_TRUE(aiofix::FakeOpenRouter::Get().Start());
        lms().Setup(kLocalModels);
        openai().Setup();
        openrouter().Setup();
        aiufix::PointAtFake(openai());
        aiofix::PointAtFake(openrouter());
        LMS_SetProviderRouteHost("openai", openai().BaseUrl());
        LMS_SetProviderRouteHost("openrouter", openrouter().BaseUrl());
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);
        LMS_Init(lms().ApiBase());
        INT_KT_SetModelCatalogHooks(KT_ModelCatalogHooks());
    }
    // Routes, hooks, clock and keys are shared by the whole process, so they go back here, or
    // later tests would still talk to the fakes.
    void TearDown() override {
        INT_KT_SetModelCatalogHooks(KT_ModelCatalogHooks());
        INT_HTP_SetCacheClock(nullptr);
        LMS_SetProviderRouteHost("openai", "");
        LMS_SetProviderRouteHost("openrouter", "");
        AIU_SetAPI_Key("");
        AIO_SetAPI_Key("");
    }
    lmsfix::FakeLmStudio& lms() { return lmsfix::FakeLmStudio::Get(); }
    aiufix::FakeOpenAI& openai() { return aiufix::FakeOpenAI::Get(); }
    aiofix::FakeOpenRouter& openrouter() { return aiofix::FakeOpenRouter::Get(); }
    // Builds the list format shared by OpenAI and OpenRouter. The ids are inserted without
    // escaping, so they must not contain quotes or backslashes.
    static std::string ModelsAnswer(const List& ids) {
        std::string data;
        for (const std::string& id : ids) {
            data += std::string(data.empty() ? "" : ",") + "{\"id\":\"" + id + "\",\"object\":\"model\"}";
        }
        return "{\"object\":\"list\",\"data\":[" + data + "]}";
    }

    // "zeta" is loaded, "aaa" is on disk, and one model has a name outside the ANSI code page.
    static constexpr char kLocalModels[] =
        R"({"models":[{"key":"aaa","type":"llm"},{"key":"zeta","type":"llm","instances":[{"id":"zeta"}]},)"
        R"({"key":"modèle-日本","type":"llm"}]})";
};

TEST_F(KtModels, OpenAIListKeepsChatModelsSmallOnesFirstAndTheCurrentChoice) {
    // The list arrives unsorted and with an embedding model in it. Filtering leaves three ids, and
    // the two small ones move to the front. "GPT-4O" then finds its item without regard to case,
    // so the combo takes on the spelling of the list.
    openai().Queue("/v1/models", 200, ModelsAnswer({"o4-mini-2025", "gpt-4o", "text-embedding-3-small", "gpt-5-mini"}));
    ModelPage page(5202, 5203, 5204);
    page.Provider(L"OpenAI");
    page.Show(5203, L"GPT-4O");
    page.Show(5204, L"Loading models...");  // no current choice: B falls back to the first item
    INT_KT_PopulateModelCombos(page.hwnd(), true);
    const std::vector<std::wstring> expected{L"gpt-5-mini", L"o4-mini-2025", L"gpt-4o"};
    EXPECT_EQ(page.Items(5203), expected);
    EXPECT_EQ(page.Items(5204), expected);
    EXPECT_EQ(page.Selected(5203), L"gpt-4o");
    EXPECT_EQ(page.Selected(5204), L"gpt-5-mini");
}

TEST_F(KtModels, CloudListsComeFromTheCacheUnlessForced) {
    ASSERT_FALSE(CloudModels("openai", true).empty());
    // Taking the log empties it, so each count covers the call just before it. The forced call
    // makes a request, the plain one is answered from the cache, and forcing again makes a new
    // request even with another spelling of the provider.
    EXPECT_EQ(openai().TakeLog().size(), 1u);
    EXPECT_FALSE(CloudModels("openai", false).empty());
    EXPECT_TRUE(openai().TakeLog().empty());
    EXPECT_FALSE(CloudModels("OpenAI", true).empty());
    EXPECT_EQ(openai().TakeLog().size(), 1u);
    // LM Studio is not a cloud provider, so the answer is empty even when forced.
    EXPECT_EQ(CloudModels("lm-studio", true), "");
}

TEST_F(KtModels, FailedCloudListShowsThePlaceholderWithTheClientsError) {
    // Nothing listens on this port, so the connection fails and the client records an error of its
    // own.
    LMS_SetProviderRouteHost("openai", "http://127.0.0.1:" + std::to_string(testenv::ClosedPort()));
    ModelPage page(5202, 5203, 5204);
    page.Provider(L"openai");
    INT_KT_PopulateModelCombos(page.hwnd(), true);
    const std::wstring error = plain::Trim(AIU_GetLastError());
    ASSERT_FALSE(error.empty());
    // The error is cut to 90 characters to fit a list entry. Its text comes from the client after
    // the failed call, so the test does not depend on the wording.
    const std::wstring expected = L"<no OpenAI models> | " + error.substr(0, 90);
    EXPECT_EQ(page.Items(5203), std::vector<std::wstring>{expected});
    EXPECT_EQ(page.Items(5204), std::vector<std::wstring>{expected});

    std::string catalogue;
    std::string errorText;
    // The background path reports the same placeholder through its error text and leaves the
    // catalogue empty, so a caller cannot mistake the message for a model.
    EXPECT_EQ(INT_KT_FetchModelCatalog("openai", "", "", true, catalogue, errorText), 0);
    EXPECT_EQ(catalogue, "");
    EXPECT_EQ(plain::Wide(errorText), expected);
}

TEST_F(KtModels, OpenRouterListPutsFreeModelsFirst) {
    // "B-MODEL" repeats "b-model" in other letters and is dropped; the spelling that came first
    // remains.
    openrouter().Queue("/api/v1/models", 200, ModelsAnswer({"b-model", "a-model:free", "c-model:free", "B-MODEL"}));
    std::string catalogue;
    std::string errorText;
    ASSERT_EQ(INT_KT_FetchModelCatalog("OpenRouter", "", "", true, catalogue, errorText), 1);
    // The entries are joined with the record separator. The literal is split after each \x1e
    // because a hex escape runs on through all following hex digits and would swallow the first
    // letter of the next name.
    EXPECT_EQ(catalogue,
              "a-model:free\x1e"
              "c-model:free\x1e"
              "b-model");
    EXPECT_EQ(errorText, "");
}

TEST_F(KtModels, LocalListLeadsWithTheLoadedModelAndKeepsUnicodeNames) {
    ModelPage page(5202, 5203, 5204);
    // An empty provider counts as LM Studio. The loaded model leads although "aaa" comes before it
    // both in the server's answer and by name.
    page.Provider(L"");
    INT_KT_PopulateModelCombos(page.hwnd(), false);
    const std::vector<std::wstring> expected{L"zeta", L"aaa", L"modèle-日本"};
    EXPECT_EQ(page.Items(5203), expected);
    EXPECT_EQ(page.Selected(5203), L"zeta");  // an empty model A takes the loaded model
    EXPECT_EQ(page.Selected(5204), L"zeta");  // no second loaded model: B takes the first one too

    page.Show(5203, L"MODÈLE-日本");  // the current choice is found without regard to case
    INT_KT_PopulateModelCombos(page.hwnd(), false);
    EXPECT_EQ(page.Selected(5203), L"modèle-日本");
}

TEST_F(KtModels, ChatWindowsOtherLocalSlotLeadsTheList) {
    KT_ModelCatalogHooks hooks;
    hooks.providerDialogOpener = [](HWND& opener, int32_t& slot) {
        opener = GetDesktopWindow();
        slot = 1;
        return true;
    };
    hooks.isChatWindow = [](HWND) { return true; };
    // The hook says that slot 1 is being edited, so the other choice is the secondary one: the
    // local " mistral:3 ". The primary's cloud model must not appear in the list.
    hooks.chatProvider = [](bool primary) { return std::string(primary ? "openai" : "local"); };
    hooks.chatModel = [](bool primary) { return std::string(primary ? "gpt-4o" : " mistral:3 "); };
    INT_KT_SetModelCatalogHooks(hooks);
    ModelPage page(5501, 5503, 5504);
    page.Provider(L"LM-Studio");
    INT_KT_PopulateModelCombosEx(page.hwnd(), 5501, 5503, 5504, false);
    // The names taken from the other slot stand before the loaded model, although the local server
    // does not list them. The dialog passes its own control ids here, which is what the Ex form is
    // for.
    EXPECT_EQ(page.Items(5503), (std::vector<std::wstring>{L"mistral:2", L"mistral", L"zeta", L"aaa", L"modèle-日本"}));

    // The other slot on a cloud provider gives no lead.
    hooks.chatProvider = [](bool) { return std::string("openrouter"); };
    INT_KT_SetModelCatalogHooks(hooks);
    EXPECT_EQ(INT_KT_OtherSlotLocalModel(), "");
}

TEST_F(KtModels, BackgroundCatalogueAppliesWithoutTheLoadingText) {
    std::string catalogue;
    std::string errorText;
    ASSERT_EQ(INT_KT_FetchModelCatalog("", "", "", false, catalogue, errorText), 1);
    EXPECT_EQ(catalogue,
              "zeta\x1e"
              "aaa\x1e"
              "modèle-日本");

    ModelPage page(5202, 5203, 5204);
    // The loading text given as the current model A counts as no choice, so A takes the first
    // item. Model B names an entry of the catalogue and keeps it.
    INT_KT_ApplyProviderModelCatalogToCombos(page.hwnd(), 5203, 5204, "Loading models...", "modèle-日本", catalogue,
                                             errorText);
    EXPECT_EQ(page.Selected(5203), L"zeta");
    EXPECT_EQ(page.Selected(5204), L"modèle-日本");
    EXPECT_EQ(page.Items(5204).size(), 3u);
}

// The MODELS job fetches on a worker thread: it must leave the LM Studio client where the program pointed it, or a
// chat running meanwhile would go to another server.
TEST_F(KtModels, WorkerFetchKeepsTheConfiguredLocalServer) {
    std::string catalogue;
    std::string errorText;
    int32_t found = 0;
    // The worker writes to variables of this function by reference, so they are read only after
    // join. The fetch returns 1 on success, and the address checked last is state shared by all
    // threads.
    std::thread worker([&] { found = INT_KT_FetchModelCatalog("lm-studio", "", "", false, catalogue, errorText); });
    worker.join();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(INT_LMS_BaseUrl(), lms().ApiBase());
}

TEST_F(KtModels, ApplyWithoutModelsShowsTheErrorAndTreatsASharedComboAsOne) {
    struct Case {
        const char* error;
        const wchar_t* shown;
    };
    // A line break as the whole catalogue counts as no models, so the error text becomes the
    // single item. If that is blank too, a general placeholder is shown, so the combo does not end
    // up empty.
    const Case cases[] = {{"<no LM-Studio models> | down", L"<no LM-Studio models> | down"}, {"  ", L"<no models>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Combo B is not created, and the call below names A's id twice. The old item must be
        // gone, and the new one must stand there once and be selected.
        ModelPage page(5202, 5203, 0);
        page.Show(5203, L"old");
        // Model B names model A's combo: only one list is written, once.
        INT_KT_ApplyProviderModelCatalogToCombos(page.hwnd(), 5203, 5203, "", "", "\r\n", c.error);
        EXPECT_EQ(page.Items(5203), std::vector<std::wstring>{c.shown});
        EXPECT_EQ(page.Selected(5203), c.shown);
    }
}

TEST_F(KtModels, UnreachableLocalServerNamesItsError) {
    // Moves the LM Studio client to a port where nothing listens. The next test's SetUp points it
    // back at the fake.
    LMS_Init("http://127.0.0.1:" + std::to_string(testenv::ClosedPort()) + "/v1");
    std::string catalogue;
    std::string errorText;
    EXPECT_EQ(INT_KT_FetchModelCatalog("lm-studio", "", "", false, catalogue, errorText), 0);
    const std::string error = plain::Trim(LMS_GetLastError());
    ASSERT_FALSE(error.empty());
    // The local client's error gets the same treatment as a cloud one: trimmed, cut to 90 and put
    // behind the provider's placeholder.
    EXPECT_EQ(errorText, "<no LM-Studio models> | " + error.substr(0, 90));
}

TEST_F(KtModels, MissingModelComboLeavesThePageAlone) {
    // Combo A does not exist on this page. Both functions must then give up before they touch
    // combo B, even though the second call brings a usable model "x".
    ModelPage page(5202, 0, 5204);
    page.Show(5204, L"kept");
    INT_KT_PopulateModelCombos(page.hwnd(), false);
    INT_KT_ApplyProviderModelCatalogToCombos(page.hwnd(), 5203, 5204, "", "", "x", "");
    EXPECT_EQ(page.Items(5204), std::vector<std::wstring>{L"kept"});
    EXPECT_TRUE(lms().TakeLog().empty());  // nothing was fetched
}

}  // namespace
