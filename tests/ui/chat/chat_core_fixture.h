// A chat window with its real cards, model slots, files and settings installed (the worker's entries stay the
// recording stand-ins), LM Studio and the provider keys answered by the test, the autosave files in a scratch TEMP
// folder and the chat's registry key emptied before and after each test.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "chat_fixture.h"
#include "core/plain_text.h"
#include "shell/theme.h"
#include "support/test_env.h"
#include "support/window_shot.h"
#include "ui/chat/chat_provider.h"
#include "ui/chat/chat_slots.h"
#include "ui/chat/chat_wiring.h"

namespace chatcore {

// The chat's questions about local models and provider keys are answered from one shared record
// that is read at call time, so a test can change an answer while the window is open. The fixture
// resets that record, redirects TEMP and installs sources, hooks, message box and palette before
// it initialises the module. Teardown destroys the window and cleans up the module while those
// replacements are still installed, and only then removes them and restores TEMP.
struct Sources {
    int32_t localCount = 0;
    std::string local1, local2;
    std::map<std::string, std::string> keys;  // provider word -> key
    int32_t detections = 0;
};
inline Sources g_src;

// The lambdas capture nothing and read g_src when called, so they see edits a test makes after
// SetUp. Slot 2 answers local2, any other slot local1.
inline LMChat_ModelSources FakeSources() {
    LMChat_ModelSources s;
    s.detectLocalModels = [] {
        ++g_src.detections;
        return g_src.localCount;
    };
    s.loadedLocalModel = [](int32_t slot) { return slot == 2 ? g_src.local2 : g_src.local1; };
    s.providerKey = [](const std::string& word) {
        const auto it = g_src.keys.find(word);
        return it != g_src.keys.end() ? it->second : std::string();
    };
    return s;
}

inline void DeleteChatKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\MCP\\LMChat");
}

inline LMChat_Palette ThemePalette() {
    return {INT_Theme_WindowBackColor(), INT_Theme_LabelText()};
}

class CoreTest : public testing::Test {
  protected:
    void SetUp() override {
        chatfix::g_rec = chatfix::Recorder{};
        g_src = Sources{};
        DeleteChatKey();
        wchar_t saved[MAX_PATH * 2];
        const DWORD n = GetEnvironmentVariableW(L"TEMP", saved, MAX_PATH * 2);
        // Zero means unset or empty, and a result not below the buffer size means the value did
        // not fit; either way an empty string is kept.
        savedTemp_ = n > 0 && n < MAX_PATH * 2 ? std::wstring(saved, n) : std::wstring();
        temp_ = testenv::MakeScratchDir(L"chat_core");
        SetEnvironmentVariableW(L"TEMP", temp_.c_str());
        LMChat_SetModelSources(FakeSources());
        LMChat_Slots() = LMChat_ModelSlots{};
        LMChat_PartHooks hooks = chatfix::RecordingHooks();
        // Changes the struct that already holds the recording hooks, so it has to run between
        // creating and installing them.
        LMChat_AddCoreHooks(hooks);
        LMChat_SetPartHooks(hooks);
        LMChat_SetMessageBox(&chatfix::RecordBox);
        LMChat_SetPaletteSource(&ThemePalette);
        INT_ApplyThemeFromText(L"");
        LMChat_InitModule();
    }
    void TearDown() override {
        if (HWND window = LMChat_GetWindow()) {
            DestroyWindow(window);
        }
        LMChat_Cleanup();
        testenv::PumpMessagesFor(10);
        LMChat_SetMessageBox(nullptr);
        LMChat_SetPartHooks(LMChat_PartHooks{});
        LMChat_SetModelSources(LMChat_ModelSources{});
        LMChat_SetPaletteSource(nullptr);
        INT_ApplyThemeFromText(L"");
        LMChat_Slots() = LMChat_ModelSlots{};
        // A null value removes the variable instead of setting it to an empty one.
        SetEnvironmentVariableW(L"TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
        testenv::RemoveTree(temp_);
        DeleteChatKey();
    }
    HWND Open() {
        LMChat_OpenWindow(nullptr);
        return LMChat_GetWindow();
    }
    // Sent, not posted, so the window has handled the click when this returns.
    static void Click(HWND window, int32_t id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::string TempFile(const std::wstring& name) const { return plain::Utf8(temp_ + L"\\" + name); }

    std::wstring temp_;
    std::wstring savedTemp_;
};

}  // namespace chatcore
