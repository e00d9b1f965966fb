// The model slots: button captions, the provider dialog hand-off (opened, accepted or closed without OK), the
// defaults filled in when the controls are built, and the getters other windows read.
#include "ui/chat/chat_slots.h"

#include <gtest/gtest.h>

#include "ai/local/provider_names.h"
#include "chat_core_fixture.h"
#include "trading/console/kt_models.h"
#include "ui/chat/chat_dictation.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_layout.h"

namespace {

using chatcore::g_src;

HWND g_fakeDialog = nullptr;
int g_opened = 0;

// Stands for the settings hub's Provider + Model page: a real window that stays open after the call.
HWND OpenFakeDialog(HWND) {
    ++g_opened;
    g_fakeDialog = CreateWindowExW(0, L"STATIC", L"provider", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    return g_fakeDialog;
}

HWND FailToOpen(HWND) {
    ++g_opened;
    return nullptr;
}

class ChatSlots : public chatcore::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        g_opened = 0;
        g_fakeDialog = nullptr;
        LMChat_SetProviderDialogOpener(&OpenFakeDialog);
    }
    void TearDown() override {
        if (g_fakeDialog != nullptr) {
            DestroyWindow(g_fakeDialog);
        }
        LMChat_SetProviderDialogOpener(nullptr);
        CoreTest::TearDown();
    }
    static bool Polling() { return LMChat_State().providerDialogPending != 0; }
};

TEST_F(ChatSlots, ButtonCaptions) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    LMChat_Slots() = LMChat_ModelSlots{};
    LMChat_RefreshModelUI(window);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatPrimaryModel), "Select provider / model");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatSecondaryModel), "Secondary model");
    LMChat_SetSlot(1, "OpenRouter", "");
    LMChat_RefreshModelUI(window);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatPrimaryModel), "OpenRouter");
    LMChat_SetSlot(1, "OpenRouter", "openai/gpt-4o");
    const std::string longModel(200, 'm');
    LMChat_SetSlot(2, "LM-Studio", longModel);
    LMChat_RefreshModelUI(window);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatPrimaryModel),
              LMChat_ProviderModelCaption("OpenRouter", "openai/gpt-4o", 140));
    const std::string second = LMChat_GetCtlText(window, kLMChatSecondaryModel);
    EXPECT_EQ(second, LMChat_ProviderModelCaption("LM-Studio", longModel.substr(0, 128), 110));
    EXPECT_LE(second.size(), 110u);
    EXPECT_EQ(LMChat_SlotButtonId(2), kLMChatSecondaryModel);
    EXPECT_EQ(LMChat_SlotButtonId(7), kLMChatPrimaryModel);
}

TEST_F(ChatSlots, AcceptedDialogFillsTheChosenSlot) {
    const HWND window = Open();
    LMChat_Slots() = LMChat_ModelSlots{"LM-Studio", "LM-Studio", "qwen", "llama", 1};
    // Slot 1 without a second model empties slot 2; an unknown provider word is LM Studio.
    Click(window, kLMChatPrimaryModel);
    EXPECT_EQ(g_opened, 1);
    EXPECT_TRUE(Polling());
    EXPECT_EQ(LMChat_ProviderDialog().targetSlot, 1);
    LMChat_AcceptProviderDialog("openrouter", "  meta-llama/llama-3-8b ", "", false);
    EXPECT_FALSE(Polling());
    EXPECT_EQ(LMChat_GetPrimaryProvider(), "OpenRouter");
    EXPECT_EQ(LMChat_GetPrimaryModel(), "meta-llama/llama-3-8b");
    EXPECT_EQ(LMChat_Slots().providerKind, 3);
    EXPECT_EQ(LMChat_GetSecondaryProvider(), "");
    EXPECT_EQ(LMChat_GetSecondaryModel(), "");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatPrimaryModel),
              LMChat_ProviderModelCaption("OpenRouter", "meta-llama/llama-3-8b", 140));

    // Slot 1 with a second model and an empty first model: the old first model stays.
    Click(window, kLMChatPrimaryModel);
    LMChat_ProviderDialog().provider = "something else";
    LMChat_ProviderDialog().secondModel = "phi";
    LMChat_ProviderDialog().useSecondModel = 1;
    LMChat_ProviderDialog().accepted = 1;
    SendMessageW(window, WM_TIMER, kLMChatTimerProviderPoll, 0);  // the next poll takes it
    EXPECT_EQ(LMChat_GetPrimaryProvider(), "LM-Studio");
    EXPECT_EQ(LMChat_Slots().providerKind, 1);
    EXPECT_EQ(LMChat_GetPrimaryModel(), "meta-llama/llama-3-8b");
    EXPECT_EQ(LMChat_GetSecondaryProvider(), "LM-Studio");
    EXPECT_EQ(LMChat_GetSecondaryModel(), "phi");

    // Slot 2 accepted with an empty model keeps the chosen provider and empties the model.
    Click(window, kLMChatSecondaryModel);
    EXPECT_EQ(LMChat_ProviderDialog().targetSlot, 2);
    LMChat_AcceptProviderDialog("openai", "", "", false);
    EXPECT_EQ(LMChat_GetSecondaryProvider(), "OpenAI");
    EXPECT_EQ(LMChat_GetSecondaryModel(), "");
    EXPECT_EQ(LMChat_GetPrimaryProvider(), "LM-Studio");
}

