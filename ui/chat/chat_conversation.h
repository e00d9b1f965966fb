// The chat conversation: one doubly linked list of turns kept in a table of 1000 slots addressed by id 1..1000,
// and the operations and card commands that add, edit, cut and delete turns. List order, not id order, is the
// order of the conversation; ids are handed out once per conversation and come back only when it is cleared.
// Window thread only (the worker reads nodes, never writes them).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/chat/chat_iq.h"

constexpr int32_t kLMChatMaxNodes = 1000;
// Texts are cut to these byte lengths when stored (never inside a UTF-8 character).
constexpr size_t kLMChatUserTextBytes = 8192;
constexpr size_t kLMChatAnswerBytes = 65536;
constexpr size_t kLMChatThinkingBytes = 32768;
constexpr size_t kLMChatProviderBytes = 64;
constexpr size_t kLMChatModelBytes = 128;
constexpr size_t kLMChatResponseIdBytes = 128;

struct LMChat_MessageNode {
    int32_t id = 0;  // the slot number 1..1000; 0 marks a free slot
    int32_t insertedAfter = 0;
    double time = 0;  // seconds since local midnight, with milliseconds
    std::string userText, answer, thinking;
    std::string providerA, providerB, modelA, modelB;
    std::string responseId;
    int32_t responseKind = 0;  // 0 none or failed, 1 chat completions, 2 native chat, 3 responses
    LMChat_IQSettings iqSettings;
    int32_t edited = 0;
    int32_t editCount = 0;
    int32_t nextId = 0;
    int32_t prevId = 0;
};

struct LMChat_ConversationEnds {
    int32_t firstId = 0;
    int32_t lastId = 0;
    int32_t count = 0;
    int32_t nextNewId = 1;
};

// --- the table
void LMChat_ResetConversation();  // every slot free, ids restart at 1
const LMChat_ConversationEnds& LMChat_ConversationState();
// The node of a live id, else nullptr. The pointer stays valid until the conversation is cleared.
const LMChat_MessageNode* LMChat_Node(int32_t id);
bool LMChat_NodeExists(int32_t id);
int32_t LMChat_NodePosition(int32_t id);  // 1-based place in the list, 0 when not live

// --- operations
int32_t LMChat_AddMessage(const std::string& userText,
                          const std::string& answer,
                          const std::string& thinking,
                          int32_t insertAfterId,
                          const std::string& responseId,
                          int32_t responseKind);
bool LMChat_EditMessage(int32_t id, const std::string& newUserText);
bool LMChat_SetNodeResult(int32_t id,
                          const std::string& answer,
                          const std::string& thinking,
                          const std::string& responseId,
                          int32_t responseKind);
bool LMChat_SetNodeIQSettings(int32_t id, const LMChat_IQSettings& settings);
void LMChat_TruncateAfter(int32_t id);
int32_t LMChat_CountFromHere(int32_t id);
int32_t LMChat_CountFollowing(int32_t id);
bool LMChat_IsResearchNode(int32_t id);

// --- card commands (the window's thread; each ignores a node that no longer exists)
void LMChat_ContinueFromHere(HWND window, int32_t id);
void LMChat_DeleteMessage(HWND window, int32_t id);
void LMChat_DeleteFromHere(HWND window, int32_t id);
void LMChat_BeginEditMessage(HWND window, int32_t id);

// Seam for the clock of the node time stamps (seconds since local midnight); null: the local clock.
using LMChat_ClockFn = double (*)();
void LMChat_SetConversationClock(LMChat_ClockFn fn);
