// The trading windows' command-line words, the certification record, the start triggers' readiness checks and the
// program main's readiness wait.
#include "shell/cmdline_trading.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/plain_text.h"
#include "shell/cmdline.h"
#include "shell/ready_wait.h"

namespace {

// The returned reference is the one shared record, so a later call changes what an earlier
// reference shows. Resetting first keeps options from one tail out of the next.
const CmdLineOptions& Scan(const std::wstring& tail) {
    INT_CmdLine_SetDefaults();
    INT_CmdLine_ParseTail(tail);
    return INT_CmdLine_Record();
}

TEST(CmdLineTradingWords, OptionsBecomeTheirWords) {
    struct Case {
        const wchar_t* tail;
        const char* decision;
        const char* execution;
        const char* action;
    };
    // An unknown word falls back to the default: "manual" reads as auto and "launch" as open,
    // while "sandbox" gives paper execution. The two start switches also change the action, so
    // /KTLIVESTART alone yields live execution and the ai action.
    const Case cases[] = {
        {L"", "auto", "paper", "open"},
        {L"/KTAIMODE:Full-Auto /KTEXEC:LIVE /KTACTION:PAPER", "auto", "live", "paper"},
        {L"/KTAIMODE:advisor /KTEXEC:sandbox /KTACTION:expert", "advisor", "paper", "expert"},
        {L"/KTAIMODE:manual /KTACTION:launch", "auto", "paper", "open"},
        {L"/KTADVISOR", "advisor", "paper", "ai"},
        {L"/KTLIVESTART", "auto", "live", "ai"},
    };
    for (const Case& c : cases) {
        Scan(c.tail);
        EXPECT_EQ(INT_CmdLine_KtDecisionModeWord(), c.decision) << c.tail;
        EXPECT_EQ(INT_CmdLine_KtExecModeWord(), c.execution) << c.tail;
        EXPECT_EQ(INT_CmdLine_KtBeginnerActionWord(), c.action) << c.tail;
    }
    // The record outlives the test, so the last row's options would otherwise reach later tests
    // that do not scan first.
    INT_CmdLine_SetDefaults();
}

TEST(CmdLineTradingCert, TextsAreEscapedForTheRecord) {
    // A CR LF pair becomes one escaped line break, and so does a lone CR or a lone LF:
    // "\r\nd\re\nf" turns into three breaks, not four.
    EXPECT_EQ(INT_JsonEscapeCertText("a\\b \"c\"\r\nd\re\nf"), "a\\\\b \\\"c\\\"\\nd\\ne\\nf");
    EXPECT_EQ(INT_JsonEscapeCertText("\xC3\xA4\t"), "\xC3\xA4\t");  // nothing else is escaped
}

// Options arrive in the ANSI code page; the console shows the same letters, not their UTF-8 bytes read as ANSI.
TEST(CmdLineTradingApply, OptionTextsReachTheConsoleUnchanged) {
    // The literal is split because a hex escape takes every hex digit after it; without the split,
    // the "e" would become part of the escape for the sharp s.
    Scan(
        L"/KTTIMERNAME:Gr\x00f6\x00df"
        L"e /KTPROMPT:Caf\x00e9");
    const HWND console =
        CreateWindowExW(0, L"STATIC", L"console", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(console, nullptr);
    // Only the two edit fields that are read back exist here. For a child window the menu
    // parameter carries the control id, which GetDlgItemTextW uses below.
    for (const int id : {5201, 5213}) {
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 200, 24, console,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    INT_CmdLine_ApplyKraken(console);
    wchar_t text[64] = {};
    GetDlgItemTextW(console, 5201, text, 64);
    EXPECT_STREQ(text,
                 L"Gr\x00f6\x00df"
                 L"e");
    GetDlgItemTextW(console, 5213, text, 64);
    EXPECT_STREQ(text, L"Caf\x00e9");
    DestroyWindow(console);
    INT_CmdLine_SetDefaults();
}

// Returns the marker "<missing>" when the file cannot be opened, so a missing file differs from an
// empty one, which gives "".
std::string ReadAll(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(file);
    return text;
}

TEST(CmdLineTradingCert, OnlyTheLatestRecordIsKeptAndNoneUnlessAsked) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // The letter beyond ASCII makes the report path go through the UTF-8 conversion, so a path
    // read in another encoding would leave this file missing.
    const std::wstring path = std::wstring(folder) + L"varnholt_cert_\u00e4.json";
    // A file left by an interrupted run would make the "<missing>" check below fail.
    DeleteFileW(path.c_str());

    Scan(L"/KTACTION:paper");
    INT_CmdLine_WriteTradingCert("beginner_open", "ready", nullptr, "not asked for");
    EXPECT_EQ(ReadAll(path), "<missing>");

    Scan(L"/KTACTION:paper /KTLIVEUNLOCK:Yes");
    // The switch and the path are set in the record after the scan, because Scan starts by
    // resetting every field. The path is stored as UTF-8.
    INT_CmdLine_Record().KtCert = 1;
    INT_CmdLine_Record().KtCertReport = plain::Utf8(path);
    INT_CmdLine_WriteTradingCert("beginner_open", "failed", nullptr, "first");
    // The handle is a made-up number. The expected record reports it as hwnd 4242 with
    // window_shown true.
    INT_CmdLine_WriteTradingCert("expert_open", "ready", reinterpret_cast<HWND>(static_cast<uintptr_t>(4242)),
                                 "second \"try\"\r\nline");
    // The whole file is compared, so text left from the "first" record would fail here. "Yes" is
    // recorded in lower case, the CR LF inside the notes shrinks to one escaped break, and the
    // record itself ends with a real CR LF.
    EXPECT_EQ(ReadAll(path),
              "{\"stage\":\"expert_open\",\"status\":\"ready\",\"action\":\"paper\",\"decision_mode\":\"auto\","
              "\"execution_mode\":\"paper\",\"live_unlock_response\":\"yes\",\"window_shown\":true,\"hwnd\":4242,"
              "\"notes\":\"second \\\"try\\\"\\nline\"}\r\n");
    DeleteFileW(path.c_str());
    INT_CmdLine_SetDefaults();
}

// A window that records the commands posted to it, with the console's model box (5203).
class CommandSink {
  public:
    // Registration fails harmlessly for the second and later sinks of a run, since the class name
    // already exists; CreateWindowW then uses the class registered before.
    CommandSink() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VarnholtCmdLineSink";
        RegisterClassW(&wc);
        window_ = CreateWindowW(L"VarnholtCmdLineSink", L"sink", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                wc.hInstance, nullptr);
        combo_ = CreateWindowW(L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(5203)), wc.hInstance, nullptr);
        // The list is shared by all sinks, so each new one must start it empty or it would show
        // the commands of the sink before.
        commands().clear();
    }
    // Destroying the parent destroys the model box with it.
    ~CommandSink() { DestroyWindow(window_); }
    HWND hwnd() const { return window_; }
    void AddModel(const wchar_t* name) { SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)); }
    static std::vector<WPARAM>& commands() {
        static std::vector<WPARAM> list;
        return list;
    }

  private:
    // Keeps the whole wParam. A posted command has zero in its high word and so equals its plain
    // id, such as 5218; a control's notification would carry its code there and not match.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_COMMAND) {
            commands().push_back(wParam);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    HWND window_ = nullptr;
    HWND combo_ = nullptr;
};

