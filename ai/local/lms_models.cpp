// Model discovery and the loaded-model slots of the LM Studio client.
//
// The slot texts live in the client state (lms_state.cpp); the usage records, the filled count and the round-robin
// counter live here. All of them are read and written under the client's re-entrant slot lock, which is never held
// across an HTTP request or a detection. LMS_DetectModels admits one thread at a time.
#include "ai/local/lms_models.h"

#include <windows.h>

#include "ai/local/lms_op_guard.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

// In bytes. INT_LMS_SetUsageName cuts a longer instance name to this length before it compares or
// stores it.
constexpr size_t kUsageNameMax = 256;
constexpr int64_t kDayMs = 86400000;

// Holds one record per slot, with records[0] for slot 1 and records[1] for slot 2. created stays
// false until INT_LMS_ResetUsageTable has run. filled is the slot count of the last
// INT_LMS_RefreshSlots, and roundRobin only matters when LMS_PickLoadedModel finds a tie it cannot
// break by load or latency.
struct UsageTable {
    bool created = false;
    LMSSlotUsage records[2];
    int32_t filled = 0;
    int32_t roundRobin = 0;
};

UsageTable g_usage;  // guarded by the slot lock
lmsguard::OpFlag g_detectGuard;

// RAII holder of the client's slot lock.
class SlotHold {
  public:
    SlotHold() { INT_LMS_SlotLock(); }
    ~SlotHold() { INT_LMS_SlotUnlock(); }
    // A copy would release the lock a second time, so copying is ruled out.
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;
};

// Puts base in front of each '|'-separated part, so At("data[0]", ".key|.id") gives
// "data[0].key|data[0].id". The loop runs while start <= size, so an empty paths text still yields
// base itself.
std::string At(const std::string& base, const std::string& paths) {
    std::string out;
    size_t start = 0;
    while (start <= paths.size()) {
        size_t bar = paths.find('|', start);
        if (bar == std::string::npos) {
            bar = paths.size();
        }
        out += (out.empty() ? "" : "|") + base + paths.substr(start, bar - start);
        start = bar + 1;
    }
    return out;
}

// Collects at most two chat models in list order, and later ones are dropped without notice. Two
// instances of one model take both places, with equal keys and different instance texts. An empty
// id falls back to the key, so a collected model has an instance text whenever it has a key.
struct Found {
    std::string key[2];
    std::string instance[2];
    int32_t count = 0;
    void Add(const std::string& k, const std::string& id) {
        if (count < 2) {
            key[count] = k;
            instance[count] = id.empty() ? k : id;
            ++count;
        }
    }
};

// The managed list's model array: "data", or "models" when "data" is missing, not an array or empty.
std::string ManagedArrayPath(int32_t doc) {
    if (W_JSON_GetTypeByPath(doc, L"data") == 2 && W_JSON_ArrayGetLength(doc, L"data") > 0) {
        return "data";
    }
    // An empty result means that neither name holds an array. An empty "models" array still
    // returns its name and then reads as zero entries.
    return W_JSON_GetTypeByPath(doc, L"models") == 2 ? "models" : std::string();
}

// Step 2 of the detection; true when the list had model entries.
bool ReadManaged(Found& found) {
    std::vector<LMSManagedInstance> instances;
    int32_t entries = 0;
    // A failed request arrives here as empty text, which the reader refuses just like text that
    // does not parse.
    if (!INT_LMS_ReadManagedInstances(plain::Trim(LMS_GetManagedModelsJSON()), instances, entries)) {
        return false;
    }
    for (const LMSManagedInstance& inst : instances) {
        // Embedding models cannot chat, so they must not take a slot. The type is already lower
        // case here, and an entry without a type is accepted.
        if (inst.type != "embeddings") {
            found.Add(inst.key, inst.id);
        }
    }
    return entries > 0;
}

// kEmpty means no text at all, which includes any HTTP status other than 200. kNoData means JSON
// whose "data" is missing, not an array or empty. kRead means there was at least one entry, even
// if none of them was a loaded chat model.
enum class RuntimeOutcome { kRead, kEmpty, kUnparsable, kNoData };

