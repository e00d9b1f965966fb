// Model routing and typed arguments of the IQ strategies: which arguments name the primary and the secondary
// model, how the primary one reaches the IQ model layer and a task's payload, the rule that keeps a local
// secondary model out unless the Dialog Arena's slot B is enabled on a local provider, the model a multi-call
// strategy falls back to, and the whole-number, number and boolean readers. Also the test for a reply that is
// analysis or review text instead of an answer. Texts are UTF-8; stateless apart from the arena probe.
#pragma once

#include <cstdint>
#include <string>

// --- model arguments (read with IQ_GetArgText)
std::string IQ_GetPrimaryModelArg(int32_t doc);    // "model", "model_primary", "model1", "model_a"
std::string IQ_GetSecondaryModelArg(int32_t doc);  // "model_secondary", "model2", "model_b"
void IQ_ApplyRoutedModel(int32_t doc);
void IQ_CopyModelArgsToPayload(int32_t requestDoc, int32_t payloadDoc);

// --- local secondary model
bool IQ_IsLocalModelSpec(const std::string& model);
bool IQ_ArenaSlotBLocalEnabled();
void IQ_BlockLocalSecondaryModel(std::string& secondaryModel, bool& multiModel, const std::string& toolWord);
// The Dialog Arena answers through this probe: true while its window exists with slot B enabled on a local
// provider. nullptr (the default) means no arena window exists.
using IQArenaSlotBProbe = bool (*)();
void IQ_SetArenaSlotBProbe(IQArenaSlotBProbe probe);

// The requested model, else the loaded IQ selection, else loaded slot 1; "" when none.
std::string IQ_ResolveStrategyModel(const std::string& requested);

// --- typed arguments
bool IQ_TryParseWholeNumber(const std::string& text, int32_t& value);
bool IQ_TryParseNumber(const std::string& text, float& value);
bool IQ_ParseBoolArg(const std::string& text, bool defaultValue);
// The decimal number the text begins with (blanks skipped; sign, digits, fraction); 0 when there is none.
double IQ_LeadingNumber(const std::string& text);
// That number rounded to the nearest whole number, halves to the even neighbour, kept within the int32 range.
int32_t IQ_NumericArg(const std::string& text);

// True for review or analysis text ("VALID:", "Issues:" in a short text, strengths and weaknesses, a thinking
// process) rather than a user-facing answer.
bool IQ_IsMetaAnswer(const std::string& text);
