// Provider page diagnostics: the combo dumps, the verdicts and the whole provider cycle, read back from the log.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "ai/local/lms_routing.h"
#include "ai/providers/openai_fixture.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_provider_diag.h"

namespace {

// The log calls CaptureSink under this lock and Lines() empties the buffer under it, so a piece of
// text arriving during a read lands wholly in this batch or wholly in the next.
std::mutex g_shownLock;
std::wstring g_shown;  // what the log handed to the window sink; g_shownLock guards it

// Pieces are joined with nothing between them, so Lines() relies on the line breaks the log text
// itself brings.
void CaptureSink(const std::wstring& text) {
    std::lock_guard<std::mutex> hold(g_shownLock);
    g_shown += text;
}

// A provider page: provider combo 5501 with the given providers, model combos 5503 and 5504, box 5507.
class ProviderPage {
  public:
    // Passing false for withModelA leaves 5503 out altogether, which lets a test meet a missing
    // control instead of an empty one. Providers go in without sorting, so their order in the list
    // is the index Select() takes. Nothing is selected until a test calls Select().
    ProviderPage(std::initializer_list<const wchar_t*> providers, bool withModelA = true) {
        // A popup without WS_VISIBLE never appears on screen, yet its child controls answer
        // messages as usual.
        window_ = CreateWindowExW(0, L"STATIC", L"provider page", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        Add(L"COMBOBOX", 5501, CBS_DROPDOWNLIST);
        if (withModelA) {
            Add(L"COMBOBOX", 5503, CBS_DROPDOWNLIST);
        }
        Add(L"COMBOBOX", 5504, CBS_DROPDOWNLIST);
        Add(L"BUTTON", 5507, BS_AUTOCHECKBOX);
        for (const wchar_t* p : providers) {
            AddItem(5501, p);
        }
    }
    // Destroying the parent destroys its child controls as well, so they need no cleanup of their
    // own.
    ~ProviderPage() { DestroyWindow(window_); }
    // A copy would hold the same handle and destroy the window a second time.
    ProviderPage(const ProviderPage&) = delete;
    ProviderPage& operator=(const ProviderPage&) = delete;

    HWND hwnd() const { return window_; }
    void AddItem(int id, const std::wstring& text) const {
        SendDlgItemMessageW(window_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so selecting a provider here does not
    // fill the model combos; a test has to call the fill itself.
    void Select(int id, int index) const { SendDlgItemMessageW(window_, id, CB_SETCURSEL, index, 0); }
    // With nothing selected the index passed on is -1 (CB_ERR).
    std::string ProviderText() const { return INT_KT_ComboItemText(GetDlgItem(window_, 5501), Selection(5501)); }

  private:
    int Selection(int id) const { return static_cast<int>(SendDlgItemMessageW(window_, id, CB_GETCURSEL, 0, 0)); }
    void Add(const wchar_t* cls, int id, DWORD style) {
        // For a child window the menu argument carries the control id, which is what GetDlgItem
        // and SendDlgItemMessageW look up later.
        CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 100, 200, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    HWND window_ = nullptr;
};

class KtProviderDiag : public ::testing::Test {
  protected:
    // The fakes must be running before their base addresses are handed to the routing and to
    // LMS_Init. If one fails to start, the ASSERT ends SetUp and the test body is skipped, but
    // TearDown still runs.
    void SetUp() override {
        testenv::InitJson();
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureSink);
        // Throws away whatever was logged up to here, so a test's first read holds only lines from
        // its own steps and the rest of SetUp.
        Lines();
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start());
        ASSERT_TRUE(aiufix::FakeOpenAI::Get().Start());
        lmsfix::FakeLmStudio::Get().Setup(lmsfix::kOneModel);
        aiufix::FakeOpenAI::Get().Setup();
        aiufix::PointAtFake(aiufix::FakeOpenAI::Get());
        LMS_SetProviderRouteHost("openai", aiufix::FakeOpenAI::Get().BaseUrl());
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);
        LMS_Init(lmsfix::FakeLmStudio::Get().ApiBase());
    }
    // The flag, clock, route, key and sink are set through free functions and would outlive the
    // fixture, so each is put back here. The sink goes before the log is initialised again, which
    // keeps later output out of g_shown.
    void TearDown() override {
        INT_KT_SetProviderDiagFlag(false);
        INT_HTP_SetCacheClock(nullptr);
        LMS_SetProviderRouteHost("openai", "");
        AIU_SetAPI_Key("");
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Init();
    }
    // The lines logged since the last call that hold the marker, from the marker on (no time stamps or labels).
    static std::vector<std::string> Lines(const std::string& marker = "ProviderDialog") {
        // Several flushes run before the read, so a backlog that needs more than one still arrives
        // complete.
        for (int i = 0; i < 12; ++i) {
            MCP_Log_FlushToWindow();
        }
        std::wstring shown;
        {
            std::lock_guard<std::mutex> hold(g_shownLock);
            // The swap empties the buffer for the next call and keeps the lock short. Lines
            // without the marker are lost too: a second call with another marker cannot find them.
            shown.swap(g_shown);
        }
        const std::string text = plain::Utf8(shown);
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            // A last line without a line break makes find return npos, which min clamps to the
            // size. For "ab\ncd" the ends are 2 and 5, then start becomes 6 and the loop stops.
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            const size_t at = line.find(marker);
            if (at != std::string::npos) {
                out.push_back(plain::TrimWhite(line.substr(at)));
            }
            start = end + 1;
        }
        return out;
    }
    // Compares whole lines, so a line with extra text at its end does not count as a match.
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& l : lines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
};

// With 20 items and a limit of 16 the dump has one header, 16 items and one note on the remaining
// 4, which makes 18 lines.
TEST_F(KtProviderDiag, ComboDumpHonoursTheItemLimit) {
    ProviderPage page({L"LM-Studio"});
    for (int i = 0; i < 20; ++i) {
        // Only item 3 carries non-ASCII letters, and it is the selected one, so the conversion to
        // UTF-8 is checked in both the header and the item line.
        page.AddItem(5503, L"m" + std::to_wstring(i) + (i == 3 ? L"-ünï" : L""));
    }
    page.Select(5503, 3);
    ProviderDialogDiag_LogCombo(page.hwnd(), 5503, "modelA", 16);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "ProviderDialogCombo[modelA]: count=20, sel=3, text=m3-ünï");
    EXPECT_EQ(lines[4], "ProviderDialogCombo[modelA][3]=m3-ünï");
    EXPECT_EQ(lines[16], "ProviderDialogCombo[modelA][15]=m15");
    EXPECT_EQ(lines[17], "ProviderDialogCombo[modelA]: truncated 4 more item(s)");

