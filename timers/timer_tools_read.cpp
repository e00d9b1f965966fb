// TimerTools::GetTimer, ClearTimer, ListTimers and FindTimer. Listing also cleans the index of entries that no
// longer load and deletes records that fail validation.
#include "timers/timer_tools.h"

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "timers/timer_internal.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tools_list.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

// Answers the lookup, listing and removal requests for stored timers. Listing and finding share
// one walk over the index, which passes valid records to a filter; those that pass are reduced to
// the members named in the two tables here and appended to one answer. That walk also writes: it
// prunes the index and deletes bad records, so even a plain listing changes the store. Fetching
// one timer skips the walk and returns the whole record, while clearing works on ids alone. Loaded
// records are owned by a JsonDoc in the function that loaded them.
const char* const kSummaryTexts[] = {
    "id",
    "timer_name",
    "schedule_type",
    "next_run",
    "last_run",
    "status",
    "updated_at",
    "last_result_key",
    "last_error",
    "iq_tools",
    "iq_exec_mode",
    "iq_guard_profile",
    "adaptive_schedule_source",
    "recovery_action",
    "decision_mode",
    "execution_mode",
    "startup_mode",
    "session_id",
    "trade_state",
};

// isFlag picks the reader: flags become exactly 0 or 1 and fall back to defaultValue, while plain
// numbers go through text and never consult defaultValue.
struct SummaryNumber {
    const char* name;
    int32_t isFlag;
    int32_t defaultValue;
};

// The flag defaults match those SetTimer applies to omitted arguments; keep the two in step, or a
// record lacking a member is summarised differently from how it would have been created.
const SummaryNumber kSummaryNumbers[] = {
    {"wait_sync", 1, 1},
    {"wait_timeout_seconds", 0, 0},
    {"soft_timeout_seconds", 0, 0},
    {"delay_until_free", 1, 0},
    {"enabled", 1, 1},
    {"use_direct_lm", 1, 1},
    {"use_tools", 1, 1},
    {"run_count", 0, 0},
};

// Walks the index in order and hands every timer that loads and validates to `visit` (which must not free it).
// Entries that no longer load leave the index; records that fail validation are deleted.
template <typename Visit>
void WalkTimers(Visit visit) {
    // The loop runs over a local list, so removing or deleting ids on the way does not disturb the
    // iteration.
    TimerIdList ids;
    TT_LoadTimerIndex(ids);
    for (const std::string& id : ids) {
        int32_t loaded = 0;
        int32_t persistent = 1;
        std::string text;
        if (TT_TimerExists(id) == 0 || TT_LoadTimer(id, loaded, persistent, text) == 0) {
            TT_RemoveFromIndex(id);
            continue;
        }
        // Owns the record from here on, so it is freed on the validation failure path as well as
        // after the visit. A visitor must not keep the handle.
        const JsonDoc record(loaded);
        if (TT_ValidateTimerRecord(id, record.get()) == 0) {
            TT_DeleteTimer(id);
            continue;
        }
        visit(record.get());
    }
}

int32_t ListAnswer(int32_t answer, int32_t count) {
    INT_Timer_SetText(answer, "status", "ok");
    INT_Timer_SetNumber(answer, "count", count);
    return INT_Timer_CompleteWithDoc(answer);
}

// Appends the record's summary to "timers".
void AppendSummary(int32_t answer, int32_t record, int32_t& count) {
    // The summary is appended as serialised text, so its own document can be freed on return. The
    // count rises only after a summary was built, so a failed one is left out of it.
    const JsonDoc summary(TT_BuildTimerSummary(record));
    if (!summary)
        return;
    W_JSON_ArrayAppendRaw(answer, L"timers", W_JSON_ToString(summary.get(), 0, 0));
    ++count;
}

int32_t NewListAnswer() {
    const int32_t answer = W_JSON_ParseString(L"{}");
    // Created up front so that an answer without matches still carries the array.
    W_JSON_EnsureArrayByPath(answer, L"timers");
    return answer;
}

}  // namespace

// The caller owns the returned document; 0 means it could not be created. The prompt is not among
// the copied members, so a caller who needs it must fetch the full record.
int32_t TT_BuildTimerSummary(int32_t record) {
    const int32_t summary = W_JSON_ParseString(L"{}");
    if (summary <= 0)
        return 0;
    for (const char* name : kSummaryTexts)
        W_JSON_SetStringByPath(summary, HTP_Utf8ToWide(name), W_JSON_GetStringByPath(record, HTP_Utf8ToWide(name)));
    for (const SummaryNumber& n : kSummaryNumbers) {
        double value = 0;
        if (n.isFlag != 0)
            value = INT_IO_ReadJsonBoolByPath(record, n.name, n.defaultValue) != 0 ? 1 : 0;
        else
            value = INT_Timer_LeadingNumber(HTP_WideToUtf8(W_JSON_GetNumberByPath(record, HTP_Utf8ToWide(n.name))));
        INT_Timer_SetNumber(summary, n.name, value);
    }
    return summary;
}

