// Job command queue. See command_queue.h for the lock rules.
#include "script/command_queue.h"

#include <mutex>

#include "core/plain_text.h"
#include "config/string_table.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "core/log.h"

namespace {

// Guarded by the command-queue lock (MCP_CommandQueueLock).
std::vector<JobCommand> g_JobCommands;  // positions 1..count in elements 0..count-1, oldest first
int32_t g_QueueCapacity = 1;            // grows to count + 10 when a command does not fit; never shrinks
UTL_StringTable g_PayloadTexts;         // append-only; an id is never reused

std::string INT_Num(int64_t value) {
    return (value >= 0 ? " " : "") + std::to_string(value);
}

// Caller holds the queue lock.
std::string INT_PayloadText(int32_t id) {
    if (id < 1 || id > static_cast<int32_t>(g_PayloadTexts.size())) {
        return "";
    }
    return g_PayloadTexts[static_cast<size_t>(id - 1)];
}

void INT_AppendLength(std::string& out, size_t length) {
    if (length < kPackedLongLength) {
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>((length >> 8) & 0xFF);
        return;
    }
    out += '\xFF';
    out += '\xFF';
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((length >> shift) & 0xFF);
    }
}

}  // namespace

void INT_CmdQueue_Lock() {
    MCP_CommandQueueLock().lock();
}

void INT_CmdQueue_Unlock() {
    MCP_CommandQueueLock().unlock();
}

void MCP_ResetCommandQueue() {
    std::lock_guard<std::recursive_mutex> hold(MCP_CommandQueueLock());
    g_JobCommands.clear();
    g_JobCommands.shrink_to_fit();
    g_QueueCapacity = 1;
    g_PayloadTexts.clear();
}

int32_t INT_CmdQueue_Capacity() {
    std::lock_guard<std::recursive_mutex> hold(MCP_CommandQueueLock());
    return g_QueueCapacity;
}

std::string INT_CommandTypeName(int32_t commandType) {
    switch (commandType) {
        case kCmdTypeRunScript:
            return "RUNSCR";
        case kCmdTypeWaitScript:
            return "WAITSCR";
        default:
            return "UNKNOWN";
    }
}

std::string INT_PackTextList(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        INT_AppendLength(out, text.size());
        out += text;
    }
    return out;
}

int32_t MCP_EnqueueJobCommand(int32_t commandType, int32_t jobId, const std::string& payload, int32_t timeLimitMs) {
    if (payload.size() > kMaxCommandPayloadBytes) {
        MCP_Log(kLogError,
                "MCP_EnqueueJobCommand: payload of " + std::to_string(payload.size()) + " bytes exceeds the limit.");
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(MCP_CommandQueueLock());
    const int32_t payloadId = UTL_AddStringToGlobalTable(g_PayloadTexts, payload);
    if (payloadId == 0) {
        return 0;
    }
    const int32_t newCount = static_cast<int32_t>(g_JobCommands.size()) + 1;
    if (newCount > kMaxQueuedCommands) {
        MCP_Log(kLogError, "MCP_EnqueueJobCommand: the command queue is full.");
        return 0;  // the payload text stays in the table, as with a failed re-dimension
    }
    try {
        if (g_QueueCapacity < newCount) {
            g_QueueCapacity = newCount + 10;  // the host-visible capacity; the storage itself grows geometrically
        }
        g_JobCommands.push_back(JobCommand{commandType, jobId, payloadId, timeLimitMs});
    } catch (...) {
        MCP_Log(kLogError, "MCP_EnqueueJobCommand: the command queue could not grow.");
        return 0;
    }
    return 1;
}

std::string MCP_GetNextCommandPacked() {
    std::lock_guard<std::recursive_mutex> hold(MCP_CommandQueueLock());
    if (g_JobCommands.empty()) {
        return "";
    }
    const JobCommand cmd = g_JobCommands.front();
    g_JobCommands.erase(g_JobCommands.begin());
    const std::string name = INT_CommandTypeName(cmd.commandType);
    const std::string payload = INT_PayloadText(cmd.payloadTextId);
    const std::string packed = INT_PackTextList({INT_Num(cmd.jobId), name, payload});
    MCP_Log(kLogDebug, "[SLL API] MCP_GetNextCommandPacked: Returning BINARY packed string. JobID=" +
                           INT_Num(cmd.jobId) + ", CmdType='" + name + "', PayloadLen=" + INT_Num(payload.size()));
    return packed;
}

int32_t MCP_GetQueuedCommandCount() {
    std::lock_guard<std::recursive_mutex> hold(MCP_CommandQueueLock());
    return static_cast<int32_t>(g_JobCommands.size());
}

std::string MCP_GetCommandPayload(int32_t payloadTextId) {
    std::lock_guard<std::recursive_mutex> hold(MCP_CommandQueueLock());
    return INT_PayloadText(payloadTextId);
}

int32_t MCP_SetJobPayload(int32_t jobId, const std::string& payload) {
    std::lock_guard<std::recursive_mutex> hold(MCP_CommandQueueLock());
    for (size_t i = 0; i < g_JobCommands.size(); ++i) {
        JobCommand& cmd = g_JobCommands[i];
        if (cmd.jobId != jobId) {
            continue;
        }
        if (!payload.empty() && payload != "-") {
            if (payload.size() > kMaxCommandPayloadBytes) {
                MCP_Log(kLogError, "MCP_SetJobPayload: payload exceeds the limit; command unchanged.");
                return 0;
            }
            const int32_t id = cmd.payloadTextId;
            if (id >= 1 && id <= static_cast<int32_t>(g_PayloadTexts.size())) {
                g_PayloadTexts[static_cast<size_t>(id - 1)] = payload;
            } else {
                cmd.payloadTextId = UTL_AddStringToGlobalTable(g_PayloadTexts, payload);
            }
            MCP_Log(kLogDebug, "MCP_SetJobPayload: Updated payload for JobID " + INT_Num(jobId) + ".");
        } else {
            g_JobCommands.erase(g_JobCommands.begin() + static_cast<ptrdiff_t>(i));
            MCP_Log(kLogDebug, "MCP_SetJobPayload: Deleted JobID " + INT_Num(jobId) + " from queue.");
        }
        return 1;
    }
    return 0;
}

int32_t MCP_GetCommandTypeFromName(const std::string& name) {
    std::string upper = plain::Trim(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (upper == "RUNSCR" || upper == "RUNSCRIPT") {
        return kCmdTypeRunScript;
    }
    if (upper == "WAITSCR" || upper == "WAITRESULT") {
        return kCmdTypeWaitScript;
    }
    return 0;
}

// Kept for hosts that still call it: the queue it once cleared is gone, so it only waits until no thread is inside
// an operation of the listener's signal queue, and changes nothing.
void MCP_ClearLegacyQueue() {
    INT_SignalQueue_Settle();
}