    // Zero, a negative limit and one above the count all list everything: a header plus 20 items
    // is 21 lines, with no note on truncation.
    for (int limit : {0, -1, 25}) {
        ProviderDialogDiag_LogCombo(page.hwnd(), 5503, "all", limit);
        lines = Lines();
        EXPECT_EQ(lines.size(), 21u) << limit;
        EXPECT_EQ(lines.back(), "ProviderDialogCombo[all][19]=m19") << limit;
    }
    ProviderDialogDiag_LogCombo(page.hwnd(), 5599, "gone", 16);
    EXPECT_EQ(Lines(), std::vector<std::string>{"ProviderDialogCombo[gone]: control missing"});
}

// An empty list, a first entry in angle brackets and a missing combo each fail. Later entries do
// not matter: " gpt-4o " followed by "<x>" passes, and the name is logged without its blanks.
TEST_F(KtProviderDiag, VerdictJudgesTheFirstModel) {
    struct Case {
        std::vector<const wchar_t*> items;
        bool withModelA;
        const char* verdict;
    };
    const std::vector<Case> cases = {
        {{L"<no OpenAI models> | API key not set."},
         true,
         "ProviderDialogVerdict[openai]: status=FAIL, count=1, first=<no OpenAI models> | API key not set."},
        {{}, true, "ProviderDialogVerdict[openai]: status=FAIL, count=0, first="},
        {{L" gpt-4o ", L"<x>"}, true, "ProviderDialogVerdict[openai]: status=PASS, count=2, first=gpt-4o"},
        {{}, false, "ProviderDialogVerdict[openai]: status=FAIL, reason=modelA-missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        ProviderPage page({L"OpenAI"}, c.withModelA);
        for (const wchar_t* item : c.items) {
            page.AddItem(5503, item);
        }
        ProviderDialogDiag_LogVerdict(page.hwnd(), "openai");
        // Comparing the whole vector also proves that each verdict logs exactly one line.
        EXPECT_EQ(Lines(), std::vector<std::string>{c.verdict});
    }
    // Without a window neither call logs anything, not even the START line.
    ProviderDialogDiag_LogVerdict(nullptr, "openai");
    ProviderDialogDiag(nullptr);
    EXPECT_TRUE(Lines().empty());
}

// The cycle selects each provider in turn, fills the models and logs a verdict. OpenRouter cannot
// be selected here, so the combo still shows OpenAI from the step before, and the verdict is
// NOT_VISIBLE instead of a failure.
TEST_F(KtProviderDiag, CycleChecksEachProviderAndRestoresTheFirst) {
    ProviderPage page({L"LM-Studio", L"OpenAI"});  // no OpenRouter on this page
    page.Select(5501, 0);
    // The populate- state lines depend on this switch; the next test leaves it off and expects
    // none for OpenAI.
    INT_KT_SetProviderDiagFlag(true);
    ProviderDialogDiag(page.hwnd());
    const std::vector<std::string> lines = Lines();
    for (const char* expected : {
             "ProviderDialogDiag: START",
             "ProviderDialogState[before-cycle]: provider=LM-Studio, use2nd=0",
             "ProviderDialogDiag: populating provider=lm-studio",
             "ProviderDialogState[populate-lm-studio]: provider=LM-Studio, use2nd=0",
             "ProviderDialogVerdict[lm-studio]: status=PASS, count=2, first=qwen",
             "ProviderDialogVerdict[openai]: status=PASS, count=2, first=gpt-4.1-nano",
             "ProviderDialogDiag: provider not selectable -> openrouter, selected=openai",
             "ProviderDialogState[diag-missing-openrouter]: provider=OpenAI, use2nd=0",
             "ProviderDialogVerdict[openrouter]: status=NOT_VISIBLE",
             "ProviderDialogState[restore]: provider=LM-Studio, use2nd=0",
             "ProviderDialogCombo[modelA][0]=qwen",
             "ProviderDialogDiag: END",
         }) {
        // Checks presence only, not order; just the END line has its place checked, below.
        EXPECT_TRUE(Has(lines, expected)) << expected;
    }
    EXPECT_EQ(lines.back(), "ProviderDialogDiag: END");
    EXPECT_EQ(page.ProviderText(), "LM-Studio");
}

// No provider is selected at the start, so there is no name to go back to. The combo stays on
// OpenAI, the last provider the cycle could select.
TEST_F(KtProviderDiag, EmptyStartingProviderIsNotRestored) {
    ProviderPage page({L"LM-Studio", L"OpenAI"});
    ProviderDialogDiag(page.hwnd());
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(Has(lines, "ProviderDialogState[before-cycle]: provider=, use2nd=0"));
    EXPECT_TRUE(Has(lines, "ProviderDialogState[diag-openai]: provider=OpenAI, use2nd=0"));
    EXPECT_FALSE(Has(lines, "ProviderDialogState[populate-openai]: provider=OpenAI, use2nd=0"));  // switch off
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("[restore]"), std::string::npos) << line;
    }
    EXPECT_EQ(page.ProviderText(), "OpenAI");
}

