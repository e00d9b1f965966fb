// Input primitives: key sequences, argument readers, coordinate mapping, clicks; and real input reaching a test
// window through the MouseClick and SimKeyPress tools.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "net/clipboard.h"
#include "tests/tools/computer_use/cu_tools_fixture.h"
#include "tools/computer_use/cu_input.h"

namespace {

using cutest::Call;
using cutest::Inbox;
using cutest::Result;
using cutest::TestWindow;

// Key events and waits recorded through the seams, e.g. "vSHIFT vA ^A ^SHIFT" and "wait 500".
std::string g_Events;

std::string KeyName(int32_t vk) {
    switch (vk) {
        case VK_SHIFT:
            return "SHIFT";
        case VK_CONTROL:
            return "CTRL";
        case VK_MENU:
            return "ALT";
        case VK_RETURN:
            return "RET";
        case VK_TAB:
            return "TAB";
        default:
            break;
    }
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        return std::string(1, static_cast<char>(vk));
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(vk));
    return buf;
}

void RecordKey(int32_t vk, int32_t up) {
    g_Events += (g_Events.empty() ? "" : " ") + std::string(up ? "^" : "v") + KeyName(vk);
}

std::vector<uint32_t> g_Waits;
void RecordWait(uint32_t ms) {
    g_Waits.push_back(ms);
}

class CuInputSeams : public ::testing::Test {
  protected:
    void SetUp() override {
        g_Events.clear();
        g_Waits.clear();
        oldKey_ = CU_SetKeyEventFunction(&RecordKey);
        oldSleep_ = CU_SetSleepFunction(&RecordWait);
    }
    void TearDown() override {
        CU_SetKeyEventFunction(oldKey_);
        CU_SetSleepFunction(oldSleep_);
    }
    uint32_t WaitsAtLeast(uint32_t ms) const {
        uint32_t n = 0;
        for (uint32_t w : g_Waits) {
            n += w >= ms ? 1 : 0;
        }
        return n;
    }

  private:
    CuKeyEventFn oldKey_ = nullptr;
    CuSleepFn oldSleep_ = nullptr;
};

