// The chat window filled from the command line, on the real chat window with its real slots and settings: the
// options land in the message box, the model slots, the research settings, the IQ settings record and the boxes
// beside the message box; Send is pressed only for a prompt; the window is filled only when a prompt or one-shot
// research is asked for.
#include "shell/cmdline_lmchat.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/cmdline.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_core_fixture.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_settings.h"
#include "ui/chat/chat_slots.h"

namespace {

constexpr char kPopulated[] = "LMChat populated from command-line parameters.";

class ChatFill : public chatcore::CoreTest {
  protected:
    void TearDown() override {
        INT_CmdLine_SetDefaults();
        chatcore::CoreTest::TearDown();
    }
    // The record scanned from `tail`.
    static void Scan(const std::wstring& tail) {
        INT_CmdLine_SetDefaults();
        INT_CmdLine_ParseTail(tail);
    }
    // The id of the last command posted to the window, 0 when none.
    static int32_t PostedCommand(HWND window) {
        MSG msg{};
        int32_t id = 0;
        while (PeekMessageW(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
            id = LOWORD(msg.wParam);
        }
        return id;
    }
};

TEST_F(ChatFill, GivenOptionsLandInTheirControlsAndSlots) {
    struct Case {
        const wchar_t* tail;
        const char* input;  // the message box afterwards
        const char* primaryProvider;
        const char* primaryModel;
        const char* secondaryModel;
    };
    // Before each case: message box "draft", slots Grok grok-2 / OpenAI gpt-4o.
    const Case cases[] = {
        {L"/PROMPT:\u041f\u0440\u0438\u0432\u0435\u0442,\u4e16\u754c /MODELA:openai:gpt-4o-mini /MODELB:local:qwen",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82,\xE4\xB8\x96\xE7\x95\x8C", "OpenAI", "gpt-4o-mini", "qwen"},
        {L"/PROMPT:x /MODELA:\" OpenRouter : meta/llama:free \"", "x", "OpenRouter", "meta/llama:free", "gpt-4o"},
        {L"/MODELA:local:qwen3", "draft", "LM-Studio", "qwen3", "gpt-4o"},
        {L"/MODELA:deepseek:deepseek-chat", "draft", "DeepSeek", "deepseek-chat", "gpt-4o"},
        {L"/MODELA:agnes:a1", "draft", "Agnes-AI", "a1", "gpt-4o"},
        {L"/MODELA:qwen2.5:7b", "draft", "Grok", "qwen2.5:7b", "gpt-4o"},  // no provider word: all of it is the model
        {L"/MODELA:endpoint:m1", "draft", "Grok", "m1", "gpt-4o"},         // a provider the chat has no name for
        {L"/MODELA:openai:", "draft", "OpenAI", "grok-2", "gpt-4o"},       // no model part: the slot keeps its model
        {L"/MODELB:openrouter:b/m", "draft", "Grok", "grok-2", "b/m"},
        {L"/PROMPT:\"   \"", "draft", "Grok", "grok-2", "gpt-4o"},  // a blank prompt is no prompt
    };
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail);
        LMChat_SetCtlText(window, kLMChatInputBoxId, "draft");
        LMChat_SetSlot(1, "Grok", "grok-2");
        LMChat_SetSlot(2, "OpenAI", "gpt-4o");
        Scan(c.tail);
        INT_CmdLine_ApplyLMChat(window);
        EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInputBoxId), c.input);
        EXPECT_EQ(LMChat_Slots().primaryProvider, c.primaryProvider);
        EXPECT_EQ(LMChat_Slots().primaryModel, c.primaryModel);
        EXPECT_EQ(LMChat_Slots().secondaryModel, c.secondaryModel);
        EXPECT_EQ(LMChat_Slots().secondaryProvider, "OpenAI");  // MODELB names only the model
        EXPECT_EQ(LMChat_GetCtlText(window, kLMChatStatusLine), kPopulated);
    }
    // A model name is cut to the slot's width, never inside a character.
    Scan(L"/MODELA:openai:" + std::wstring(127, L'm') + L"\u00e4x");
    INT_CmdLine_ApplyLMChat(window);
    EXPECT_EQ(LMChat_Slots().primaryModel, std::string(127, 'm'));
}

TEST_F(ChatFill, ResearchOptionsAndBoxes) {
    struct Case {
        const wchar_t* tail;
        int32_t budget, depth, sources;
        const char* timeBox;
        int32_t researchOnce, useTools;  // check boxes 7044 and 7019 (1 ticked)
    };
    // Before each case: budget 900, depth 9, sources on, both boxes cleared.
    const Case cases[] = {
        {L"/PROMPT:q", 300, 9, 1, "5m", 0, 0},  // the option's default budget "300s" always applies
        {L"/RESEARCHX1 /RESEARCHTIME:2h /RESEARCHDEPTH:12 /RESEARCHSOURCES:0", 7200, 12, 0, "2h", 1, 0},
        {L"/PROMPT:q /RESEARCHDEPTH:400 /USETOOLS", 300, 300, 1, "5m", 0, 1},
        {L"/PROMPT:q /RESEARCHTIME:\"  \"", 300, 9, 1, "5m", 0, 0},  // a blank budget keeps the default
    };
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail);
        LMChat_Settings().ResearchTimeBudgetSec = 900;
        LMChat_Settings().ResearchMaxDepth = 9;
        LMChat_Settings().ResearchIncludeSources = 1;
        LMChat_SetCheck(window, kLMChatResearchOnce, 0);
        LMChat_SetCheck(window, kLMChatUseTools, 0);
        Scan(c.tail);
        INT_CmdLine_ApplyLMChat(window);
        EXPECT_EQ(LMChat_Settings().ResearchTimeBudgetSec, c.budget);
        EXPECT_EQ(LMChat_Settings().ResearchMaxDepth, c.depth);
        EXPECT_EQ(LMChat_Settings().ResearchIncludeSources, c.sources);
        EXPECT_EQ(LMChat_GetCtlText(window, kLMChatTimeBox), c.timeBox);
        EXPECT_EQ(LMChat_GetCtlText(window, kLMChatDepthBox), std::to_string(c.depth));
        EXPECT_EQ(LMChat_GetCheck(window, kLMChatIncludeSources) != 0 ? 1 : 0, c.sources);
        EXPECT_EQ(LMChat_GetCheck(window, kLMChatResearchOnce) != 0 ? 1 : 0, c.researchOnce);
        EXPECT_EQ(LMChat_GetCheck(window, kLMChatUseTools) != 0 ? 1 : 0, c.useTools);
    }
}

