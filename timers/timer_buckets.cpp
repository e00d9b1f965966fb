// Id lists and due buckets of the timer store (memory-store keys "Timer::Due::<bucket>" and "Timer::Due::Index").
// Changes hold the store lock for their whole load-change-save; nested calls re-enter it.
#include "timers/timer_buckets.h"

#include "core/plain_text.h"
#include "config/text_split.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "timers/timer_internal.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "tools/registry/tool_io_args.h"
#include "tools/system/memory_store.h"

using plain::Trim;
using plain::Upper;

namespace {

// Keeps two levels of lists in step: a bucket list holds the ids due in one minute, and the index
// names the buckets to look in. TT_RebucketTimer compares the record's "due_bucket" with the
// bucket of its next run and calls the remove and add functions. These load a list, change it in
// memory and save it under the store lock, and they update the index when a bucket gains an id or
// loses its last one. TT_DueBucketsUpTo then reads the index to find the buckets that have come
// due.
const char kDueIndexKey[] = "Timer::Due::Index";

// Holds the store lock for one scope.
class StoreLockScope {
  public:
    StoreLockScope() { TT_StoreLock(); }
    ~StoreLockScope() { TT_StoreUnlock(); }
    StoreLockScope(const StoreLockScope&) = delete;
    StoreLockScope& operator=(const StoreLockScope&) = delete;
};

}  // namespace

// --- id lists

int32_t TT_LoadIdList(const std::string& key, TimerIdList& list) {
    list.clear();
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string kind;
    std::string text = MCP_MemoryRecallEx(key, found, isTemp, kind);
    if (found == 0)
        return 0;
    // A NUL left inside an entry would make it differ from the same id without one, so lookups and
    // removals would miss it.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c != '\0')
            clean += c;
    }
    std::vector<std::string> lines;
    UTL_SplitLines(Trim(clean), lines);
    for (const std::string& line : lines) {
        const std::string entry = Trim(line);
        if (!entry.empty())
            list.push_back(entry);
    }
    return static_cast<int32_t>(list.size());
}

// The separator goes in front of an entry only when text is already there, so skipped blanks leave
// no empty lines: {"a", " ", "b "} is stored as "a", CR LF, "b". An empty list is stored as an
// empty text; the key is not deleted here.
int32_t TT_SaveIdList(const std::string& key, const TimerIdList& list) {
    std::string text;
    for (const std::string& entry : list) {
        const std::string e = Trim(entry);
        if (e.empty())
            continue;
        if (!text.empty())
            text += "\r\n";
        text += e;
    }
    return MCP_MemoryStore(key, HTP_Utf8ToWide(text), 1, 0, 0);
}

int32_t TT_IdListHas(const TimerIdList& list, const std::string& text) {
    const std::string wanted = Upper(Trim(text));
    for (const std::string& entry : list) {
        if (Upper(Trim(entry)) == wanted)
            return 1;
    }
    return 0;
}

int32_t TT_IdListAdd(TimerIdList& list, const std::string& text) {
    const std::string entry = Trim(text);
    // Result 0 covers a blank text as well as one already listed, whatever its letter case. With
    // "ab1" in the list, adding " AB1 " changes nothing and the first spelling stays.
    if (entry.empty() || TT_IdListHas(list, entry) != 0)
        return 0;
    list.push_back(entry);
    return 1;
}

// Drops every matching entry, duplicates included, and keeps the order of the rest; the smaller
// size tells whether anything went.
int32_t TT_IdListRemove(TimerIdList& list, const std::string& text) {
    const std::string wanted = Upper(Trim(text));
    const size_t before = list.size();
    TimerIdList kept;
    for (const std::string& entry : list) {
        if (Upper(Trim(entry)) != wanted)
            kept.push_back(entry);
    }
    list.swap(kept);
    return list.size() < before ? 1 : 0;
}

// --- buckets

std::string TT_DueBucketOf(const std::string& dateTime) {
    int64_t number = 0;
    if (TT_DateTimeNumber(dateTime, number) == 0)
        return std::string();
    return std::to_string(number);  // years from 1900 on always give twelve digits
}

std::string TT_DueBucketKey(const std::string& bucket) {
    return "Timer::Due::" + Trim(bucket);
}

int32_t TT_LoadDueIndex(TimerIdList& list) {
    return TT_LoadIdList(kDueIndexKey, list);
}

int32_t TT_SaveDueIndex(const TimerIdList& list) {
    return TT_SaveIdList(kDueIndexKey, list);
}

