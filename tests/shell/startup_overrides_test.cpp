// The command line's overrides applied after the configuration (the API-Provider endpoint and the clock mode), and
// the window the provider dialog is opened for at start-up.
#include "shell/program_main.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "ai/local/endpoint_profile.h"
#include "config/config_loader.h"
#include "core/log.h"
#include "core/plain_text.h"

namespace {

std::mutex g_logLock;  // guards g_log
// Text from successive sink calls is joined without a separator, so the tests search it for
// substrings and do not compare whole lines.
std::wstring g_log;

void RecordLog(const std::wstring& text) {
    const std::lock_guard<std::mutex> hold(g_logLock);
    g_log += text;
}

// The endpoint profile, the clock mode and the log sink are shared by the whole program. The
// fixture resets the profile before and after a test, and puts the clock mode back to the value it
// found.
class StartupOverrides : public testing::Test {
  protected:
    void SetUp() override {
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&RecordLog);
        savedUtc_ = MCP_GuiShowUtc.load();
        EndpointProfile_Reset();
    }
    void TearDown() override {
        // The sink is detached first, so nothing logged during the rest of the teardown reaches
        // g_log.
        MCP_Log_SetWindowSink(nullptr);
        MCP_GuiShowUtc.store(savedUtc_);
        EndpointProfile_Reset();
    }
    // The log lines written since the last call.
    static std::string TakeLog() {
        // The flush comes before the lock because RecordLog takes the same mutex, which is not
        // recursive. A flush that called the sink on this thread while the lock was held would
        // block for ever.
        MCP_Log_FlushToWindow();
        const std::lock_guard<std::mutex> hold(g_logLock);
        const std::string text = plain::Utf8(g_log);
        g_log.clear();
        return text;
    }
    int32_t savedUtc_ = 0;
};

TEST_F(StartupOverrides, EndpointAndClockAreForcedOnlyWhenAsked) {
    struct Case {
        int32_t api, clock;              // the options: -1 not given
        int32_t enabledBefore, enabled;  // the endpoint profile's switch
        int32_t utcBefore, utc;          // the clock display mode
        const char* line;                // the line logged, nullptr for none
    };
    // In the first row the endpoint goes from 0 to 1 while the clock option of -1 leaves the mode
    // at 0. The last two rows give neither option and expect both settings kept, once from 1 and
    // once from 0.
    const Case cases[] = {
        {1, -1, 0, 1, 0, 0, "API-Provider endpoint forced ENABLED by command-line."},
        {0, -1, 1, 0, 1, 1, "API-Provider endpoint forced DISABLED by command-line."},
        {-1, 1, 1, 1, 0, 1, "Clock mode forced UTC by command-line."},
        {-1, 0, 0, 0, 1, 0, "Clock mode forced local by command-line."},
        {-1, -1, 1, 1, 1, 1, nullptr},
        {-1, -1, 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "api " << c.api << ", clock " << c.clock);
        EndpointProfile_SetEnabled(c.enabledBefore);
        MCP_GuiShowUtc.store(c.utcBefore);
        // Drops whatever was logged while the starting state was set, so the search below sees the
        // text that follows it.
        TakeLog();
        CmdLineOptions o;
        o.ApiProviderOverride = c.api;
        o.ClockModeOverride = c.clock;
        INT_ApplyStartupOverrides(o);
        EXPECT_EQ(EndpointProfile_IsEnabled(), c.enabled);
        EXPECT_EQ(MCP_GuiShowUtc.load(), c.utc);
        const std::string log = TakeLog();
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        } else {
            // The four messages share this ending, so the check fails if either override logs
            // without being asked.
            EXPECT_EQ(log.find("by command-line."), std::string::npos) << log;
        }
    }
    // Enabling keeps a provider word the profile already has.
    EndpointProfile_SetProvider("openai");
    // The last row left the endpoint disabled, so this call really switches it on while the
    // provider word is set.
    CmdLineOptions o;
    o.ApiProviderOverride = 1;
    INT_ApplyStartupOverrides(o);
    EXPECT_EQ(EndpointProfile_GetProvider(), "openai");
}

// WS_VISIBLE is not given, so the window stays hidden. STATIC is a system class and needs no
// registration. The caller destroys the window.
HWND NewWindow() {
    return CreateWindowExW(0, L"STATIC", L"target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

TEST(ProviderDialogTarget, FirstOpenWindowInItsOrder) {
    const HWND owner = NewWindow(), chat = NewWindow(), console = NewWindow(), timer = NewWindow(), arena = NewWindow(),
               gone = NewWindow();
    // Destroyed after all six exist, so none of the other five can be given its handle value.
    DestroyWindow(gone);
    struct Case {
        ProviderDialogCandidates candidates;
        HWND target;
        const char* name;
    };
    // The order is chat, console, timer, arena, owner. In the third row chat is null and the
    // console handle is dead, so the timer window is chosen with the name "settimer".
    const Case cases[] = {
        {{chat, console, timer, arena, owner}, chat, "lmchat"},
        {{nullptr, console, timer, arena, owner}, console, "kraken"},
        {{nullptr, gone, timer, arena, owner}, timer, "settimer"},  // a closed console is passed over
        {{nullptr, nullptr, timer, nullptr, owner}, timer, "settimer"},
        {{nullptr, nullptr, gone, arena, owner}, arena, "dialog"},  // so is a closed timer form
        {{nullptr, gone, gone, gone, owner}, owner, "dummy"},
        {{nullptr, nullptr, nullptr, nullptr, owner}, owner, "dummy"},
    };
    // The trace shows the index because "settimer" and "dummy" are each expected by two rows.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        std::string name;
        EXPECT_EQ(INT_ChooseProviderDialogTarget(cases[i].candidates, name), cases[i].target);
        EXPECT_EQ(name, cases[i].name);
    }
    for (HWND window : {owner, chat, console, timer, arena}) {
        DestroyWindow(window);
    }
}

}  // namespace
