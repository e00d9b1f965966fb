// "IQTools::Ensemble": the primary model splits a query into aspects, one worker thread answers each aspect (the
// even aspects on a secondary model in multi-model mode), and further calls merge the partial answers into one
// response, run as an asynchronous IQ task. Also the pieces the two-model strategies share: the boolean word reader
// and the choice of the secondary model. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int32_t FM_IQ_Ensemble(int32_t requestDoc);
int32_t IQ_Thread_Ensemble(int32_t slotToken);

// 1 for "1", "true", "yes", "on", "y", "t" and a text beginning with a non-zero number; 0 for "0", "false", "no",
// "off", "n", "f"; the default for anything else (blank included). Trimmed and compared without letter case.
int32_t ENS_ParseBoolWord(const std::string& text, int32_t defaultValue);

// The secondary model of a two-model run. With `multiModel` on: the given secondary (a local one only when the
// Dialog Arena allows it), else loaded model 2, else loaded model 1 when model 2 is the primary; multi-model mode
// goes off when that leaves nothing or the primary again (compared without letter case). `secondary` is left as
// chosen; callers that need a model for the second voice when the mode is off use the primary.
void IQ_ChooseSecondaryModel(const std::string& primary,
                             std::string& secondary,
                             bool& multiModel,
                             const std::string& label);

// --- aspect workers and their process-wide record table (six records per task slot)
int32_t ENS_Thread_Slot1(int32_t slotToken);
int32_t ENS_Thread_Slot2(int32_t slotToken);
int32_t ENS_Thread_Slot3(int32_t slotToken);
int32_t ENS_Thread_Slot4(int32_t slotToken);
int32_t ENS_Thread_Slot5(int32_t slotToken);
int32_t ENS_Thread_Slot6(int32_t slotToken);
// Answers aspect `aspect` (1..6) of the token's task into its record; 1 when it stored an outcome.
int32_t ENS_Thread_Query(int32_t slotToken, int32_t aspect);
void ENS_InitSlotTable();
void ENS_ResetSlots(int32_t taskSlot);
int32_t ENS_SlotIndex(int32_t taskSlot, int32_t aspect);  // 1..120, 0 for inputs out of range

// Up to n aspect names quoted in a decomposition reply: the first apostrophe (else double quote) in the rest of
// the reply opens a name, the next same character closes it; an attempt without a closing quote finds nothing.
std::vector<std::string> ENS_ParseAspectNames(const std::string& reply, int32_t n);

// --- seams for tests
// How long the task thread waits for its aspect workers; 0 restores 600000 ms.
void INT_ENS_SetAspectWaitLimitForTests(int32_t ms);
