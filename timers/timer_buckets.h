// Id lists and due buckets of the timer store.
//
// An id list is an ordered list of texts kept under one memory-store key, entries joined by CR LF, stored
// permanently. Due buckets group the enabled timers by the minute of their next run: "Timer::Due::" + yyyymmddhhmm
// holds the ids due in that minute and "Timer::Due::Index" the buckets that exist. Every change of a stored list
// holds the store lock (timers/timer_store.h) around its load-change-save; plain reads take no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using TimerIdList = std::vector<std::string>;

// --- id lists
int32_t TT_LoadIdList(const std::string& key, TimerIdList& list);  // number of entries
int32_t TT_SaveIdList(const std::string& key, const TimerIdList& list);
int32_t TT_IdListHas(const TimerIdList& list, const std::string& text);
int32_t TT_IdListAdd(TimerIdList& list, const std::string& text);
int32_t TT_IdListRemove(TimerIdList& list, const std::string& text);

// --- due buckets
std::string TT_DueBucketOf(const std::string& dateTime);  // yyyymmddhhmm, "" when invalid
std::string TT_DueBucketKey(const std::string& bucket);
int32_t TT_LoadDueIndex(TimerIdList& list);
int32_t TT_SaveDueIndex(const TimerIdList& list);
int32_t TT_LoadDueBucket(const std::string& bucket, TimerIdList& list);
int32_t TT_SaveDueBucket(const std::string& bucket, const TimerIdList& list);
int32_t TT_AddToDueIndex(const std::string& bucket);
int32_t TT_RemoveFromDueIndex(const std::string& bucket);
int32_t TT_AddToDueBucket(const std::string& bucket, const std::string& timerId);
int32_t TT_RemoveFromDueBucket(const std::string& bucket, const std::string& timerId);
// Buckets of the due index whose text sorts at or before `bucket`, in index order; returns their number.
int32_t TT_DueBucketsUpTo(const std::string& bucket, TimerIdList& buckets);
// Moves the timer to the bucket of its current "next_run" (none when disabled or without a valid next run) and
// writes "due_bucket" into the record; the record itself is not stored.
void TT_RebucketTimer(const std::string& timerId, int32_t record);