RuntimeOutcome ReadRuntime(Found& found) {
    const std::string text = plain::Trim(LMS_GetRuntimeModelsJSON());
    if (text.empty()) {
        return RuntimeOutcome::kEmpty;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (!doc) {
        return RuntimeOutcome::kUnparsable;
    }
    const int32_t n = W_JSON_GetTypeByPath(doc.get(), L"data") == 2 ? W_JSON_ArrayGetLength(doc.get(), L"data") : 0;
    for (int32_t i = 0; i < n && found.count < 2; ++i) {
        const std::string entry = "data[" + std::to_string(i) + "].";
        const std::string state = plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), entry + "state")));
        const std::string id = plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), entry + "id"));
        const std::string type = plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), entry + "type")));
        // Unlike in the managed list, a missing state does not count as loaded here.
        if (state == "loaded" && !id.empty() && type != "embeddings") {
            // This list gives one id per entry, so it serves as both key and instance.
            found.Add(id, id);
        }
    }
    return n > 0 ? RuntimeOutcome::kRead : RuntimeOutcome::kNoData;
}

// Counts slots by their key, so the result is 0, 1 or 2.
int32_t FilledSlots() {
    SlotHold hold;
    return (INT_LMS_SlotKey(1).empty() ? 0 : 1) + (INT_LMS_SlotKey(2).empty() ? 0 : 1);
}

// Slot numbers start at 1. Any other index gives nullptr, including the 0 that
// INT_LMS_FindUsageRecord returns for an unknown name, so callers must test the result. The
// pointer leads into the shared table and may only be used while the slot lock is held.
LMSSlotUsage* Record(int32_t index) {
    return index == 1 || index == 2 ? &g_usage.records[index - 1] : nullptr;
}

}  // namespace

// Yields one item per loaded instance, while entries counts the listed models whether loaded or
// not. A list of two models, the first with two loaded instances and the second with none, gives
// entries 2 and two items with the same key. Returns false only for empty or unparsable text, with
// out empty and entries 0.
bool INT_LMS_ReadManagedInstances(const std::string& text, std::vector<LMSManagedInstance>& out, int32_t& entries) {
    out.clear();
    entries = 0;
    const JsonDoc doc(text.empty() ? 0 : W_JSON_ParseStringUtf8(text));
    if (!doc) {
        return false;
    }
    const std::string array = ManagedArrayPath(doc.get());
    entries = array.empty() ? 0 : W_JSON_ArrayGetLength(doc.get(), INT_LMS_ToWide(array));
    entries = entries < 0 ? 0 : entries;
    for (int32_t i = 0; i < entries; ++i) {
        const std::string entry = array + "[" + std::to_string(i) + "]";
        const std::string key = INT_LMS_FirstStringAtPaths(doc.get(), At(entry, ".key|.model_key|.id"));
        const std::wstring listPath = INT_LMS_ToWide(entry + ".loaded_instances");
        const int32_t n =
            W_JSON_GetTypeByPath(doc.get(), listPath) == 2 ? W_JSON_ArrayGetLength(doc.get(), listPath) : 0;
        // Without a key the instances could not be named in a slot, so the whole entry is skipped,
        // though it still counts in entries.
        if (key.empty()) {
            continue;
        }
        const std::string type = plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), entry + ".type")));
        for (int32_t k = 0; k < n; ++k) {
            const std::string inst = entry + ".loaded_instances[" + std::to_string(k) + "]";
            const std::string state = plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), inst + ".state")));
            // An instance without a state counts as loaded, because being listed under
            // loaded_instances is taken as enough. Any other stated value excludes it.
            if (state.empty() || state == "loaded") {
                const std::string id = INT_LMS_FirstStringAtPaths(doc.get(), At(inst, ".id|.instance_id|.identifier"));
                out.push_back(LMSManagedInstance{key, id.empty() ? key : id, type});
            }
        }
    }
    return true;
}

// --- model lists

