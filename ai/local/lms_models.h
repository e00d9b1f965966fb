// Model discovery and the two loaded-model slots of the LM Studio client: the server's model lists, the slot
// refresh, the slot accessors, the per-slot usage records and the choice between two loaded instances.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// --- model lists (empty on failure, with code 702)
std::string LMS_GetModelsJSON();         // OpenAI-compatible list; any HTTP answer counts
std::string LMS_GetRuntimeModelsJSON();  // /api/v0/models
std::string LMS_GetManagedModelsJSON();  // /api/v1/models

// --- the managed list's loaded instances (shared by the detection and the instance operations)
struct LMSManagedInstance {
    std::string key;   // first non-empty of ".key", ".model_key", ".id" of the model entry
    std::string id;    // first non-empty of ".id", ".instance_id", ".identifier", else the key
    std::string type;  // the model entry's ".type", trimmed and lower-cased
};
// Every instance whose state is empty or "loaded", of every entry with a key, in list order. entries: the number
// of model entries. False when the text is empty or not JSON.
bool INT_LMS_ReadManagedInstances(const std::string& text, std::vector<LMSManagedInstance>& out, int32_t& entries);

// --- slots
// Refreshes the slots; the number of loaded chat-capable instances now in them (0..2), or the number kept when the
// server sent nothing and the slots were filled.
int32_t LMS_DetectModels();
std::string LMS_GetLoadedModelInstance(int32_t slot);  // instance id, else key; "" outside 1..2
std::string LMS_GetLoadedModelKey(int32_t slot);

// --- usage records (one per slot, kept for the life of the process)
void INT_LMS_ResetUsageTable();
void INT_LMS_ResetUsageRecord(int32_t index);
int32_t INT_LMS_FindUsageRecord(const std::string& name);  // 1, 2, or 0
void INT_LMS_SetUsageName(int32_t index, const std::string& name);
void INT_LMS_RefreshSlots();
void INT_LMS_MarkRequestStart(const std::string& instance);
void INT_LMS_MarkRequestEnd(const std::string& instance, double latencyMs);
// A copy of a usage record for callers that report on the slots; false for an index other than 1 or 2.
struct LMSSlotUsage {
    std::string name;
    int32_t inFlight = 0;
    int32_t completed = 0;
    double averageLatencyMs = 0.0;
};
bool INT_LMS_GetUsageRecord(int32_t index, LMSSlotUsage& out);

// The instance to use now: refreshes, then the less busy (or faster, or next in turn) of the two slots.
std::string LMS_PickLoadedModel();

// Milliseconds since local midnight, the clock of the request marks.
int64_t INT_LMS_NowMs();
// Milliseconds from startMs to now, with a midnight passed in between corrected.
int64_t INT_LMS_ElapsedMs(int64_t startMs);