int32_t TT_LoadDueBucket(const std::string& bucket, TimerIdList& list) {
    return TT_LoadIdList(TT_DueBucketKey(bucket), list);
}

int32_t TT_SaveDueBucket(const std::string& bucket, const TimerIdList& list) {
    // A blank bucket would give the bare prefix "Timer::Due::" as its key, so it is refused before
    // the store is touched.
    if (Trim(bucket).empty())
        return 0;
    return TT_SaveIdList(TT_DueBucketKey(bucket), list);
}

// Under the store lock: loads the list, adds or removes the entry and saves the list whether or not it changed.
int32_t INT_Timer_ChangeIdList(const std::string& key, const std::string& entry, bool add) {
    StoreLockScope lock;
    TimerIdList list;
    // The count is ignored because a missing key loads as an empty list, and an add then creates
    // its first entry.
    TT_LoadIdList(key, list);
    if (add)
        TT_IdListAdd(list, entry);
    else
        TT_IdListRemove(list, entry);
    return TT_SaveIdList(key, list);
}

int32_t TT_AddToDueIndex(const std::string& bucket) {
    // A blank bucket counts as nothing to do and gives 1, whereas TT_AddToDueBucket gives 0 for
    // it.
    return Trim(bucket).empty() ? 1 : INT_Timer_ChangeIdList(kDueIndexKey, Trim(bucket), true);
}

int32_t TT_RemoveFromDueIndex(const std::string& bucket) {
    return Trim(bucket).empty() ? 1 : INT_Timer_ChangeIdList(kDueIndexKey, Trim(bucket), false);
}

// A failed store of the bucket list leaves the due index alone (result 0); a rebuild repairs the lost entry.
int32_t TT_AddToDueBucket(const std::string& bucket, const std::string& timerId) {
    const std::string b = Trim(bucket);
    const std::string id = Trim(timerId);
    if (b.empty() || id.empty())
        return 0;
    StoreLockScope lock;
    TimerIdList ids;
    TT_LoadDueBucket(b, ids);
    // An id that is already present is no error: the list and the index entry are still saved, so
    // repeating an add restores a missing index entry.
    TT_IdListAdd(ids, id);
    if (TT_SaveDueBucket(b, ids) == 0)
        return 0;
    return TT_AddToDueIndex(b);
}

// Removing the last id deletes the bucket's key and takes it out of the due index, all under the lock.
int32_t TT_RemoveFromDueBucket(const std::string& bucket, const std::string& timerId) {
    const std::string b = Trim(bucket);
    const std::string id = Trim(timerId);
    if (b.empty() || id.empty())
        return 0;
    StoreLockScope lock;
    TimerIdList ids;
    TT_LoadDueBucket(b, ids);
    // The index may still name a bucket whose list is empty or missing, so the entry is taken out
    // here as well.
    if (ids.empty())
        return TT_RemoveFromDueIndex(b);
    TT_IdListRemove(ids, id);
    if (!ids.empty())
        return TT_SaveDueBucket(b, ids);
    const int32_t result = TT_RemoveFromDueIndex(b);
    MCP_MemoryDeletePattern(TT_DueBucketKey(b));
    return result;
}

int32_t TT_DueBucketsUpTo(const std::string& bucket, TimerIdList& buckets) {
    buckets.clear();
    const std::string limit = Trim(bucket);
    TimerIdList index;
    TT_LoadDueIndex(index);
    for (const std::string& entry : index) {
        const std::string b = Trim(entry);
        // Comparing text equals comparing time because buckets have twelve digits: "202501010905"
        // sorts before "202501011000". A blank limit selects nothing.
        if (!b.empty() && b <= limit)
            buckets.push_back(b);
    }
    return static_cast<int32_t>(buckets.size());
}

void TT_RebucketTimer(const std::string& timerId, int32_t record) {
    if (record <= 0)
        return;
    const std::string oldBucket = Trim(INT_Timer_TextAt(record, "due_bucket"));
    const std::string next = Trim(INT_Timer_TextAt(record, "next_run"));
    const int32_t enabled = INT_IO_ReadJsonBoolByPath(record, "enabled", 1);
    const std::string newBucket = (enabled != 0 && !next.empty()) ? TT_DueBucketOf(next) : std::string();
    if (!oldBucket.empty() && oldBucket != newBucket)
        TT_RemoveFromDueBucket(oldBucket, timerId);
    // Also runs when the bucket is unchanged; the add then leaves a present id alone and puts back
    // a lost one.
    if (!newBucket.empty())
        TT_AddToDueBucket(newBucket, timerId);
    INT_Timer_SetText(record, "due_bucket", newBucket);
}
