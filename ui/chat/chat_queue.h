// The chat's one-slot message queue and the pure decisions of the send action and the job status texts: which job a
// send starts for the composer's mode, the progress text of a running job and the summary of a recalculation. No
// window is touched here; the queue lives on the window's thread.
#pragma once

#include <cstdint>
#include <string>

constexpr size_t kLMChatQueuedTextBytes = 16383;

// Kinds of chat jobs; a kind travels as the wParam of the completion message.
enum LMChat_JobKind : int32_t {
    kLMChatJobNone = 0,
    kLMChatJobGenerate = 1,        // a turn appended
    kLMChatJobResearch = 2,        // a research turn appended
    kLMChatJobInsert = 3,          // a turn inserted after the target
    kLMChatJobInsertResearch = 4,  // a research turn inserted after the target
    kLMChatJobRecalculate = 5,     // every turn from the target to the end answered again
    kLMChatJobEditResearch = 7,    // the edited turn answered again by research
};

struct LMChat_QueuedMessage {
    std::string text;
    bool research = false;
    bool queued = false;
};

// --- the queue (window thread)
// Queues the message (replacing any earlier one) and returns the status line text.
std::string LMChat_QueueMessage(const std::string& text, bool research);
// Takes the queued message when one is waiting and no close is pending and nothing runs; the queue is emptied.
bool LMChat_TakeQueued(bool closePending, bool running, LMChat_QueuedMessage& out);
void LMChat_DropQueuedMessage();
const LMChat_QueuedMessage& LMChat_PeekQueued();

// --- decisions
bool LMChat_IsResearchKind(int32_t kind);
bool LMChat_IsGenerationKind(int32_t kind);  // kinds 1 and 3
// The job a send starts for the composer's mode (0 new, 1 edit, 2 insert after) and the "Research once" box.
int32_t LMChat_SendKind(int32_t composeMode, bool research);

struct LMChat_JobProgress {
    int32_t kind = 0;
    uint32_t elapsedSec = 0;
    bool stopRequested = false;
    bool closePending = false;
    int32_t depth = 0;
    int32_t progress = 0;
    int32_t total = 0;
};
std::string LMChat_JobStatusText(const LMChat_JobProgress& p);
// Whole seconds from start to now; 0 when the tick counter is below the start.
uint32_t LMChat_ElapsedSeconds(uint32_t startTick, uint32_t nowTick);
// The status line after a recalculation; empty when it stays unchanged.
std::string LMChat_RecalcSummary(bool cancelled, int32_t progress, int32_t total, int32_t updated, int32_t kept);
