// Window enumeration, window records and the window tools against a test window of this program.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/tools/computer_use/cu_tools_fixture.h"
#include "tools/computer_use/cu_windows.h"

namespace {

using cutest::Call;
using cutest::Failure;
using cutest::Num;
using cutest::Result;
using cutest::TestWindow;

std::string H(HWND h) {
    return Num(CU_HwndValue(h));
}

TEST(CuWindowsTest, PatternMatchingAndScores) {
    struct Case {
        const char* text;
        const char* pattern;
        int32_t match;
        int32_t score;
    };
    const Case cases[] = {
        {"Untitled - Notepad", "notepad", 1, 67},  // wildcard match fails, substring passes: 7 + 60
        {"Untitled - Notepad", "*word*", 0, -9999},
        {"anything", "*", 1, 101},
        {"abc", "??", 0, 1},  // the match keeps "?" for its substring test; the score drops it
        {"My Calc window", "calc", 1, 64},
        {"whatever", "   ", 1, 0},
        {"Build 42", "build ##", 1, 108},
        {"OK", "*ok*", 1, 104},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CU_MatchPattern(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
        EXPECT_EQ(CU_ScorePatternMatch(c.text, c.pattern), c.score) << c.text << " / " << c.pattern;
    }
}

TEST(CuWindowsTest, WindowRecordsAndPrefixes) {
    TestWindow& w = cutest::Window();
    cutest::InitJson();
    // Invalid handle: only hwnd and is_window.
    {
        cutest::Doc doc(W_JSON_NewObjectDoc());
        CU_WriteWindowInfo(doc.get(), "", 12345678);
        EXPECT_EQ(W_JSON_ToString(doc.get(), 0, 0), L"{\"hwnd\":12345678,\"is_window\":0}");
    }
    // A prefix ending with a dot gets no second one; a prefix of spaces gets no dot (the JSON library drops the
    // blanks of a path segment, so its keys land at the root).
    {
        cutest::Doc doc(W_JSON_NewObjectDoc());
        CU_WriteWindowInfo(doc.get(), "win.", w.value());
        EXPECT_EQ(W_JSON_GetValueAsString(doc.get(), L"win.hwnd"), std::to_wstring(w.value()));
        RECT frame{};
        GetWindowRect(w.hwnd(), &frame);
        EXPECT_EQ(W_JSON_GetValueAsString(doc.get(), L"win.rect.width"), std::to_wstring(frame.right - frame.left));
    }
    {
        cutest::Doc doc(W_JSON_NewObjectDoc());
        CU_WriteWindowInfo(doc.get(), "  ", 12345678);
        EXPECT_EQ(W_JSON_ToString(doc.get(), 0, 0), L"{\"hwnd\":12345678,\"is_window\":0}");
    }
    Result r(Call("GetWindowState", "{\"hwnd\":" + Num(w.value()) + "}"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Num("window.hwnd"), w.value());
    EXPECT_EQ(r.Num("window.is_window"), 1);
    EXPECT_EQ(r.Get("window.window_text"), "CuTools Test Window");
    EXPECT_EQ(r.Get("window.window_class"), "CuToolsTestWindow");
    EXPECT_EQ(r.Num("window.pid"), static_cast<int64_t>(GetCurrentProcessId()));
    EXPECT_EQ(r.Num("window.thread_id"), static_cast<int64_t>(GetCurrentThreadId()));
    EXPECT_NE(r.Get("window.exe_name").find("test_tools_computer_use"), std::string::npos) << r.Get("window.exe_name");
    EXPECT_EQ(r.Num("window.client_rect.left"), 0);
    EXPECT_EQ(r.Num("window.client_rect.width"), cutest::kClientW);
    EXPECT_EQ(r.Num("window.client_rect.height"), cutest::kClientH);
    RECT wr{};
    GetWindowRect(w.hwnd(), &wr);
    EXPECT_EQ(r.Num("window.rect.left"), wr.left);
    EXPECT_EQ(r.Num("window.rect.width"), wr.right - wr.left);
    EXPECT_EQ(r.Num("window.is_topmost"), 0);
    EXPECT_EQ(r.Num("window.is_visible"), 1);
    EXPECT_EQ(r.Num("current_topwindow"), w.value());

    // A popup window reports a negative style.
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"popup", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                                 nullptr, nullptr);
    Result p(Call("GetWindowState", "{\"hwnd\":" + H(popup) + "}"));
    EXPECT_LT(p.Num("window.style"), 0);
    EXPECT_EQ(p.Num("window.is_topmost"), 0);
    DestroyWindow(popup);

    Result bad(Call("GetWindowState", "{\"hwnd\":12345678}"));
    EXPECT_EQ(bad.text, Failure("GetWindowState", "INVALID_PARAM", "Provided hwnd is not a valid window."));
}

TEST(CuWindowsTest, LocateAppWindowFindsAndStoresTheWindow) {
    TestWindow& w = cutest::Window();
    SetForegroundWindow(w.hwnd());
    cutest::Pump(50);
    const bool fg = GetForegroundWindow() == w.hwnd();
    Result r(Call("LocateAppWindow", "{\"window_text\":\"*cutools test*\",\"window_class\":\"CuToolsTest*\"}"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Num("hwnd"), w.value());
    // text 4 + class 3 + visible 1 + not minimised 2 + no parent 1 + no owner 1 (+ foreground 8)
    EXPECT_EQ(r.Num("match_score"), 12 + (fg ? 8 : 0));
    EXPECT_EQ(r.Num("activated"), 0);
    EXPECT_EQ(r.Num("filters.visible_only"), 1);
    EXPECT_EQ(r.Num("filters.activate_window"), 0);
    EXPECT_EQ(r.Get("window_class"), "CuToolsTestWindow");
    EXPECT_EQ(r.Num("current_topwindow"), w.value());

    // A hint that passes the filters wins at once with 10 more.
    CU_SetCurrentTopWindow(0);
    const bool fgNow = GetForegroundWindow() == w.hwnd();
    Result hinted(Call("LocateAppWindow", "{\"hwnd\":" + Num(w.value()) + ",\"activate_window\":true}"));
    ASSERT_TRUE(hinted.ok()) << hinted.text;
    EXPECT_EQ(hinted.Num("hwnd"), w.value());
    EXPECT_EQ(hinted.Num("match_score"), 5 + (fgNow ? 8 : 0) + 10);
    EXPECT_EQ(hinted.Num("activated"), 1);
    EXPECT_EQ(hinted.Num("is_foreground"), 1);

    // Minimised: found with include_minimized, reported iconic as found, restored by the activation.
    ShowWindow(w.hwnd(), SW_MINIMIZE);
    cutest::Pump(50);
    Result restored(Call("LocateAppWindow",
                         "{\"window_text\":\"CuTools Test Window\",\"activate_window\":true,"
                         "\"restore_if_minimized\":true}"));
    ASSERT_TRUE(restored.ok()) << restored.text;
    EXPECT_EQ(restored.Num("is_iconic"), 1);
    EXPECT_FALSE(IsIconic(w.hwnd()));
    ShowWindow(w.hwnd(), SW_MINIMIZE);
    cutest::Pump(50);
    Result excluded(Call("LocateAppWindow", "{\"window_text\":\"CuTools Test Window\",\"include_minimized\":false}"));
    EXPECT_EQ(excluded.text, Failure("LocateAppWindow", "NOT_FOUND", "No matching top-level window found."));
    ShowWindow(w.hwnd(), SW_RESTORE);

    Result none(Call("LocateAppWindow", "{\"window_text\":\"  \"}"));
    EXPECT_EQ(none.text,
              Failure("LocateAppWindow", "MISSING_SELECTOR",
                      "Provide at least one selector: hwnd, pid, window_text, window_class, or exe_pattern."));
    Result byPidAndExe(Call("LocateAppWindow", "{\"pid\":" + Num(GetCurrentProcessId()) +
                                                   ",\"exe_pattern\":\"test_tools_computer_use*\","
                                                   "\"window_class\":\"CuToolsTestWindow\"}"));
    ASSERT_TRUE(byPidAndExe.ok()) << byPidAndExe.text;
    EXPECT_EQ(byPidAndExe.Num("hwnd"), w.value());
}

TEST(CuWindowsTest, ListWindowsInTopAndChildScope) {
    TestWindow& w = cutest::Window();
    Result top(Call("ListWindows", "{\"window_class\":\"CuToolsTestWindow\"}"));
    ASSERT_TRUE(top.ok()) << top.text;
    EXPECT_EQ(top.Num("count"), 1);
    EXPECT_EQ(top.Num("windows[0].hwnd"), w.value());
    EXPECT_EQ(top.Num("windows[0].is_child"), 0);
    EXPECT_FALSE(top.Has("windows[0].top_hwnd"));
    EXPECT_EQ(top.Get("scope"), "top");
    EXPECT_FALSE(top.Has("top_hwnd"));
    EXPECT_EQ(top.Num("max_results"), 100);

    // top_hwnd alone switches to the child scope; the grandchild inside the panel is not listed.
    Result kids(Call("ListWindows", "{\"scope\":\"top\",\"top_hwnd\":" + Num(w.value()) + "}"));
    ASSERT_TRUE(kids.ok()) << kids.text;
    EXPECT_EQ(kids.Get("scope"), "child");
    EXPECT_EQ(kids.Num("top_hwnd"), w.value());
    EXPECT_EQ(kids.Num("count"), 2);
    EXPECT_EQ(kids.Num("windows[0].is_child"), 1);
    EXPECT_EQ(kids.Num("windows[0].top_hwnd"), w.value());
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(kids.Num("windows[" + Num(i) + "].hwnd"), CU_HwndValue(w.inner()));
    }

    struct Limit {
        int32_t asked;
        int64_t used;
    };
    for (const Limit& l : {Limit{0, 100}, Limit{-3, 100}, Limit{1000, 500}, Limit{1, 1}}) {
        Result r(Call("ListWindows", "{\"visible_only\":false,\"max_results\":" + Num(l.asked) + "}"));
        EXPECT_EQ(r.Num("max_results"), l.used) << l.asked;
        EXPECT_LE(r.Num("count"), l.used);
    }
    Result empty(Call("ListWindows", "{\"window_text\":\"*no such window 0x7f*\"}"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.Num("count"), 0);
    EXPECT_NE(empty.text.find("\"windows\":[]"), std::string::npos) << empty.text;
}

TEST(CuWindowsTest, LocateChildWindowSearchesDirectChildrenOnly) {
    TestWindow& w = cutest::Window();
    const std::string top = "\"top_hwnd\":" + Num(w.value());
    Result ok(Call("LocateChildWindow", "{" + top + ",\"window_text\":\"*ok*\"}"));
    ASSERT_TRUE(ok.ok()) << ok.text;
    EXPECT_EQ(ok.Num("child_hwnd"), CU_HwndValue(w.ok()));
    EXPECT_EQ(ok.Num("match_score"), 107);
    RECT r{};
    GetWindowRect(w.ok(), &r);
    EXPECT_EQ(ok.Num("rect.left"), r.left);
    EXPECT_EQ(ok.Num("rect.bottom"), r.bottom);
    EXPECT_EQ(ok.Get("window_class"), "Button");

    // The alias hwnd and control_class; the grandchild is never found.
    Result panel(Call("LocateChildWindow", "{\"hwnd\":" + Num(w.value()) + ",\"control_class\":\"static\"}"));
    ASSERT_TRUE(panel.ok()) << panel.text;
    EXPECT_EQ(panel.Num("child_hwnd"), CU_HwndValue(w.panel()));
    Result inner(Call("LocateChildWindow", "{" + top + ",\"window_text\":\"Inner\"}"));
    EXPECT_EQ(inner.text, Failure("LocateChildWindow", "NOT_FOUND", "No matching child window found."));
    int32_t score = 0;
    RECT none{1, 1, 1, 1};
    EXPECT_EQ(CU_FindBestChildWindow(w.value(), "Inner", "", 1, score, none), 0);
    EXPECT_EQ(score, -9999);
    EXPECT_TRUE(IsRectEmpty(&none) && none.left == 0 && none.right == 0);

    Result nofilter(Call("LocateChildWindow", "{" + top + "}"));
    EXPECT_EQ(nofilter.text, Failure("LocateChildWindow", "MISSING_PARAM",
                                     "Provide at least one filter: window_text or window_class."));
}

TEST(CuWindowsTest, SetPosAndSizeMovesAndResizes) {
    TestWindow& w = cutest::Window();
    CU_SetCurrentTopWindow(0);
    Result missing(Call("SetPosAndSize", "{\"x\":1}"));
    EXPECT_EQ(missing.text, Failure("SetPosAndSize", "MISSING_TARGET",
                                    "No target window. Provide hwnd or locate a top window first."));
    const std::string target = "\"hwnd\":" + Num(w.value());
    RECT before{};
    GetWindowRect(w.hwnd(), &before);
    Result r(Call("SetPosAndSize", "{" + target + ",\"x\":150,\"y\":160,\"width\":500,\"height\":350}"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Num("before.left"), before.left);
    EXPECT_EQ(r.Num("before.width"), before.right - before.left);
    EXPECT_EQ(r.Num("after.left"), 150);
    EXPECT_EQ(r.Num("after.top"), 160);
    EXPECT_EQ(r.Num("after.width"), 500);
    EXPECT_EQ(r.Num("after.height"), 350);
    EXPECT_EQ(r.Num("changed_position"), 1);
    EXPECT_EQ(r.Num("changed_size"), 1);
    EXPECT_EQ(r.Num("current_topwindow"), w.value());

    // "x": null is present: the left edge stays, the position counts as changed; the current top window is used.
    Result nullX(Call("SetPosAndSize", "{\"x\":null}"));
    ASSERT_TRUE(nullX.ok()) << nullX.text;
    EXPECT_EQ(nullX.Num("after.left"), 150);
    EXPECT_EQ(nullX.Num("changed_position"), 1);
    EXPECT_EQ(nullX.Num("changed_size"), 0);

    // Width 0 on a maximised window: restored first, then refused.
    ShowWindow(w.hwnd(), SW_MAXIMIZE);
    cutest::Pump(50);
    Result zero(Call("SetPosAndSize", "{" + target + ",\"width\":0}"));
    EXPECT_EQ(zero.text, Failure("SetPosAndSize", "INVALID_PARAM", "width must be > 0."));
    EXPECT_FALSE(IsZoomed(w.hwnd()));
    Result nothing(Call("SetPosAndSize", "{" + target + "}"));
    EXPECT_EQ(nothing.text, Failure("SetPosAndSize", "MISSING_PARAM", "Provide at least one of x, y, width, height."));
}

TEST(CuWindowsTest, SetWindowStateAppliesPresentFields) {
    TestWindow& w = cutest::Window();
    const std::string target = "\"hwnd\":" + Num(w.value());
    Result both(Call("SetWindowState", "{" + target + ",\"iconic\":true,\"maximized\":\"yes\"}"));
    EXPECT_EQ(both.text, Failure("SetWindowState", "INVALID_PARAM",
                                 "iconic=true and maximized=true cannot be requested at the same time."));
    EXPECT_FALSE(IsIconic(w.hwnd()));

    Result mini(Call("SetWindowState", "{" + target + ",\"iconic\":true,\"maximized\":false}"));
    ASSERT_TRUE(mini.ok()) << mini.text;
    EXPECT_EQ(mini.Num("before.is_iconic"), 0);
    EXPECT_EQ(mini.Num("after.is_iconic"), 1);
    EXPECT_EQ(mini.Num("changed_iconic"), 1);
    EXPECT_EQ(mini.Num("changed_maximized"), 1);
    EXPECT_EQ(mini.Num("changed_topmost"), 0);

    Result restore(Call("SetWindowState", "{" + target + ",\"iconic\":false}"));
    ASSERT_TRUE(restore.ok()) << restore.text;
    EXPECT_EQ(restore.Num("after.is_iconic"), 0);

    Result flags(Call("SetWindowState", "{" + target + ",\"topmost\":true,\"enabled\":false,\"x\":200}"));
    ASSERT_TRUE(flags.ok()) << flags.text;
    EXPECT_EQ(flags.Num("after.is_topmost"), 1);
    EXPECT_EQ(flags.Num("after.is_enabled"), 0);
    EXPECT_EQ(flags.Num("after.rect.left"), 200);
    EXPECT_EQ(flags.Num("changed_position_or_size"), 1);
    EXPECT_EQ(flags.Num("activate_window"), 0);
    Call("SetWindowState", "{" + target + ",\"topmost\":false,\"enabled\":true}");
    EXPECT_TRUE(IsWindowEnabled(w.hwnd()));

    Result height(Call("SetWindowState", "{" + target + ",\"height\":-1}"));
    EXPECT_EQ(height.text, Failure("SetWindowState", "INVALID_PARAM", "height must be > 0."));
    Result nothing(Call("SetWindowState", "{" + target + "}"));
    EXPECT_EQ(nothing.text, Failure("SetWindowState", "MISSING_PARAM", "Provide at least one state field to update."));
}

}  // namespace