// The fill reports what it found and what it selected; a page without models says why.
TEST_F(KtProviderDiag, FillLogsCountsSelectionsAndTheMissingModels) {
    ProviderPage page({L"LM-Studio", L"OpenAI"});
    page.Select(5501, 0);
    // Model B starts with one selected entry at index 0, while model A starts empty. After the
    // fill both hold two entries, with index 1 selected in B and index 0 in A.
    page.AddItem(5504, L"llama");
    page.Select(5504, 0);
    INT_KT_PopulateModelCombosEx(page.hwnd(), 5501, 5503, 5504, false);
    std::vector<std::string> lines = Lines("INT_KT_");
    for (const char* expected : {
             "INT_KT_PopulateModelCombosEx: START",
             "INT_KT_PopulateModelCombosEx: Provider=lm-studio, force_refresh=0",
             "INT_KT_PopulateModelCombosEx: Models loaded successfully",
             "INT_KT_PopulateModelCombosEx: Final countA=2, countB=2, selA=0, selB=1",
         }) {
        EXPECT_TRUE(Has(lines, expected)) << expected;
    }
    EXPECT_EQ(lines.back(), "INT_KT_PopulateModelCombosEx: END");

    // Without a key the OpenAI fill gets an empty response. Each model combo then holds a single
    // entry, the placeholder with the reason, selected at index 0.
    AIU_SetAPI_Key("");
    page.Select(5501, 1);
    INT_KT_PopulateModelCombosEx(page.hwnd(), 5501, 5503, 5504, true);
    lines = Lines("INT_KT_");
    // Read straight after the fill, before another call can change the last error; the log line
    // must end in this same text.
    const std::string error = plain::Utf8(plain::Trim(AIU_GetLastError()));
    ASSERT_FALSE(error.empty());
    // A braced list in a range-for needs one element type, so the plain literals are wrapped to
    // match the concatenated row.
    for (const std::string& expected : {
             std::string("INT_KT_PopulateModelCombosEx: JSON response len=0"),
             std::string("INT_KT_PopulateModelCombosEx: Empty JSON response from OpenAI catalog"),
             "INT_KT_PopulateModelCombosEx: No models - <no OpenAI models> | " + error,
             std::string("INT_KT_PopulateModelCombosEx: Final countA=1, countB=1, selA=0, selB=0"),
         }) {
        EXPECT_TRUE(Has(lines, expected)) << expected;
    }
}

}  // namespace