TEST_F(CuInputSeams, TypeSequenceHandlesTokensModifiersAndLiterals) {
    struct Case {
        const char* text;
        const char* events;
    };
    const Case cases[] = {
        {"Hi{ENTER}", "vSHIFT vH ^H ^SHIFT vI ^I vRET ^RET"},
        {"{CTRL}a{CTRL-UP}", "vCTRL vA ^A ^CTRL"},
        {"{SHIFT}abc", "vSHIFT vA ^A vB ^B vC ^C ^SHIFT"},  // released at the end
        {"{ctrl}{Control-Down}v", "vCTRL vV ^V ^CTRL"},     // held once
        {"{SHIFT-UP}a{ALT}{ALT-UP}", "vA ^A vALT ^ALT"},    // release without hold does nothing
        {"{ tab }{Esc}", "vTAB ^TAB v1B ^1B"},              // tokens trimmed, any case
        {"{FOO}",
         "vSHIFT vDB ^DB ^SHIFT vSHIFT vF ^F ^SHIFT vSHIFT vO ^O ^SHIFT vSHIFT vO ^O ^SHIFT vSHIFT vDD "
         "^DD ^SHIFT"},                         // unknown token typed literally
        {"x{", "vX ^X vSHIFT vDB ^DB ^SHIFT"},  // lone brace typed
        {"a\tb\r", "vA ^A vTAB ^TAB vB ^B vRET ^RET"},
        {"{PAUSE:0}{PAUSE:-5}", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        g_Events.clear();
        EXPECT_EQ(CU_TypeSequence(c.text, 0), 1);
        EXPECT_EQ(g_Events, c.events) << c.text;
    }
    g_Waits.clear();
    CU_TypeSequence("{PAUSE:500}", 0);
    EXPECT_EQ(g_Waits, std::vector<uint32_t>{500});
}

TEST_F(CuInputSeams, KeyTokensReportWhetherTheyWereHandled) {
    struct Case {
        const char* token;
        int32_t handled;
    };
    const Case cases[] = {{"SHIFT", 1},  {"shift-down", 1}, {"CONTROL-UP", 1}, {"PAUSE:12", 1}, {"PGDN", 1},
                          {"pageup", 1}, {"DEL", 1},        {"FOO", 0},        {"", 0},         {"F5", 0}};
    for (const Case& c : cases) {
        int32_t s = 0;
        int32_t ctl = 0;
        int32_t alt = 0;
        EXPECT_EQ(CU_ApplyKeyToken(c.token, 0, s, ctl, alt), c.handled) << c.token;
    }
}

TEST_F(CuInputSeams, SendTextPastesForBufferModesAndTypesOtherwise) {
    EXPECT_EQ(CU_SendText("paste me", " INSERT ", 0), 1);
    EXPECT_EQ(g_Events, "vCTRL vV ^V ^CTRL");
    EXPECT_EQ(HTP_GetClipboard(), L"paste me");
    g_Events.clear();
    CU_SendText("ab", "KEYS", -3);
    EXPECT_EQ(g_Events, "vA ^A vB ^B");
    g_Events.clear();
    // Through the tool: a blank sequence falls back to text; the mode is reported lower-cased.
    Result r(Call("SimKeyPress", "{\"sequence\":\"   \",\"text\":\"ab\",\"mode\":\"Direct\",\"key_delay_ms\":-4}"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(g_Events, "vA ^A vB ^B");
    EXPECT_EQ(r.Get("mode"), "direct");
    EXPECT_EQ(r.Num("key_delay_ms"), 0);
    EXPECT_EQ(r.Num("sequence_length"), 2);
    Result blank(Call("SimKeyPress", "{\"sequence\":\" \",\"text\":\"  \"}"));
    EXPECT_EQ(blank.status, "FAILED");
}

// While another thread holds the clipboard open the text cannot be placed: nothing is pasted (Ctrl+V would insert
// the clipboard's old content) and the tool fails.
TEST_F(CuInputSeams, PasteIsRefusedWhenTheClipboardCannotBeFilled) {
    HTP_SetClipboard(L"old secret");
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        HWND owner =
            CreateWindowExW(0, L"Static", L"clipboard holder", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        const BOOL held = OpenClipboard(owner);
        SetEvent(opened);
        WaitForSingleObject(release, 10000);
        if (held) {
            CloseClipboard();
        }
        DestroyWindow(owner);
    });
    WaitForSingleObject(opened, 5000);
    EXPECT_EQ(CU_PasteText("new text", 0), 0);
    Result r(Call("SimKeyPress", "{\"text\":\"new text\",\"mode\":\"input_buffer\"}"));
    SetEvent(release);
    holder.join();
    CloseHandle(opened);
    CloseHandle(release);
    EXPECT_EQ(g_Events, "");
    EXPECT_EQ(r.text, cutest::Failure("SimKeyPress", "PASTE_FAILED", "Could not place the text on the clipboard."));
    EXPECT_EQ(HTP_GetClipboard(), L"old secret");
}

TEST_F(CuInputSeams, ClickWithoutIntervalWaitsHalfTheDoubleClickTime) {
    EXPECT_EQ(CU_ClickButton(5, 5, "wheel", 1, 0, 0), 0);
    g_Waits.clear();
    ASSERT_EQ(CU_ClickButton(5, 5, " LEFT ", 2, 0, 0), 1);
    // Button hold, the pause between the clicks, button hold.
    EXPECT_EQ(g_Waits, (std::vector<uint32_t>{10, GetDoubleClickTime() / 2, 10}));
}

TEST(CuInputTest, MouseButtonWordsSelectFlags) {
    struct Case {
        const char* word;
        int32_t down;
        int32_t up;
    };
    const Case cases[] = {{"", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
                          {" LEFT ", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
                          {"Right", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP},
                          {"middle", MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP},
                          {"wheel", 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CU_MouseDownFlag(c.word), c.down) << c.word;
        EXPECT_EQ(CU_MouseUpFlag(c.word), c.up) << c.word;
    }
}

TEST(CuInputTest, ArgumentReadersFallBackToDefaults) {
    cutest::InitJson();
    cutest::Doc doc(W_JSON_ParseString(
        L"{\"params\":{\"arguments\":{\"px\":\"12px\",\"abc\":\"abc\",\"blank\":\"  \",\"nul\":null,\"half\":2.5,"
        L"\"half3\":3.5,\"neg\":\"-7.5\",\"flag\":true,\"pad\":\" 42 \",\"f\":\"0.25\",\"obj\":{\"a\":1}}}}"));
    struct Case {
        const char* name;
        int32_t expected;
    };
    const Case cases[] = {{"px", 12},   {"abc", 0},  {"blank", 77}, {"nul", 77}, {"missing", 77}, {"half", 2},
                          {"half3", 4}, {"neg", -8}, {"flag", 0},   {"pad", 42}, {"obj", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CU_ArgInt(doc.get(), std::string("params.arguments.") + c.name, 77), c.expected) << c.name;
    }
    EXPECT_FLOAT_EQ(CU_ArgFloat(doc.get(), "params.arguments.missing", 0.123456f), 0.1235f);
    EXPECT_FLOAT_EQ(CU_ArgFloat(doc.get(), "params.arguments.f", 0.8f), 0.25f);
    EXPECT_EQ(CU_ArgText(doc.get(), "params.arguments.pad", "d"), " 42 ");
    EXPECT_EQ(CU_ArgText(doc.get(), "params.arguments.nul", "d"), "");
    EXPECT_EQ(CU_ArgText(doc.get(), "params.arguments.missing", "d"), "d");
    EXPECT_EQ(CU_ArgText(doc.get(), "params.arguments.obj", "d"), "{\"a\":1}");
}

TEST(CuInputTest, ResolvesPointsInEachCoordinateSpace) {
    TestWindow& w = cutest::Window();
    const POINT c = w.ClientOrigin();
    RECT wr{};
    GetWindowRect(w.hwnd(), &wr);
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    struct Case {
        int32_t x, y;
        const char* space;
        int32_t refW, refH;
        bool useWindow;
        int32_t ex, ey;
    };
    const Case cases[] = {
        {50, 20, "client", 0, 0, true, c.x + 50, c.y + 20},
        {50, 20, "", 0, 0, true, c.x + 50, c.y + 20},
        {51, 21, "window_client", 800, 600, true, c.x + 26, c.y + 10},  // 25.5 -> 26, 10.5 -> 10
        {50, 20, " Screen ", 0, 0, true, 50, 20},
        {5000, 20, "client", 0, 0, true, c.x + cutest::kClientW - 1, c.y + 20},  // clamped to the last column
        {10, 10, "window", 0, 0, true, wr.left + 10, wr.top + 10},
        {10, 10, "client", 0, 0, false, vx + 10, vy + 10},
        {10, 10, "elsewhere", 0, 0, true, vx + 10, vy + 10},
    };
    for (const Case& k : cases) {
        int32_t sx = -1;
        int32_t sy = -1;
        ASSERT_EQ(CU_ResolveScreenPoint(k.x, k.y, k.space, k.refW, k.refH, k.useWindow ? w.value() : 0, sx, sy), 1);
        EXPECT_EQ(sx, k.ex) << k.space << " " << k.x;
        EXPECT_EQ(sy, k.ey) << k.space << " " << k.y;
    }
}

TEST(CuInputTest, MouseClickReachesTheWindowAtTheClientPoint) {
    TestWindow& w = cutest::Window();
    Result r(Call("MouseClick", "{\"x\":60,\"y\":45,\"hwnd\":" + cutest::Num(w.value()) + "}"));
    ASSERT_TRUE(r.ok()) << r.text;
    cutest::PumpUntil(2000, [] { return !Inbox().leftDowns.empty(); });
    ASSERT_EQ(Inbox().leftDowns.size(), 1u);
    EXPECT_EQ(Inbox().leftDowns[0].x, 60);
    EXPECT_EQ(Inbox().leftDowns[0].y, 45);
    const POINT c = w.ClientOrigin();
    EXPECT_EQ(r.Num("resolved_x"), c.x + 60);
    EXPECT_EQ(r.Num("resolved_y"), c.y + 45);
    EXPECT_EQ(r.Num("click_count"), 1);
    EXPECT_EQ(r.Num("target_hwnd"), w.value());
    EXPECT_EQ(r.Num("current_topwindow"), w.value());
    EXPECT_EQ(r.Get("coord_space"), "window_client");

    // Scaled from a reference size twice the client area; double_click raises the count to 2.
    Inbox() = cutest::Received{};
    Result twice(Call("MouseClick",
                      "{\"x\":100,\"y\":60,\"reference_width\":800,\"reference_height\":600,"
                      "\"double_click\":true}"));
    ASSERT_TRUE(twice.ok()) << twice.text;
    cutest::PumpUntil(2000, [] { return Inbox().leftDowns.size() >= 2; });
    ASSERT_GE(Inbox().leftDowns.size(), 1u);
    EXPECT_EQ(Inbox().leftDowns[0].x, 50);
    EXPECT_EQ(Inbox().leftDowns[0].y, 30);
    EXPECT_EQ(twice.Num("click_count"), 2);

    Inbox() = cutest::Received{};
    Result moveOnly(Call("MouseClick", "{\"x\":10,\"y\":10,\"move_only\":true}"));
    ASSERT_TRUE(moveOnly.ok()) << moveOnly.text;
    cutest::Pump(200);
    EXPECT_TRUE(Inbox().leftDowns.empty());
    EXPECT_EQ(moveOnly.Num("click_count"), 0);
    POINT cur{};
    GetCursorPos(&cur);
    EXPECT_EQ(cur.x, c.x + 10);
    EXPECT_EQ(cur.y, c.y + 10);
}

TEST(CuInputTest, MouseClickRefusals) {
    CU_SetCurrentTopWindow(0);
    struct Case {
        const char* args;
        const char* code;
    };
    const Case cases[] = {
        {"{\"x\":5}", "MISSING_PARAM"},
        {"{\"x\":5,\"y\":5,\"hwnd\":12345678}", "INVALID_PARAM"},
        {"{\"x\":5,\"y\":5,\"button\":\"side\",\"coord_space\":\"screen\"}", "CLICK_FAILED"},
    };
    for (const Case& c : cases) {
        Result r(Call("MouseClick", c.args));
        EXPECT_EQ(r.status, "FAILED") << c.args;
        EXPECT_NE(r.text.find(std::string("(Code: ") + c.code + ")"), std::string::npos) << r.text;
    }
    // "x": null counts as present and reads as 0.
    Result nullX(Call("MouseClick", "{\"x\":null,\"y\":5,\"coord_space\":\"screen\",\"move_only\":true}"));
    ASSERT_TRUE(nullX.ok()) << nullX.text;
    EXPECT_EQ(nullX.Num("x_input"), 0);
}

TEST(CuInputTest, SimKeyPressTypesIntoTheWindow) {
    TestWindow& w = cutest::Window();
    Result r(Call("SimKeyPress", "{\"sequence\":\"Hi {SHIFT}x{SHIFT-UP}!{ENTER}\",\"key_delay_ms\":5,\"hwnd\":" +
                                     cutest::Num(w.value()) + "}"));
    ASSERT_TRUE(r.ok()) << r.text;
    cutest::PumpUntil(3000, [] { return Inbox().chars.size() >= 6; });
    EXPECT_EQ(Inbox().chars, L"Hi X!\r");
    EXPECT_EQ(r.Num("target_hwnd"), w.value());
    EXPECT_EQ(r.Num("current_topwindow"), w.value());
    EXPECT_EQ(r.Num("sequence_length"), 29);
}

}  // namespace
