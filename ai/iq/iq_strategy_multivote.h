// "IQTools::MultiVote": the same question asked several times in parallel (3 to 8 votes, optionally alternating
// between two models); replies that failed or are analysis text are dropped, and the rest are either judged in a
// knock-out tournament (mode "vote") or merged into one answer. Run as an asynchronous IQ task whose thread fans
// the votes out to vote threads of their own.
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_strategy_frame.h"

int32_t FM_IQ_MultiVote(int32_t requestDoc);
int32_t IQ_Thread_MultiVote(int32_t slotToken);

// --- the vote table: 8 cells for each of the 20 task slots, shared by a task thread and its vote threads
constexpr int32_t kMVVotesPerSlot = 8;
// (slot - 1) * 8 + vote for slot 1..20 and vote 1..8; 0 otherwise.
int32_t MV_CellIndex(int32_t slot, int32_t vote);
void MV_EnsureVoteTable();
void MV_ResetSlotCells(int32_t slot);
// One vote of the task that owns the slot token: the call its cell describes, the reply stored only while the
// cell still carries the token. 1 when the vote ran to an end, 0 when it did nothing or its reply was dropped.
int32_t MV_Thread_Query(int32_t slotToken, int32_t vote);

// The temperature as the payload carries it: at least one digit on each side of the point, at most four decimals
// ("0.7", "2.0").
std::string MV_FormatTemperature(float value);

// --- seams for tests
// Starts a vote thread procedure; false when it could not be started (the task thread then runs the vote itself).
// nullptr restores the detached 1 MiB thread.
void INT_MV_SetVoteStarterForTests(IQThreadStarter starter);
