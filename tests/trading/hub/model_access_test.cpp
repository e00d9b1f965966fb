// Provider and model of a settings target: each kind of window read through the hooks of its owner, the console
// through its own controls, placeholders cleaned, and the second-model rules.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "config/credentials.h"
#include "trading/hub/controls/model_access.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

// The windows of each kind and what their owners answer for them.
HWND g_timer = nullptr;
HWND g_console = nullptr;
HWND g_slot = nullptr;
HWND g_chat = nullptr;
HWND g_main = nullptr;
int32_t g_settingsSlot = 0;
KT_MainModelSettings g_mainSettings;
int32_t g_slotAsked = 0;
int g_openAiPrepared = 0;

bool IsTimer(HWND w) {
    return w == g_timer;
}
bool IsConsole(HWND w) {
    return w == g_console;
}
bool IsSlot(HWND w) {
    return w == g_slot;
}
bool IsChat(HWND w) {
    return w == g_chat;
}
HWND MainWindow() {
    return g_main;
}
KT_MainModelSettings MainSettings() {
    return g_mainSettings;
}
std::string TimerText(HWND, int32_t id) {
    return id == kKtTimerProviderCtlId ? " OpenAI " : "";
}
std::string TimerPrimary(HWND) {
    return "gpt-4o-mini";
}
std::string TimerSecondary(HWND) {
    return "qwen3:1";
}
int32_t SettingsSlot() {
    return g_settingsSlot;
}
std::string SlotProvider(HWND, int32_t slot) {
    g_slotAsked = slot;
    return slot == 1 ? "openrouter" : "local";
}
std::string SlotModel(HWND, int32_t slot) {
    g_slotAsked = slot;
    return "slot-model-" + std::to_string(slot);
}
std::string ChatProvider(bool primary) {
    return primary ? "LM Studio" : "Agnes-AI";
}
std::string ChatModel(bool primary) {
    return primary ? "chat-primary" : "chat-secondary";
}
// Prepares the client as the configuration says: only then does a key check see the key.
void PrepareOpenAI() {
    ++g_openAiPrepared;
    AIU_SetAPI_Key("sk-configured");
}

