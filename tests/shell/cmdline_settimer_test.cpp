// The timer form's triggers from the command line, on a stand-in page that holds the form's prompt box and model
// list: a trigger posts the form's command only when both are ready.
#include "shell/cmdline_settimer.h"

#include <gtest/gtest.h>

#include "trading/hub/settings/settings_hub_window.h"
#include "ui/iq/st_page.h"
#include "shell/cmdline.h"
#include "ui/iq/st_wndproc.h"

namespace {

class SetTimerTrigger : public ::testing::Test {
  protected:
    void SetUp() override {
        page_ = CreateWindowExW(0, L"STATIC", L"form", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(page_, nullptr);
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 100, 20, page_, reinterpret_cast<HMENU>(2102),
                        GetModuleHandleW(nullptr), nullptr);
        CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 30, 100, 100, page_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ST_MODEL)), GetModuleHandleW(nullptr),
                        nullptr);
    }
    void TearDown() override { DestroyWindow(page_); }
    // The command id posted to the page, 0 when none.
    int32_t PostedCommand() {
        MSG msg{};
        int32_t id = 0;
        while (PeekMessageW(&msg, page_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
            id = LOWORD(msg.wParam);
        }
        return id;
    }
    HWND page_ = nullptr;
};

TEST_F(SetTimerTrigger, PostsTheCommandOnlyWithAPromptAndAModelList) {
    INT_CmdLine_TriggerSetTimerTest(page_);
    EXPECT_EQ(PostedCommand(), 0) << "no prompt";
    INT_ST_SetCtlText(page_, 2102, "  Summarize the news  ");
    INT_CmdLine_TriggerSetTimerSave(page_);
    EXPECT_EQ(PostedCommand(), 0) << "an empty model list";
    INT_ST_AddComboItem(page_, IDC_ST_MODEL, "local:qwen");
    INT_CmdLine_TriggerSetTimerTest(page_);
    EXPECT_EQ(PostedCommand(), IDC_ST_TESTNOW);
    INT_CmdLine_TriggerSetTimerSave(page_);
    EXPECT_EQ(PostedCommand(), IDC_ST_SAVE);
}

// A WM_QUIT that arrives while /SETTIMER waits for the model list ends the wait at once and stays queued for the
// main loop; nothing is triggered then.
TEST(SetTimerOpen, AQuitDuringTheWaitEndsItAndStaysQueued) {
    CmdLineOptions o;
    o.OpenSetTimer = 1;
    o.TestNow = 1;
    INT_ST_OpenIQToolsPage(nullptr);  // the hub's first opening takes its own time; the wait is what is timed
    const HWND hub = SettingsHub_Window();
    ASSERT_NE(hub, nullptr);
    PostQuitMessage(0);
    const ULONGLONG start = GetTickCount64();
    INT_CmdLine_OpenSetTimer(o, nullptr);
    // A wait that missed the quit would take its whole limit on top of raising the hub, which a busy machine makes
    // slow.
    EXPECT_LT(GetTickCount64() - start, static_cast<ULONGLONG>(kSetTimerReadyWaitMs));
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    while (PeekMessageW(&msg, hub, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        EXPECT_NE(LOWORD(msg.wParam), IDC_ST_TESTNOW);
    }
    DestroyWindow(hub);
}

}  // namespace

// The filler on a stand-in page with the form's name, prompt, interval and number fields, its enabled and flow
// lists and its tool boxes: given options land in their controls, texts in UTF-8, and the tool list sets exactly the
// boxes it names.
TEST(SetTimerFill, GivenOptionsLandInTheirControls) {
    HWND page = CreateWindowExW(0, L"STATIC", L"form", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(page, nullptr);
    auto child = [page](const wchar_t* cls, int32_t id, DWORD style) {
        CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 100, 20, page,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    };
    for (int32_t id : {2101, 2102, 2105, 2108, 2160})
        child(L"EDIT", id, 0);
    for (int32_t id : {2113, 2172})
        child(L"COMBOBOX", id, CBS_DROPDOWNLIST);
    for (int32_t id : {2131, 2132, 2133, 2137, 2178, 2206})
        child(L"BUTTON", id, BS_AUTOCHECKBOX);
    for (const char* item : {"true", "false"})
        INT_ST_AddComboItem(page, 2113, item);
    for (const char* item : {"pipeline", "fanout"})
        INT_ST_AddComboItem(page, 2172, item);
    INT_ST_SetCheck(page, 2132, 1);  // a box the list does not name is cleared

    CmdLineOptions o;
    o.TimerName = "Morgen";
    o.Prompt = "Summarize \xD0\x96 news";  // Cyrillic Zhe, beyond the system code page
    o.TimerIntervalMinutes = 15;
    o.TimerHourStart = 0;
    o.CotMaxSteps = 4;
    o.TimerEnabled = 0;
    o.TimerIQFlow = "fanout";
    o.TimerIQTools = " ChainOfThought, multivote ,debate";
    INT_CmdLine_ApplySetTimer(page, o);

    EXPECT_EQ(INT_ST_GetCtlText(page, 2101), "Morgen");
    EXPECT_EQ(INT_ST_GetCtlText(page, 2102), "Summarize \xD0\x96 news");
    EXPECT_EQ(INT_ST_GetCtlText(page, 2105), "15");
    EXPECT_EQ(INT_ST_GetCtlText(page, 2108), "0");
    EXPECT_EQ(INT_ST_GetCtlText(page, 2160), "4");
    EXPECT_EQ(INT_ST_GetCtlText(page, 2113), "false");
    EXPECT_EQ(INT_ST_GetCtlText(page, 2172), "fanout");
    const std::pair<int32_t, int32_t> boxes[] = {{2131, 1}, {2132, 0}, {2133, 1}, {2137, 1}, {2178, 1}, {2206, 0}};
    for (const auto& [id, checked] : boxes)
        EXPECT_EQ(INT_ST_GetCheck(page, id), checked) << id;
    DestroyWindow(page);
}