std::string LMS_GetModelsJSON() {
    INT_LMS_EnsureInit();
    const std::string url = INT_LMS_BaseUrl() + "/models";
    HTP_HeaderArray headers;
    const std::string token = INT_LMS_Token();
    if (!token.empty()) {
        HTP_HeaderArray auth;
        HTP_BuildJsonAuthHeaders(auth, token, "");
        // This relies on the Authorization entry being the last one the builder appends.
        headers.push_back(auth.back());  // only the Authorization entry: a GET carries no content type
    }
    std::string raw;
    const int32_t ok = HTP_RequestWithCache("GET", url, nullptr, 0, 0, -1, headers, raw);
    // Only a call that brought back no HTTP status counts as unreachable. An error answer with a
    // status goes on, and its body is returned as the text.
    if (ok <= 0 && HTP_GetLastStatusCode() <= 0) {
        INT_LMS_SetError(kLmsErrUnreachable, "Failed to query models from " + url);
        return std::string();
    }
    INT_LMS_SetErrorCode(0);
    return raw.empty() ? std::string() : INT_LMS_ToUtf8(HTP_DecodeBody(raw, HTP_GetLastContentType()));
}

std::string LMS_GetRuntimeModelsJSON() {
    INT_LMS_EnsureInit();
    const std::string url = INT_LMS_RuntimeModelsUrl();
    int32_t status = 0;
    std::string text;
    INT_LMS_BearerRequest("GET", url, "", status, text);
    // Stricter than LMS_GetModelsJSON: any status but 200 gives an empty text, which ReadRuntime
    // reports as kEmpty.
    if (status != 200) {
        INT_LMS_SetError(kLmsErrUnreachable, "Failed to query runtime models from " + url);
        return std::string();
    }
    INT_LMS_SetErrorCode(0);
    return text;
}

std::string LMS_GetManagedModelsJSON() {
    INT_LMS_EnsureInit();
    const std::string url = INT_LMS_ManagedModelsUrl();
    std::string text;
    if (INT_LMS_JsonRequest("GET", url, "", text) != 200) {
        INT_LMS_SetError(kLmsErrUnreachable, "Failed to query managed models from " + url);
        return std::string();
    }
    INT_LMS_SetErrorCode(0);
    return text;
}

// --- slots

// The managed list is preferred (it knows several instances of one model); the runtime list is the fallback. A
// server that answers nothing leaves filled slots alone, so that a short outage does not lose the loaded list.
int32_t LMS_DetectModels() {
    lmsguard::OpGuard guard(g_detectGuard);
    bool cached = false;
    {
        // Sampled in its own block so that the lock is released before the requests below start.
        SlotHold hold;
        cached = !INT_LMS_SlotKey(1).empty() || !INT_LMS_SlotKey(2).empty();
    }
    INT_LMS_EnsureInit();
    Found found;
    const bool managed = ReadManaged(found);
    // The fallback depends on usable models, not on whether the managed list answered. A managed
    // list whose models are all unloaded or embeddings therefore also leads to the runtime list.
    if (found.count == 0) {
        switch (ReadRuntime(found)) {
            case RuntimeOutcome::kEmpty:
                if (cached) {
                    // Code 0 with a message: the caller gets the old slot count as a success, and
                    // the text tells that it was not refreshed.
                    INT_LMS_SetError(0, "Model refresh returned no data; using cached loaded model list.");
                    return FilledSlots();
                }
                INT_LMS_SetError(kLmsErrNoModel, "No models returned from LM Studio");
                return 0;
            case RuntimeOutcome::kUnparsable:
                INT_LMS_SetError(kLmsErrBuildParse, "Could not parse runtime model list JSON");
                return 0;
            case RuntimeOutcome::kNoData:
                INT_LMS_SetError(kLmsErrEmpty, "Runtime model list missing data array");
                return 0;
            case RuntimeOutcome::kRead:
                break;
        }
    }
    // Also runs with nothing found after kRead. The server has then stated that no chat model is
    // loaded, so the empty texts clear both slots. With one model found, only the second pair is
    // empty.
    INT_LMS_SetSlots(found.key[0], found.instance[0], found.key[1], found.instance[1]);
    if (found.count == 0) {
        INT_LMS_SetError(kLmsErrNoModel, "No loaded chat-capable model found in LM Studio");
        return 0;
    }
    // Removes the error that a failed managed request leaves behind when the runtime list then
    // supplied the models.
    INT_LMS_ClearError();
    INT_LMS_Log(2, std::string("LMS_DetectModels: source=") + (managed ? "managed" : "runtime") +
                       ", count=" + std::to_string(found.count) + ", slot1='" + found.key[0] + "' -> '" +
                       found.instance[0] + "', slot2='" + found.key[1] + "' -> '" + found.instance[1] + "'");
    return found.count;
}

