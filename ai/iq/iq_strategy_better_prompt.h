// "IQTools::BetterPrompt": improves the client's prompt (a model call with the default enhancement request, or a
// preset template) and then executes the improved prompt, as an asynchronous IQ task.
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_strategy_frame.h"

int32_t FM_IQ_BetterPrompt(int32_t requestDoc);
int32_t IQ_Thread_BetterPrompt(int32_t slotToken);

// --- arguments
std::string IQ_BP_GetArgText(int32_t doc, const std::string& key);
// The first non-empty value of the comma-separated keys that is no wrapper instruction; when every value is one,
// the first non-empty value (also given in `firstNonEmpty`). Trimmed; "" when no key has a value.
std::string IQ_BP_FirstArgOfList(int32_t doc, const std::string& keys, std::string& firstNonEmpty);
std::string IQ_BP_GetQueryArg(int32_t doc);
bool IQ_BP_IsWrapperText(const std::string& text);
std::string IQ_BP_GetStyleArg(int32_t doc);           // "detailed" when none is given
std::string IQ_BP_GetPresetArg(int32_t doc);          // normalised preset key, possibly ""
std::string IQ_BP_GetManualTemplateArg(int32_t doc);  // at most 4096 characters
std::string IQ_BP_GetModelArg(int32_t doc);

// A temporary memory-store entry with no time limit and no owner.
void IQ_BP_StoreTempMemory(const std::string& key, const std::string& text);
// True for an execution reply that is empty, short, or reads like a rewritten prompt.
bool IQ_BP_LooksLikePrompt(const std::string& reply);

// --- seams for tests
// Starts the task thread; nullptr restores the detached 1 MiB thread with COM.
void INT_IQ_BP_SetThreadStarterForTests(IQThreadStarter starter);
