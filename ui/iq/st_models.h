// Provider keys, client preparation and model lists of the IQTools page and the trade console: whether a provider
// can be used, the OpenAI and OpenRouter client modules prepared from the configured keys, the providers' model-list
// answers behind a five-minute cache, and the ids picked, filtered and ordered from them.
//
// Model lists are UTF-8 ids in the caller's vector (an empty vector is the empty list). The cache has its own lock;
// everything else keeps no state. Any thread may call in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using ST_ModelList = std::vector<std::string>;

// --- keys
bool INT_ST_ProviderHasKey(const std::string& provider);
bool INT_ST_HasOpenAIKey();
bool INT_ST_HasOpenRouterKey();
bool INT_ST_HasAgnesKey();

// --- the calling thread's HTTP time-outs
// Saves the four time-outs in the outputs and sets 350, 500, 1200 and 1200 ms.
void INT_ST_UseShortTimeouts(int32_t& resolveMs, int32_t& connectMs, int32_t& sendMs, int32_t& receiveMs);
void INT_ST_RestoreTimeouts(int32_t resolveMs, int32_t connectMs, int32_t sendMs, int32_t receiveMs);

// --- model lists
bool INT_ST_ArrayHasItems(const ST_ModelList& list);
int32_t INT_ST_ModelCount(const ST_ModelList& list);
void INT_ST_TruncateModelList(ST_ModelList& list, int32_t n);
// Adds the id trimmed, unquoted and with escaped slashes restored; skips placeholders and ids already present
// (compared without regard to case).
void INT_ST_AddUniqueModel(ST_ModelList& list, const std::string& id);
// Adds the text value of every "id" key of a model-list answer (a text scan: at most 400 keys and 256 values).
void INT_ST_CollectModelIds(ST_ModelList& list, const std::string& json);
void INT_ST_SortModelList(ST_ModelList& list);  // ":free" ids first, each group without regard to case
void INT_ST_SortModelsForProvider(ST_ModelList& list, const std::string& provider);

// --- model id tests
bool INT_ST_IsFreeModel(const std::string& id);
bool INT_ST_IsFavouredOpenAIModel(const std::string& id);
bool INT_ST_IsOpenAIChatModel(const std::string& id);
bool INT_ST_IsOpenAIVisionModel(const std::string& id);
bool INT_ST_IsSTTModel(const std::string& id);

// --- client preparation (on the calling thread's call settings while it has begun them, else the shared ones)
void INT_ST_EnsureOpenAIContext();
void INT_ST_EnsureOpenRouterContext();

// The model-list answer of "openai", "openrouter" or "agnes" (UTF-8, trimmed), from the cache while it is younger
// than five minutes unless forced; empty for any other provider and when the fetch fails.
std::string CloudModels(const std::string& provider, bool force);