// Gives the instance text, or the key when the slot has none. INT_LMS_RefreshSlots uses this
// result as the usage record's name, so requests must be marked with the same text to be counted.
std::string LMS_GetLoadedModelInstance(int32_t slot) {
    if (slot != 1 && slot != 2) {
        return std::string();
    }
    SlotHold hold;
    const std::string instance = plain::Trim(INT_LMS_SlotInstance(slot));
    return instance.empty() ? plain::Trim(INT_LMS_SlotKey(slot)) : instance;
}

std::string LMS_GetLoadedModelKey(int32_t slot) {
    return plain::Trim(INT_LMS_SlotKey(slot));
}

// --- usage records

void INT_LMS_ResetUsageTable() {
    SlotHold hold;
    g_usage.records[0] = LMSSlotUsage();
    g_usage.records[1] = LMSSlotUsage();
    g_usage.filled = 0;
    g_usage.roundRobin = 0;
    g_usage.created = true;
}

void INT_LMS_ResetUsageRecord(int32_t index) {
    SlotHold hold;
    if (LMSSlotUsage* r = Record(index)) {
        *r = LMSSlotUsage();
    }
}

// Returns the slot number, or 0 for a blank or unknown name. If both records carry the same name,
// slot 1 is found.
int32_t INT_LMS_FindUsageRecord(const std::string& name) {
    if (plain::Trim(name).empty()) {
        return 0;
    }
    SlotHold hold;
    for (int32_t i = 1; i <= 2; ++i) {
        if (!g_usage.records[i - 1].name.empty() && INT_LMS_SameText(g_usage.records[i - 1].name, name)) {
            return i;
        }
    }
    return 0;
}

void INT_LMS_SetUsageName(int32_t index, const std::string& name) {
    SlotHold hold;
    LMSSlotUsage* r = Record(index);
    if (r == nullptr) {
        return;
    }
    const std::string stored = name.substr(0, kUsageNameMax);
    if (plain::Trim(stored).empty()) {
        *r = LMSSlotUsage();
        return;
    }
    // Counts belong to a name, not to a slot. If slot 1 holds "a" with 2 requests in flight,
    // setting "a" again keeps the 2, while setting "b" starts a fresh record at 0.
    if (!INT_LMS_SameText(r->name, stored)) {
        *r = LMSSlotUsage();
    }
    r->name = stored;
}

bool INT_LMS_GetUsageRecord(int32_t index, LMSSlotUsage& out) {
    SlotHold hold;
    const LMSSlotUsage* r = Record(index);
    if (r == nullptr) {
        return false;
    }
    // Copied under the lock, so the caller never holds a pointer into the shared table.
    out = *r;
    return true;
}

// The order matters: the table must exist before names are set, and detection must fill the slots
// before their names are read. The lock is taken in short pieces because LMS_DetectModels sends
// HTTP requests.
void INT_LMS_RefreshSlots() {
    bool created = false;
    {
        SlotHold hold;
        created = g_usage.created;
    }
    if (!created) {
        INT_LMS_ResetUsageTable();
    }
    LMS_DetectModels();
    INT_LMS_SetUsageName(1, LMS_GetLoadedModelInstance(1));
    INT_LMS_SetUsageName(2, LMS_GetLoadedModelInstance(2));
    // Counted from the slots, not taken from the result of LMS_DetectModels, which can be 0 while
    // earlier slot texts still stand, as after an unparsable runtime list.
    const int32_t filled = FilledSlots();
    SlotHold hold;
    g_usage.filled = filled;
}

