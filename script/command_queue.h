// Job command queue: carries RUNSCR/WAITSCR commands from the server to the host that runs the robot, oldest first.
//
// Lock: the queue, its count and the payload texts are guarded by the command-queue lock (MCP_CommandQueueLock in
// server/lifecycle.h), held for each whole operation. It is never held together with the job lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kCmdTypeRunScript = 1;   // "RUNSCR"
constexpr int32_t kCmdTypeWaitScript = 2;  // "WAITSCR"

constexpr int32_t kMaxQueuedCommands = 100000;                // an enqueue beyond this fails
constexpr size_t kMaxCommandPayloadBytes = 64 * 1024 * 1024;  // a longer payload is refused
constexpr size_t kPackedLongLength = 65535;                   // lengths from here on take FF FF + 4 bytes

struct JobCommand {
    int32_t commandType = 0;
    int32_t jobId = 0;
    int32_t payloadTextId = 0;  // 1-based id into the payload texts
    int32_t timeLimitMs = 0;
};

// Empties the queue (capacity 1) and the payload texts (server initialisation).
void MCP_ResetCommandQueue();
// 1 when queued, 0 when the payload could not be stored or the queue cannot grow.
int32_t MCP_EnqueueJobCommand(int32_t commandType, int32_t jobId, const std::string& payload, int32_t timeLimitMs);

// --- host entries
// The oldest command as a packed list of three texts (JobID as " n", command name, payload); "" when empty.
std::string MCP_GetNextCommandPacked();
int32_t MCP_GetQueuedCommandCount();
std::string MCP_GetCommandPayload(int32_t payloadTextId);  // "" for an id outside the payload texts
// 1 when a waiting command of the JobID was found: a text other than "" and "-" replaces its payload, "" or "-"
// removes the command. 0 otherwise.
int32_t MCP_SetJobPayload(int32_t jobId, const std::string& payload);
// Trimmed of blanks, upper-cased: RUNSCR/RUNSCRIPT 1, WAITSCR/WAITRESULT 2, else 0.
int32_t MCP_GetCommandTypeFromName(const std::string& name);
// Takes and releases the server's signal-queue lock; changes nothing.
void MCP_ClearLegacyQueue();

void INT_CmdQueue_Lock();
void INT_CmdQueue_Unlock();
std::string INT_CommandTypeName(int32_t commandType);  // RUNSCR, WAITSCR or UNKNOWN
int32_t INT_CmdQueue_Capacity();                       // positions the queue can hold before it grows

// Packed text list: per text its byte length (2 bytes little-endian below 65535, else FF FF and 4 bytes
// little-endian), then its bytes. No count, no header.
std::string INT_PackTextList(const std::vector<std::string>& texts);