TEST(CmdLineTradingTriggers, ConsoleStartsOnlyWithAModelToRun) {
    CommandSink console;
    INT_CmdLine_TriggerKrakenRunOnce(console.hwnd());
    INT_CmdLine_TriggerKrakenAutoStart(console.hwnd());
    // Posted messages reach Proc only while the queue is pumped, so without this the list would be
    // empty even if a command had been posted.
    INT_PumpFor(30);
    EXPECT_TRUE(CommandSink::commands().empty());
    EXPECT_EQ(INT_CmdLine_KrakenModelCount(console.hwnd()), 0);

    console.AddModel(L"qwen");
    EXPECT_EQ(INT_CmdLine_KrakenModelCount(console.hwnd()), 1);
    INT_CmdLine_TriggerKrakenRunOnce(console.hwnd());
    INT_CmdLine_TriggerKrakenAutoStart(console.hwnd());
    INT_PumpFor(30);
    EXPECT_EQ(CommandSink::commands(), (std::vector<WPARAM>{5218, 5219}));
    EXPECT_EQ(INT_CmdLine_KrakenModelCount(nullptr), 0);
}

TEST(CmdLineTradingTriggers, QuickStartPostsTheCommandOfItsAction) {
    // Without an action nothing is posted, although the action word then reads "open". The case of
    // the word does not matter: "AI" gives 6111.
    const std::pair<const wchar_t*, std::vector<WPARAM>> cases[] = {
        {L"", {}}, {L"/KTACTION:paper", {6112}}, {L"/KTACTION:AI", {6111}}, {L"/KTACTION:expert", {6113}}};
    for (const auto& [tail, expected] : cases) {
        CommandSink quickStart;
        Scan(tail);
        INT_CmdLine_TriggerKrakenBeginner(quickStart.hwnd());
        INT_PumpFor(30);
        EXPECT_EQ(CommandSink::commands(), expected) << tail;
    }
    INT_CmdLine_SetDefaults();
}

TEST(ReadyWait, AQuitMetWhileWaitingIsKeptForTheMainLoop) {
    int rounds = 0;
    PostQuitMessage(7);
    const DWORD start = GetTickCount();
    // The condition never becomes true, so only the quit or the 5000 ms limit can end the wait,
    // and the elapsed time tells which one did.
    EXPECT_FALSE(INT_WaitUntilReady(5000, [&rounds] {
        ++rounds;
        return false;
    }));
    EXPECT_LT(GetTickCount() - start, 2000u) << "the wait ends at the quit";
    MSG msg{};
    // Taking the quit out proves that it is still queued with its exit code 7, and also keeps it
    // from ending the second wait below.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);

    rounds = 0;
    // The condition is asked again until it holds and not once more after that: the third call
    // returns true and the count stays 3.
    EXPECT_TRUE(INT_WaitUntilReady(5000, [&rounds] { return ++rounds == 3; }));
    EXPECT_EQ(rounds, 3);
}

}  // namespace