// Unlike the walk, this does not call the record validation, so a record that loads is returned as
// it is.
int32_t FM_Timer_GetTimer(int32_t doc) {
    const char kTool[] = "TimerTools::GetTimer";
    const std::string id = INT_Timer_ArgTimerId(doc);
    if (id.empty())
        return INT_Timer_Fail(kTool, "MISSING_PARAM", "timer_id is required.");
    int32_t loaded = 0;
    int32_t persistent = 1;
    std::string text;
    if (TT_LoadTimer(id, loaded, persistent, text) == 0)
        return INT_Timer_Fail(kTool, "NOT_FOUND", "Timer not found: " + id);
    const JsonDoc record(loaded);
    const int32_t answer = W_JSON_ParseString(L"{}");
    INT_Timer_SetText(answer, "status", "ok");
    INT_Timer_SetText(answer, "timer_id", id);
    W_JSON_SetRawJsonByPath(answer, L"timer", W_JSON_ToString(record.get(), 0, 0));
    return INT_Timer_CompleteWithDoc(answer);
}

// Clear-all empties the index under the store lock first and then deletes the ids it held one by one; job entries
// whose ids are not indexed are left alone.
int32_t FM_Timer_ClearTimer(int32_t doc) {
    // Clear-all wins over a specific id: all=true together with a timer_id empties the whole
    // index.
    const std::string id = INT_Timer_ArgTimerId(doc);
    const bool all = ToolArgs(doc).Flag("all", false) || Upper(id) == "ALL" || id == "*";
    int32_t deleted = 0;
    if (all) {
        TimerIdList ids;
        {
            // Loading and emptying share one hold of the lock. Otherwise an id added in between by
            // another holder would vanish from the index without being in the list to delete.
            TimerStoreLockScope lock;
            TT_LoadTimerIndex(ids);
            TT_SaveTimerIndex(TimerIdList{});
        }
        for (const std::string& each : ids)
            deleted += TT_DeleteTimer(each);
    } else {
        if (id.empty())
            return INT_Timer_Fail("TimerTools::ClearTimer", "MISSING_PARAM", "timer_id is required (or set all=true).");
        deleted = TT_DeleteTimer(id);
    }
    // The status is "cleared" even when nothing was deleted; only deleted_count tells the
    // difference.
    const int32_t answer = W_JSON_ParseString(L"{}");
    INT_Timer_SetText(answer, "status", "cleared");
    INT_Timer_SetNumber(answer, "deleted_count", deleted);
    return INT_Timer_CompleteWithDoc(answer);
}

int32_t FM_Timer_ListTimers(int32_t doc) {
    const bool includeDisabled = ToolArgs(doc).Flag("include_disabled", true);
    const int32_t answer = NewListAnswer();
    int32_t count = 0;
    WalkTimers([&](int32_t record) {
        if (includeDisabled || INT_IO_ReadJsonBoolByPath(record, "enabled", 1) != 0)
            AppendSummary(answer, record, count);
    });
    return ListAnswer(answer, count);
}

int32_t FM_Timer_FindTimer(int32_t doc) {
    const ToolArgs args(doc);
    // A blank query or type switches that filter off. The type must match as a whole, the query
    // only as a substring.
    const std::string query = Lower(Trim(INT_Timer_ReadTextAt(doc, ToolArgs::Path("query"), "")));
    const std::string type = Lower(Trim(INT_Timer_ReadTextAt(doc, ToolArgs::Path("schedule_type"), "")));
    // Presence is checked separately because the flag defaults to true: without it, a call that
    // omits "enabled" would hide disabled timers. With enabled=false only disabled ones remain.
    const bool filterEnabled = args.Has("enabled");
    const int32_t wantEnabled = args.Flag("enabled", true) ? 1 : 0;
    const int32_t answer = NewListAnswer();
    int32_t count = 0;
    WalkTimers([&](int32_t record) {
        if (!type.empty() && Lower(Trim(INT_Timer_TextAt(record, "schedule_type"))) != type)
            return;
        if (filterEnabled && (INT_IO_ReadJsonBoolByPath(record, "enabled", 1) != 0 ? 1 : 0) != wantEnabled)
            return;
        if (!query.empty()) {
            // The fields are joined with spaces, so a query can span two of them: id "t1" and name
            // "Alpha" match "t1 alpha".
            const std::string hay =
                Lower(INT_Timer_TextAt(record, "id") + " " + INT_Timer_TextAt(record, "timer_name") + " " +
                      INT_Timer_TextAt(record, "prompt"));
            if (hay.find(query) == std::string::npos)
                return;
        }
        AppendSummary(answer, record, count);
    });
    return ListAnswer(answer, count);
}