TEST_F(ChatSlots, DialogClosedWithoutOkOrNeverOpenedChangesNothing) {
    const HWND window = Open();
    LMChat_Slots() = LMChat_ModelSlots{"OpenAI", "", "gpt-4o", "", 2};
    Click(window, kLMChatPrimaryModel);
    SendMessageW(window, WM_TIMER, kLMChatTimerProviderPoll, 0);
    EXPECT_TRUE(Polling());  // still open: keeps waiting
    DestroyWindow(g_fakeDialog);
    g_fakeDialog = nullptr;
    testenv::PumpMessagesFor(300);  // timer 7098 notices within 120 ms
    EXPECT_FALSE(Polling());
    EXPECT_EQ(LMChat_GetPrimaryModel(), "gpt-4o");

    LMChat_SetProviderDialogOpener(&FailToOpen);
    Click(window, kLMChatSecondaryModel);
    EXPECT_FALSE(Polling());
    EXPECT_EQ(LMChat_GetPrimaryProvider(), "OpenAI");
}

TEST_F(ChatSlots, DefaultsTakeTheLoadedModelAndTheSecondInstanceOfTheSameModel) {
    g_src.localCount = 1;
    g_src.local1 = "qwen-7b";
    LMChat_Slots() = LMChat_ModelSlots{"", "", "", "QWEN-7B", 0};
    LMChat_NormalizeModelSlots();
    EXPECT_EQ(LMChat_GetPrimaryModel(), "qwen-7b");
    EXPECT_EQ(LMChat_GetSecondaryModel(), "qwen-7b:2");
    EXPECT_EQ(LMChat_GetPrimaryProvider(), "");  // the provider texts are not rewritten
    // A cloud primary is left alone and no instance suffix is added.
    LMChat_Slots() = LMChat_ModelSlots{"OpenAI", "", "gpt-4o", "gpt-4o", 0};
    LMChat_NormalizeModelSlots();
    EXPECT_EQ(LMChat_GetPrimaryModel(), "gpt-4o");
    EXPECT_EQ(LMChat_GetSecondaryModel(), "gpt-4o");
    // Building the window's controls fills the defaults too (the kept local selection survives the choice).
    LMChat_Slots() = LMChat_ModelSlots{"LM-Studio", "LM-Studio", "local:qwen-7b", "local:qwen-7b", 0};
    const HWND window = Open();
    EXPECT_EQ(LMChat_GetSecondaryModel(), "local:qwen-7b:2");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatSecondaryModel),
              LMChat_ProviderModelCaption("LM-Studio", "local:qwen-7b:2", 110));
}

// The trade console and the provider dialog read the chat's models and the slot the dialog edits.
TEST_F(ChatSlots, OtherWindowsReadTheChatsModelsAndTheDialogsSlot) {
    const KT_ModelCatalogHooks saved = INT_KT_ModelCatalogHooks();
    LMChat_InstallCoreHooks();
    const KT_ModelCatalogHooks& catalog = INT_KT_ModelCatalogHooks();
    const HWND window = Open();
    LMChat_Slots() = LMChat_ModelSlots{" OpenRouter ", "LM-Studio", " openai/gpt-4o ", "qwen", 3};
    EXPECT_EQ(catalog.chatProvider(true), "OpenRouter");
    EXPECT_EQ(catalog.chatModel(true), "openai/gpt-4o");
    EXPECT_EQ(catalog.chatProvider(false), "LM-Studio");
    EXPECT_EQ(catalog.chatModel(false), "qwen");
    HWND opener = nullptr;
    int32_t slot = 0;
    EXPECT_FALSE(catalog.providerDialogOpener(opener, slot));  // no dialog open
    Click(window, kLMChatSecondaryModel);
    ASSERT_TRUE(catalog.providerDialogOpener(opener, slot));
    EXPECT_EQ(opener, window);
    EXPECT_EQ(slot, 2);
    INT_KT_SetModelCatalogHooks(saved);
    LMChat_SetDictationHooks({});
}

}  // namespace
