// The conversation table and its operations. State: g_nodes (slot 0 unused, 1..1000 the nodes) and g_ends, both
// owned by the chat window's thread; a running worker only reads nodes, and the commands that change the shape of
// the list refuse to run while a task is busy, so that nothing it reads is cut away under it.
#include "ui/chat/chat_conversation.h"

#include <vector>

#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_window.h"

namespace {

// Keeps the turns as a doubly linked list inside a fixed table, where a node's id is also its slot
// and id 0 marks a free slot or a missing neighbour. LMChat_AddMessage fills the next slot and
// INT_Link places it, so the reading order comes from the links and not from the ids. The card
// commands check that the node is live, ask where needed, change the table and then have the list
// redrawn through the hooks. The table functions themselves do not check for a running task, so
// their callers must.
std::vector<LMChat_MessageNode> g_nodes(kLMChatMaxNodes + 1);
// firstId and lastId are 0 together when the list is empty. count follows the live nodes, while
// nextNewId just grows until a reset.
LMChat_ConversationEnds g_ends;
// Null means the system's local time; a function set here replaces it for every time stamp.
LMChat_ClockFn g_clock = nullptr;

constexpr int32_t kStatusLineId = 7018;
constexpr int32_t kResearchBoxId = 7044;
const char* const kBusyText = "Wait for the current task to finish.";

// 01:02:03.500 gives 3600 + 120 + 3 + 0.5 = 3723.5. The value starts again at 0 at midnight, so a
// later turn can carry a smaller time.
double INT_SecondsSinceMidnight() {
    if (g_clock != nullptr) {
        return g_clock();
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond + now.wMilliseconds / 1000.0;
}

bool INT_InRange(int32_t id) {
    return id >= 1 && id <= kLMChatMaxNodes;
}

// The gate for ids that come from outside, such as those taken from a button. The range test must
// come first, as it protects the table access behind it.
LMChat_MessageNode* INT_Live(int32_t id) {
    return INT_InRange(id) && g_nodes[id].id != 0 ? &g_nodes[id] : nullptr;
}

// Wipes the links too, so a caller has to read prevId and nextId and mend the neighbours' links
// from them. The count is also left to the caller.
void INT_FreeSlot(LMChat_MessageNode& node) {
    node.id = 0;
    node.prevId = 0;
    node.nextId = 0;
    node.userText.clear();
    node.answer.clear();
    node.thinking.clear();
}

// The current providers and models of the window, each cut to its field.
void INT_StampModels(LMChat_MessageNode& node) {
    // Without the hook the four fields keep the empty defaults of the fresh node.
    if (LMChat_Hooks().currentModels == nullptr) {
        LMChat_HookSkipped("LMChat_AddMessage", "currentModels");
        return;
    }
    const LMChat_CurrentModels m = LMChat_Hooks().currentModels();
    node.providerA = LMChat_CutText(m.providerA, kLMChatProviderBytes);
    node.providerB = LMChat_CutText(m.providerB, kLMChatProviderBytes);
    node.modelA = LMChat_CutText(m.modelA, kLMChatModelBytes);
    node.modelB = LMChat_CutText(m.modelB, kLMChatModelBytes);
}

// Expects a node whose links are still 0. In an empty list the insert-after id plays no part.
void INT_Link(int32_t id, int32_t insertAfterId) {
    LMChat_MessageNode& node = g_nodes[id];
    if (g_ends.firstId == 0) {
        g_ends.firstId = id;
        g_ends.lastId = id;
        return;
    }
    LMChat_MessageNode* after = insertAfterId != 0 ? INT_Live(insertAfterId) : nullptr;
    if (after == nullptr) {
        node.prevId = g_ends.lastId;
        g_nodes[g_ends.lastId].nextId = id;
        g_ends.lastId = id;
        return;
    }
    // Putting 4 after 2 in 1-2-3 gives 1-2-4-3: node 4 points to 2 and 3, then 3 points back to 4,
    // then 2 points on to 4. The last step must stay last, because the old successor is read from
    // after->nextId.
    node.prevId = insertAfterId;
    if (after->nextId != 0) {
        node.nextId = after->nextId;
        g_nodes[after->nextId].prevId = id;
    } else {
        g_ends.lastId = id;
    }
    after->nextId = id;
}

// True when the command may change the conversation now; otherwise says why in the status line.
bool INT_NotBusy(HWND window, const char* command) {
    if (!LMChat_IsBusy()) {
        return true;
    }
    MCP_Log(kLogDebug, std::string(command) + ": refused while a task runs");
    LMChat_SetCtlText(window, kStatusLineId, kBusyText);
    MessageBeep(MB_ICONWARNING);
    return false;
}

bool INT_Confirm(HWND window, const std::string& text, const std::string& caption) {
    // With confirmation switched off this counts as a yes. Otherwise closing the box counts as a
    // no, since just IDYES passes.
    if (LMChat_ConfirmDestructive() == 0) {
        return true;
    }
    return LMChat_ShowMessageBox(window, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Shared end of the two delete commands. LMChat_ContinueFromHere calls the hooks itself, because
// it marks a change just when turns were removed.
void INT_AfterChange(HWND window) {
    LMCHAT_CALL_HOOK("LMChat_Conversation", rebuildMessageList, window);
    LMCHAT_CALL_HOOK("LMChat_Conversation", markChanged, window);
}

}  // namespace

void LMChat_SetConversationClock(LMChat_ClockFn fn) {
    g_clock = fn;
}

// Besides the texts this resets the id counter, so old ids can name new turns afterwards; an id
// kept across a reset must be dropped.
void LMChat_ResetConversation() {
    for (LMChat_MessageNode& node : g_nodes) {
        node = LMChat_MessageNode{};
    }
    g_ends = LMChat_ConversationEnds{};
}

const LMChat_ConversationEnds& LMChat_ConversationState() {
    return g_ends;
}

// The table is not resized after its construction, so the pointer stays valid as an address, but a
// delete or reset empties the node behind it.
const LMChat_MessageNode* LMChat_Node(int32_t id) {
    return INT_Live(id);
}

bool LMChat_NodeExists(int32_t id) {
    return INT_Live(id) != nullptr;
}

// Counts along the links: in 1-2-4-3 node 4 is at place 3. A dead or unlinked id gives 0, and the
// bound on position ends the walk even if the links formed a ring.
int32_t LMChat_NodePosition(int32_t id) {
    int32_t position = 1;
    for (int32_t at = g_ends.firstId; INT_Live(at) != nullptr && position <= kLMChatMaxNodes; ++position) {
        if (at == id) {
            return position;
        }
        at = g_nodes[at].nextId;
    }
    return 0;
}

// Returns the new id, or 0 when this conversation has handed out all its ids (deleting does not free them). An
// insert-after id that names no live node appends, so that the turn is kept rather than linked to a freed slot.
int32_t LMChat_AddMessage(const std::string& userText,
                          const std::string& answer,
                          const std::string& thinking,
                          int32_t insertAfterId,
                          const std::string& responseId,
                          int32_t responseKind) {
    // Ids run up to and including 1000; after that one nextNewId is 1001 and further turns are
    // refused, even if earlier ones were deleted.
    if (g_ends.nextNewId > kLMChatMaxNodes) {
        MCP_Log(kLogDebug, "LMChat_AddMessage: the conversation holds no further turn");
        return 0;
    }
    if (insertAfterId != 0 && INT_Live(insertAfterId) == nullptr) {
        MCP_Log(kLogDebug, "LMChat_AddMessage: insert-after node " + std::to_string(insertAfterId) +
                               " no longer exists; the turn is appended");
        // Cleared here and not just in INT_Link, so that insertedAfter also records a plain
        // append.
        insertAfterId = 0;
    }
    const int32_t id = g_ends.nextNewId++;
    LMChat_MessageNode& node = g_nodes[id];
    node = LMChat_MessageNode{};
    node.id = id;
    node.time = INT_SecondsSinceMidnight();
    node.userText = LMChat_CutText(userText, kLMChatUserTextBytes);
    node.answer = LMChat_CutText(answer, kLMChatAnswerBytes);
    node.thinking = LMChat_CutText(thinking, kLMChatThinkingBytes);
    INT_StampModels(node);
    // Trimmed before the cut, so leading white space does not use up the field's bytes.
    node.responseId = LMChat_CutText(plain::Trim(responseId), kLMChatResponseIdBytes);
    node.responseKind = responseKind;
    // A snapshot of the settings in force now; LMChat_BeginEditMessage brings them back when the
    // turn is edited.
    node.iqSettings = LMChat_CurrentIQ();
    node.insertedAfter = insertAfterId;
    INT_Link(id, insertAfterId);
    ++g_ends.count;
    return id;
}

// The turn keeps its id, place, providers and models. Answer, thinking and response id belong to
// the old question, so they are emptied until LMChat_SetNodeResult stores new ones.
bool LMChat_EditMessage(int32_t id, const std::string& newUserText) {
    LMChat_MessageNode* node = INT_Live(id);
    if (node == nullptr) {
        return false;
    }
    node->userText = LMChat_CutText(newUserText, kLMChatUserTextBytes);
    node->edited = 1;
    ++node->editCount;
    node->time = INT_SecondsSinceMidnight();
    node->iqSettings = LMChat_CurrentIQ();
    node->answer.clear();
    node->thinking.clear();
    node->responseId.clear();
    node->responseKind = 0;
    return true;
}

// The worker's completion stores a recalculated answer through this; false when the node is gone.
bool LMChat_SetNodeResult(int32_t id,
                          const std::string& answer,
                          const std::string& thinking,
                          const std::string& responseId,
                          int32_t responseKind) {
    LMChat_MessageNode* node = INT_Live(id);
    if (node == nullptr) {
        return false;
    }
    node->answer = LMChat_CutText(answer, kLMChatAnswerBytes);
    node->thinking = LMChat_CutText(thinking, kLMChatThinkingBytes);
    node->responseId = LMChat_CutText(plain::Trim(responseId), kLMChatResponseIdBytes);
    node->responseKind = responseKind;
    // The time now tells when the result arrived, no longer when the question was added or edited.
    node->time = INT_SecondsSinceMidnight();
    return true;
}

bool LMChat_SetNodeIQSettings(int32_t id, const LMChat_IQSettings& settings) {
    LMChat_MessageNode* node = INT_Live(id);
    if (node == nullptr) {
        return false;
    }
    node->iqSettings = settings;
    return true;
}

// The node itself stays and becomes the last one. In 1-2-4-3, truncating after 2 drops 4 and 3,
// takes the count from 4 to 2 and sets lastId to 2.
void LMChat_TruncateAfter(int32_t id) {
    LMChat_MessageNode* node = INT_Live(id);
    if (node == nullptr) {
        return;
    }
    for (int32_t at = node->nextId; INT_Live(at) != nullptr;) {
        const int32_t next = g_nodes[at].nextId;
        // Clearing the id is enough to make the slot dead for INT_Live, and with it for the
        // lookups and walks.
        g_nodes[at].id = 0;
        --g_ends.count;
        at = next;
    }
    node->nextId = 0;
    g_ends.lastId = id;
}

// Includes the node itself: from 2 in 1-2-4-3 it gives 3, and LMChat_CountFollowing gives 2. A
// dead id gives 0.
int32_t LMChat_CountFromHere(int32_t id) {
    int32_t count = 0;
    for (int32_t at = id; INT_Live(at) != nullptr && count <= kLMChatMaxNodes; at = g_nodes[at].nextId) {
        ++count;
    }
    return count;
}

int32_t LMChat_CountFollowing(int32_t id) {
    const int32_t fromHere = LMChat_CountFromHere(id);
    return fromHere > 0 ? fromHere - 1 : 0;
}

// No flag is stored: a research turn is known by this phrase in its thinking text. The phrase must
// stay in lower case, because it is compared with lowered text. After LMChat_EditMessage has
// emptied the thinking the answer is false.
bool LMChat_IsResearchNode(int32_t id) {
    const LMChat_MessageNode* node = INT_Live(id);
    return node != nullptr &&
           plain::Lower(node->thinking).find("one-shot research via webtools::research") != std::string::npos;
}

// --- card commands

void LMChat_ContinueFromHere(HWND window, int32_t id) {
    if (!LMChat_NodeExists(id) || !INT_NotBusy(window, "LMChat_ContinueFromHere")) {
        return;
    }
    // Taken before the truncation, since it decides both the question and, at the end, whether the
    // conversation counts as changed. With nothing following, no question is asked.
    const int32_t following = LMChat_CountFollowing(id);
    if (following > 0) {
        const std::string text = "Continue from this message and remove " + std::to_string(following) +
                                 " following turn(s)?\r\nThis preserves the current message and truncates "
                                 "everything after it.";
        if (!INT_Confirm(window, text, "Continue From Here")) {
            return;
        }
        LMChat_TruncateAfter(id);
    }
    LMCHAT_CALL_HOOK("LMChat_ContinueFromHere", enterInsertMode, window, id);
    LMCHAT_CALL_HOOK("LMChat_ContinueFromHere", rebuildMessageList, window);
    if (following > 0) {
        LMCHAT_CALL_HOOK("LMChat_ContinueFromHere", markChanged, window);
    }
}

void LMChat_DeleteMessage(HWND window, int32_t id) {
    if (!LMChat_NodeExists(id) || !INT_NotBusy(window, "LMChat_DeleteMessage")) {
        return;
    }
    if (!INT_Confirm(window, "Delete this message?\r\n(This action cannot be undone)", "Delete Message")) {
        return;
    }
    LMChat_MessageNode& node = g_nodes[id];
    // A missing neighbour means the node was at that end, so the end moves instead. Deleting the
    // sole node sets both ends to 0, the empty list.
    if (node.prevId != 0) {
        g_nodes[node.prevId].nextId = node.nextId;
    } else {
        g_ends.firstId = node.nextId;
    }
    if (node.nextId != 0) {
        g_nodes[node.nextId].prevId = node.prevId;
    } else {
        g_ends.lastId = node.prevId;
    }
    INT_FreeSlot(node);
    --g_ends.count;
    const LMChat_EditState& edit = LMChat_Edit();
    // The composer is reset when it was editing this turn or inserting after it; a draft for a new
    // turn or another target is kept.
    if (edit.mode != kLMChatComposeNew && edit.targetId == id) {
        LMCHAT_CALL_HOOK("LMChat_DeleteMessage", cancelEdit, window);
        LMChat_SetCtlText(window, kLMChatInputBoxId, "");
    }
    INT_AfterChange(window);
}

void LMChat_DeleteFromHere(HWND window, int32_t id) {
    if (!LMChat_NodeExists(id) || !INT_NotBusy(window, "LMChat_DeleteFromHere")) {
        return;
    }
    const int32_t count = LMChat_CountFromHere(id);
    const std::string text =
        "This will delete this message and all following messages (" + std::to_string(count) + ").\r\nAre you sure?";
    if (!INT_Confirm(window, text, "Delete from here")) {
        return;
    }
    // Saved now because INT_FreeSlot clears it. The truncation comes before the freeing, as it
    // does nothing for a dead id; it leaves lastId on this node until the lines below correct it.
    const int32_t previous = g_nodes[id].prevId;
    LMChat_TruncateAfter(id);
    INT_FreeSlot(g_nodes[id]);
    if (g_ends.count > 0) {
        --g_ends.count;
    }
    if (previous < 1) {
        g_ends.firstId = 0;
        g_ends.lastId = 0;
    } else {
        g_nodes[previous].nextId = 0;
        g_ends.lastId = previous;
    }
    // Unlike LMChat_DeleteMessage, this resets the composer whatever its target, and an unsent
    // draft goes with it.
    LMCHAT_CALL_HOOK("LMChat_DeleteFromHere", cancelEdit, window);
    LMChat_SetCtlText(window, kLMChatInputBoxId, "");
    INT_AfterChange(window);
}

// Changes the composer and not the node, so it needs no check for a running task.
void LMChat_BeginEditMessage(HWND window, int32_t id) {
    const LMChat_MessageNode* node = INT_Live(id);
    if (node == nullptr) {
        return;
    }
    LMChat_SetCtlText(window, kLMChatInputBoxId, node->userText);
    // Replaces the current settings with those of the turn; the status is updated afterwards so
    // that it shows them.
    LMChat_CurrentIQ() = node->iqSettings;
    LMChat_UpdateIQStatus(window);
    LMChat_SetCheck(window, kResearchBoxId, LMChat_IsResearchNode(id) ? 1 : 0);
    // Edit mode is entered before the rebuild, so the cards are built with the new edit state in
    // place.
    LMCHAT_CALL_HOOK("LMChat_BeginEditMessage", enterEditMode, window, id);
    LMCHAT_CALL_HOOK("LMChat_BeginEditMessage", rebuildMessageList, window);
}
