// Routing of the chat window's commands: the card buttons of the message list, the window's own buttons and the
// input box's notifications, and the Clear command. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>

// Card button bases: a card's button has the id base + node id.
constexpr int32_t kLMChatCardBack = 50000;
constexpr int32_t kLMChatCardEdit = 51100;
constexpr int32_t kLMChatCardThink = 52200;
constexpr int32_t kLMChatCardRegen = 53300;
constexpr int32_t kLMChatCardCopyPrompt = 54400;
constexpr int32_t kLMChatCardCopyAnswer = 55500;
constexpr int32_t kLMChatCardDelete = 56600;
constexpr int32_t kLMChatCardDeleteFromHere = 57700;

// Each router returns -1 when the id is not its own.
int32_t LMChat_OnCommand(HWND window, int32_t notification, int32_t id);
int32_t LMChat_OnCardCommand(HWND window, int32_t notification, int32_t id);
int32_t LMChat_OnToolbarCommand(HWND window, int32_t notification, int32_t id);
int32_t LMChat_OnInputNotify(HWND window, int32_t notification, int32_t id);
int32_t LMChat_CardIndexFromId(int32_t base, int32_t id);
void LMChat_ClearConversation(HWND window);