HWND Host(const char* title) {
    return CreateWindowExA(0, "STATIC", title, WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
}

HWND Child(HWND parent, const char* cls, int32_t id, DWORD style = 0) {
    return CreateWindowExA(0, cls, "", WS_CHILD | style, 0, 0, 150, 24, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

class SettingsTarget : public testing::Test {
  protected:
    void SetUp() override {
        for (HWND* w : {&g_timer, &g_console, &g_slot, &g_chat, &g_main, &other_}) {
            *w = Host("target");
            ASSERT_NE(*w, nullptr);
        }
        for (int32_t id : {kKtProviderComboId, kKtModelAComboId, kKtModelBComboId}) {
            Child(g_console, "EDIT", id);
        }
        KT_SettingsTargetHooks hooks;
        hooks.isSchedulerTimerWindow = &IsTimer;
        hooks.isTradingConsoleWindow = &IsConsole;
        hooks.mainWindow = &MainWindow;
        hooks.mainModelSettings = &MainSettings;
        hooks.timerCtlText = &TimerText;
        hooks.timerPrimaryModel = &TimerPrimary;
        hooks.timerSecondaryModel = &TimerSecondary;
        hooks.providerSettingsSlot = &SettingsSlot;
        hooks.ensureOpenAIContext = &PrepareOpenAI;
        KT_SetSettingsTargetHooks(hooks);
        KT_ModelCatalogHooks shared;
        shared.isDialogSlotWindow = &IsSlot;
        shared.isChatWindow = &IsChat;
        shared.dialogSlotProvider = &SlotProvider;
        shared.dialogSlotModel = &SlotModel;
        shared.chatProvider = &ChatProvider;
        shared.chatModel = &ChatModel;
        INT_KT_SetModelCatalogHooks(shared);
        g_settingsSlot = 0;
        g_mainSettings = KT_MainModelSettings{};
        g_openAiPrepared = 0;
        ClearKeys();
    }
    void TearDown() override {
        for (HWND w : {g_timer, g_console, g_slot, g_chat, g_main, other_}) {
            DestroyWindow(w);
        }
        KT_SetSettingsTargetHooks({});
        INT_KT_SetModelCatalogHooks({});
        ClearKeys();
    }
    static void ClearKeys() {
        AIU_SetAPI_Key("");
        AIO_SetAPI_Key("");
        MCP_Config_ClearProviderKeys();
        for (const wchar_t* name : {L"OPENAI_API_KEY", L"OPENROUTER_API_KEY", L"AGNES_API_KEY"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
    }
    void Console(const char* provider, const char* modelA, const char* modelB) {
        KT_SetCtlText(g_console, kKtProviderComboId, provider);
        KT_SetCtlText(g_console, kKtModelAComboId, modelA);
        KT_SetCtlText(g_console, kKtModelBComboId, modelB);
    }
    HWND other_ = nullptr;
};

TEST_F(SettingsTarget, ProviderOfEachKind) {
    g_mainSettings.provider = "openrouter";
    struct Case {
        const char* name;
        HWND target;
        const char* provider;
    };
    const Case cases[] = {{"timer", g_timer, "openai"},          {"slot A", g_slot, "openrouter"},
                          {"chat primary", g_chat, "lm-studio"}, {"main", g_main, "openrouter"},
                          {"other", other_, "lm-studio"},        {"null", nullptr, "lm-studio"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProviderDialog_TargetProvider(c.target), c.provider);
    }
    for (const char* text : {"Local", "LM Studio", "", "Mystery Cloud"}) {
        SCOPED_TRACE(text);
        Console(text, "", "");
        EXPECT_EQ(ProviderDialog_TargetProvider(g_console), "lm-studio");
    }
    Console("OpenRouter", "", "");
    EXPECT_EQ(ProviderDialog_TargetProvider(g_console), "openrouter");
}

// The timer dialog is tested first: a window that is also a console reads as a timer dialog.
TEST_F(SettingsTarget, KindsAreTestedInOrder) {
    const HWND console = g_console;
    g_console = g_timer;
    EXPECT_EQ(ProviderDialog_TargetProvider(g_timer), "openai");
    g_console = console;
}

TEST_F(SettingsTarget, ProviderSettingsSlotPicksTheSlotAndTheChatPair) {
    for (int32_t slot : {0, 7, 1}) {
        SCOPED_TRACE(slot);
        g_settingsSlot = slot;
        EXPECT_EQ(ProviderDialog_TargetProvider(g_slot), "openrouter");
        EXPECT_EQ(g_slotAsked, 1);  // outside 1..3 reads slot A
    }
    g_settingsSlot = 3;
    EXPECT_EQ(ProviderDialog_TargetProvider(g_slot), "lm-studio");
    EXPECT_EQ(ProviderDialog_TargetModel(g_slot, 1), "slot-model-3");
    EXPECT_EQ(ProviderDialog_TargetModel(g_slot, 2), "");  // a slot has no secondary model
    g_settingsSlot = 2;
    EXPECT_EQ(ProviderDialog_TargetProvider(g_chat), "agnes");
    EXPECT_EQ(ProviderDialog_TargetModel(g_chat, 1), "chat-secondary");
    EXPECT_EQ(ProviderDialog_TargetModel(g_chat, 2), "chat-secondary");
    g_settingsSlot = 1;
    EXPECT_EQ(ProviderDialog_TargetModel(g_chat, 2), "chat-primary");
}

TEST_F(SettingsTarget, ModelsAreCleanedOfPlaceholders) {
    for (const char* placeholder :
         {"LOADING MODELS...", "loading models...", "LOADING...", "<AUTO>", "<None>", "none", "NONE", "   "}) {
        SCOPED_TRACE(placeholder);
        Console("openai", placeholder, placeholder);
        EXPECT_EQ(ProviderDialog_TargetModel(g_console, 1), "");
        EXPECT_EQ(ProviderDialog_TargetModel(g_console, 2), "");
    }
    Console("openai", "  GPT-4o-Mini  ", "o3");
    EXPECT_EQ(ProviderDialog_TargetModel(g_console, 1), "GPT-4o-Mini");
    EXPECT_EQ(ProviderDialog_TargetModel(g_console, 2), "o3");
    EXPECT_EQ(ProviderDialog_TargetModel(g_timer, 2), "qwen3:1");
    EXPECT_EQ(ProviderDialog_TargetModel(other_, 1), "");
    g_mainSettings.secondaryModel = " main-b ";
    EXPECT_EQ(ProviderDialog_TargetModel(g_main, 2), "main-b");
}

TEST_F(SettingsTarget, SecondModelRules) {
    struct Case {
        const char* name;
        HWND target;
        const char* provider;
        const char* secondary;
        bool uses;
    };
    const Case cases[] = {
        {"lm-studio first instance", other_, "lm-studio", "qwen3-8b:1", false},
        {"lm-studio further instance", other_, "lm-studio", "qwen3-8b:2", true},
        {"lm-studio other model", other_, "LM Studio", " phi-4 ", true},
        {"lm-studio none", other_, "lm-studio", "  ", false},
        {"cloud any text", other_, "openai", "x:1", true},
        {"cloud empty", other_, "openai", " ", false},
        {"timer reads its own secondary", g_timer, "lm-studio", "other-model", false},  // its own is "qwen3:1"
        {"chat has no lm-studio second", g_chat, "lm-studio", "other-model", false},
        {"slot never", g_slot, "openai", "gpt-4o", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProviderDialog_TargetUsesSecondModel(c.target, c.provider, c.secondary), c.uses);
    }
    Console("lm-studio", "a", "b:3");  // the console's own list 5204 decides, not the text passed in
    EXPECT_TRUE(ProviderDialog_TargetUsesSecondModel(g_console, "lm-studio", ""));
    KT_SetCtlText(g_console, kKtModelBComboId, "b:1");
    EXPECT_FALSE(ProviderDialog_TargetUsesSecondModel(g_console, "lm-studio", "c:2"));
    g_mainSettings.useSecondModel = true;  // the main window's flag, whatever the texts
    EXPECT_TRUE(ProviderDialog_TargetUsesSecondModel(g_main, "openai", ""));
    g_mainSettings.useSecondModel = false;
    EXPECT_FALSE(ProviderDialog_TargetUsesSecondModel(g_main, "openai", "gpt-4o"));
}

TEST_F(SettingsTarget, ProviderUsableAfterTheClientIsPrepared) {
    EXPECT_FALSE(KT_ProviderIsUsable(""));
    EXPECT_FALSE(KT_ProviderIsUsable("Mystery Cloud"));
    EXPECT_TRUE(KT_ProviderIsUsable("LM Studio"));
    EXPECT_FALSE(KT_ProviderIsUsable("openrouter"));  // no key, and no preparation hook for it
    EXPECT_EQ(g_openAiPrepared, 0);
    EXPECT_TRUE(KT_ProviderIsUsable("OpenAI"));  // the configured key is installed before the check
    EXPECT_EQ(g_openAiPrepared, 1);
}

TEST_F(SettingsTarget, SecondModelControlsFollowTheirCheckBox) {
    const HWND host = Host("provider host");
    const HWND check = Child(host, "BUTTON", kKtHostUseSecondModelId, BS_AUTOCHECKBOX);
    const HWND list = Child(host, "COMBOBOX", kKtHostSecondaryModelListId, CBS_DROPDOWNLIST);
    ASSERT_NE(list, nullptr);
    ProviderDialog_EnableSecondModel(host);  // no label on this host: skipped
    EXPECT_FALSE(IsWindowEnabled(list));
    const HWND label = Child(host, "STATIC", kKtHostSecondaryModelLabelId);
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    ProviderDialog_EnableSecondModel(host);
    EXPECT_TRUE(IsWindowEnabled(list));
    EXPECT_TRUE(IsWindowEnabled(label));
    SendMessageA(check, BM_SETCHECK, BST_UNCHECKED, 0);
    ProviderDialog_EnableSecondModel(host);
    EXPECT_FALSE(IsWindowEnabled(list));
    EXPECT_FALSE(IsWindowEnabled(label));
    ProviderDialog_EnableSecondModel(nullptr);
    DestroyWindow(host);
}

}  // namespace
