// The one-slot queue and the pure texts and decisions of the chat's jobs.
#include "ui/chat/chat_queue.h"

#include "ui/chat/chat_iq.h"

namespace {

// The waiting message is kept without a lock, so queueing, peeking, taking and dropping must stay
// on one thread. LMChat_QueueMessage fills the slot, and taking or dropping puts it back to its
// defaults.
LMChat_QueuedMessage g_queue;  // window thread

std::string INT_Num(int64_t n) {
    return std::to_string(n);
}

}  // namespace

std::string LMChat_QueueMessage(const std::string& text, bool research) {
    // The text is cut to the slot's limit before it is stored. The returned status line mentions
    // neither a cut nor an earlier message that was replaced.
    g_queue.text = LMChat_CutText(text, kLMChatQueuedTextBytes);
    g_queue.research = research;
    g_queue.queued = true;
    return research ? "Research message queued. It will run when current generation finishes."
                    : "Message queued. It will be sent when current generation finishes.";
}

bool LMChat_TakeQueued(bool closePending, bool running, LMChat_QueuedMessage& out) {
    // A refusal leaves both the slot and `out` untouched, so the caller can ask again when the
    // running job has ended.
    if (!g_queue.queued || closePending || running)
        return false;
    out = g_queue;
    // The slot is cleared right after the copy, so one message cannot start two jobs.
    g_queue = LMChat_QueuedMessage{};
    return true;
}

void LMChat_DropQueuedMessage() {
    g_queue = LMChat_QueuedMessage{};
}

// The reference points at the live slot and shows later changes; copy the message if it must
// outlast the next queue, take or drop.
const LMChat_QueuedMessage& LMChat_PeekQueued() {
    return g_queue;
}

bool LMChat_IsResearchKind(int32_t kind) {
    return kind == kLMChatJobResearch || kind == kLMChatJobInsertResearch || kind == kLMChatJobEditResearch;
}

bool LMChat_IsGenerationKind(int32_t kind) {
    return kind == kLMChatJobGenerate || kind == kLMChatJobInsert;
}

int32_t LMChat_SendKind(int32_t composeMode, bool research) {
    switch (composeMode) {
        case 1:
            return research ? kLMChatJobEditResearch : kLMChatJobRecalculate;
        case 2:
            return research ? kLMChatJobInsertResearch : kLMChatJobInsert;
        default:
            return research ? kLMChatJobResearch : kLMChatJobGenerate;
    }
}

uint32_t LMChat_ElapsedSeconds(uint32_t startTick, uint32_t nowTick) {
    // Part seconds are dropped: 1999 ticks give 1.
    return nowTick < startTick ? 0 : (nowTick - startTick) / 1000;
}

std::string LMChat_JobStatusText(const LMChat_JobProgress& p) {
    const std::string secs = INT_Num(p.elapsedSec);
    // A pending close is tested first, so its text replaces that of whatever kind of job is
    // running.
    if (p.closePending) {
        return p.stopRequested ? "Closing... waiting for current task to stop (" + secs + "s)"
                               : "Closing after current task finishes... (" + secs + "s)";
    }
    if (LMChat_IsResearchKind(p.kind)) {
        return p.stopRequested ? "Stopping research... (" + secs + "s)"
                               : "Research running... (" + secs + "s, depth " + INT_Num(p.depth) + ")";
    }
    if (p.kind == kLMChatJobRecalculate) {
        if (p.stopRequested)
            return "Stopping recalculation... (" + INT_Num(p.progress) + "/" + INT_Num(p.total) + ")";
        // `progress` counts finished turns, while the text names the turn being worked on: 2 of 5
        // finished shows "3/5". The cap keeps 5 of 5 from showing "6/5", and a total of 0 shows
        // "0/0".
        int32_t n = p.total <= 0 ? 0 : p.progress + 1;
        if (n > p.total)
            n = p.total;
        return "Recalculating turns... (" + INT_Num(n) + "/" + INT_Num(p.total) + ", " + secs + "s)";
    }
    return p.stopRequested ? "Stopping generation... (" + secs + "s)" : "Generating response... (" + secs + "s)";
}

std::string LMChat_RecalcSummary(bool cancelled, int32_t progress, int32_t total, int32_t updated, int32_t kept) {
    if (cancelled)
        return "Recalculation stopped after " + INT_Num(progress) + " of " + INT_Num(total) + " turn(s).";
    // The mixed case has to come before the single ones, or the kept turns would go unmentioned.
    if (updated >= 1 && kept >= 1)
        return "Recalculated " + INT_Num(updated) + " turn(s); " + INT_Num(kept) + " kept their previous answer.";
    if (updated >= 1)
        return "Recalculated " + INT_Num(updated) + " turn(s).";
    if (kept >= 1)
        return "Recalculation finished but no turn could be updated.";
    return std::string();
}