void INT_LMS_MarkRequestStart(const std::string& instance) {
    if (plain::Trim(instance).empty()) {
        return;
    }
    bool created = false;
    {
        SlotHold hold;
        created = g_usage.created;
    }
    if (!created) {
        INT_LMS_RefreshSlots();
    }
    int32_t index = INT_LMS_FindUsageRecord(instance);
    // An unknown name may belong to a model loaded since the last refresh, so the slots are read
    // once more. If it is still unknown, the request goes uncounted. This path can therefore send
    // HTTP requests, and the caller must not hold the slot lock.
    if (index == 0) {
        INT_LMS_RefreshSlots();
        index = INT_LMS_FindUsageRecord(instance);
    }
    SlotHold hold;
    if (LMSSlotUsage* r = Record(index)) {
        ++r->inFlight;
    }
}

void INT_LMS_MarkRequestEnd(const std::string& instance, double latencyMs) {
    if (plain::Trim(instance).empty()) {
        return;
    }
    // Held to the end, so lookup and update are one step. The calls below take the lock again,
    // which works because it is re-entrant. No refresh happens here, so a name that has left the
    // slots is ignored.
    SlotHold hold;
    if (!g_usage.created) {
        INT_LMS_ResetUsageTable();
    }
    LMSSlotUsage* r = Record(INT_LMS_FindUsageRecord(instance));
    if (r == nullptr) {
        return;
    }
    // The record may have been reset after the request started, so the count is kept from going
    // below zero.
    if (r->inFlight > 0) {
        --r->inFlight;
    }
    ++r->completed;
    // Running mean, with completed already raised. An average of 100 ms after one request and a
    // new 200 ms give (200 + 1 * 100) / 2 = 150. A latency of zero or less counts as a completion
    // but leaves the average alone.
    if (latencyMs > 0) {
        r->averageLatencyMs =
            r->completed == 1 ? latencyMs : (latencyMs + (r->completed - 1) * r->averageLatencyMs) / r->completed;
    }
}

std::string LMS_PickLoadedModel() {
    // Must come before the lock is taken, since each pick asks the server again. The pick itself
    // does not count as a request; INT_LMS_MarkRequestStart does that.
    INT_LMS_RefreshSlots();
    SlotHold hold;
    if (g_usage.filled == 0) {
        return std::string();
    }
    const LMSSlotUsage& a = g_usage.records[0];
    const LMSSlotUsage& b = g_usage.records[1];
    const bool hasA = !plain::Trim(a.name).empty();
    const bool hasB = !plain::Trim(b.name).empty();
    if (!hasA || !hasB) {
        return plain::Trim(hasA ? a.name : (hasB ? b.name : std::string()));
    }
    const LMSSlotUsage* chosen = &a;
    // Fewer requests in flight wins first. On a tie the lower average latency wins, with slot 1
    // taken when the averages are equal too.
    if (a.inFlight != b.inFlight) {
        chosen = a.inFlight < b.inFlight ? &a : &b;
    } else if (a.averageLatencyMs > 0 && b.averageLatencyMs > 0) {
        chosen = b.averageLatencyMs < a.averageLatencyMs ? &b : &a;
    } else {
        // Reached while at least one slot has no measured latency. The counter starts at 0 and is
        // raised first, so the first such pick goes to slot 2, the next to slot 1, and so on in
        // turn.
        ++g_usage.roundRobin;
        chosen = (g_usage.roundRobin % 2 != 0) ? &b : &a;
    }
    return plain::Trim(chosen->name);
}

// --- clock of the request marks

int64_t INT_LMS_NowMs() {
    // Milliseconds since local midnight, not a date: 01:02:03.004 gives 3723004. Such a value is
    // only useful as a start mark for INT_LMS_ElapsedMs.
    SYSTEMTIME t;
    GetLocalTime(&t);
    return ((static_cast<int64_t>(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

int64_t INT_LMS_ElapsedMs(int64_t startMs) {
    const int64_t elapsed = INT_LMS_NowMs() - startMs;
    // A negative difference means midnight passed in between. From 23:59:59.900 (86399900) to
    // 00:00:00.100 (100) the difference is -86399800, and adding a day gives 200 ms. Spans of a
    // day or more cannot be told apart from shorter ones.
    return elapsed < 0 ? elapsed + kDayMs : elapsed;
}