TEST_F(ChatFill, IqOptionsResetTheRecordAndSetTheirValues) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    LMChat_Settings().IQSoftTimeoutSec = 240;
    Scan(
        L"/PROMPT:q /IQTOOLS:\"BetterPrompt, TradingMultiVote\" /COTSTEPS:5 /SELFQUALITY:8 /MVMODE:Vote "
        L"/DEBCONCLUSION:Winner /IQFLOW:Pipeline /DIRECTLM:0 /DELAYFREE:yes");
    INT_CmdLine_ApplyLMChat(window);
    const LMChat_IQSettings& s = LMChat_CurrentIQ();
    EXPECT_EQ(s.chainCsv, "betterprompt,tradingmultivote");
    EXPECT_EQ(s.useTools, 1);
    EXPECT_EQ(s.useBetterPrompt, 1);
    EXPECT_EQ(s.betterPromptPreset, "AUTO");
    EXPECT_EQ(s.useMultiVote, 1);  // the trading vote is a vote too
    EXPECT_EQ(s.useTradingVote, 1);
    EXPECT_EQ(s.useCoT, 0);
    EXPECT_EQ(s.useValidate, 0);
    EXPECT_EQ(s.useDirect, 0);
    EXPECT_EQ(s.execMode, "pipeline");
    EXPECT_EQ(s.cotSteps, 5);
    EXPECT_EQ(s.selfQuality, 8);
    EXPECT_EQ(s.selfIters, 2);  // not given: the preset's value
    EXPECT_EQ(s.mvMode, "vote");
    EXPECT_EQ(s.valType, "all");
    EXPECT_EQ(s.debConclusion, "winner");
    EXPECT_EQ(s.softTimeoutSec, 240);  // the preset's, from the chat's settings
    EXPECT_EQ(s.delayUntilFree, 1);

    // Numbers alone count as IQ options: the record is reset to the preset first, so an earlier chain goes.
    Scan(L"/PROMPT:q /SOFTTIMEOUT:90 /DELAYFREE:0");
    INT_CmdLine_ApplyLMChat(window);
    EXPECT_EQ(s.chainCsv, "");
    EXPECT_EQ(s.useTools, 0);
    EXPECT_EQ(s.useDirect, 1);
    EXPECT_EQ(s.softTimeoutSec, 90);
    EXPECT_EQ(s.delayUntilFree, 0);

    // No IQ option (USETOOLS is none): the record stays as it is.
    LMChat_CurrentIQ().chainCsv = "validate";
    Scan(L"/PROMPT:q /USETOOLS /MODELA:openai:m");
    INT_CmdLine_ApplyLMChat(window);
    EXPECT_EQ(s.chainCsv, "validate");
}

TEST_F(ChatFill, SendIsPressedOnlyForAPrompt) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    for (const char* blank : {"", "   "}) {
        LMChat_SetCtlText(window, kLMChatInputBoxId, blank);
        INT_CmdLine_TriggerLMChatSend(window);
        EXPECT_EQ(PostedCommand(window), 0) << "[" << blank << "]";
    }
    LMChat_SetCtlText(window, kLMChatInputBoxId, " hello ");
    INT_CmdLine_TriggerLMChatSend(window);
    EXPECT_EQ(PostedCommand(window), kLMChatAction);
    INT_CmdLine_TriggerLMChatSend(nullptr);  // no window: nothing to do
}

TEST_F(ChatFill, OpeningFillsOnlyForAPromptOrOneShotResearch) {
    struct Case {
        const wchar_t* tail;
        bool filled;
        int32_t posted;
    };
    const Case cases[] = {
        {L"/LMCHAT /IQTOOLS:validate /AUTOSTART", false, 0},
        {L"/LMCHAT /PROMPT:\"  \" /AUTOSTART", false, 0},
        {L"/LMCHAT /PROMPT:hello", true, 0},
        {L"/RESEARCHX1", true, 0},
        {L"/LMCHAT /PROMPT:hello /AUTOSTART", true, kLMChatAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail);
        Scan(c.tail);
        INT_CmdLine_OpenLMChat(INT_CmdLine_Record(), nullptr);
        const HWND window = LMChat_GetWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(LMChat_GetCtlText(window, kLMChatStatusLine) == kPopulated, c.filled);
        EXPECT_EQ(PostedCommand(window), c.posted);
        DestroyWindow(window);
        testenv::PumpMessagesFor(10);
    }
}

}  // namespace
