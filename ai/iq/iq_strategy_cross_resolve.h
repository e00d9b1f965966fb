// "IQTools::CrossResolve": two models answer a query in parallel, their answers are merged, and in each further
// round each model improves its own answer against the other's; a judge call keeps the better synthesis and a
// judged degradation ends the rounds. Run as an asynchronous IQ task. The pair judge also serves MultiVote.
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_strategy_frame.h"

int32_t FM_IQ_CrossResolve(int32_t requestDoc);
int32_t IQ_Thread_CrossResolve(int32_t slotToken);
// The body the task thread runs on the rebuilt request document: COMPLETED with the result JSON as its text, or
// FAILED with a code and a message. The caller frees the response. `slotToken` owns the pair entries it uses.
int32_t IQ_CrossResolve(int32_t requestDoc, int32_t slotToken);

// --- pair runs: two model calls of one body on two threads, through the two pair entries of its slot
// 1..40 for a token of a slot and a call number 1 or 2; 0 for no entry.
int32_t IQ_CR_PairIndex(int32_t slotToken, int32_t callNumber);
void IQ_CR_ResetPairEntries(int32_t slotToken);
// True only when both calls ended in time with non-empty replies. Waits at most the pair wait limit.
bool IQ_CR_RunPairParallel(int32_t slotToken,
                           const std::string& prompt1,
                           const std::string& model1,
                           float temperature1,
                           int32_t limit1,
                           const std::string& prompt2,
                           const std::string& model2,
                           float temperature2,
                           int32_t limit2,
                           std::string& reply1,
                           std::string& reply2);
// Runs the call of one entry; false when the entry is not (or no longer) owned by the token.
bool IQ_CR_Thread_Call(int32_t slotToken, int32_t callNumber);
int32_t IQ_CR_Thread_Slot1(int32_t slotToken);  // thread procedures: COM for the thread, then the call
int32_t IQ_CR_Thread_Slot2(int32_t slotToken);
std::string IQ_CR_CallModel(const std::string& prompt, const std::string& model, float temperature, int32_t limit);

// --- merge and judge (an empty model takes LM Studio's loaded slot 1)
// The merged answer, wrapped in the answer delimiters; "" when the call failed or the model answered nothing.
std::string IQ_CR_MergeResponses(const std::string& query,
                                 const std::string& responseA,
                                 const std::string& responseB,
                                 const std::string& model);
// 1 when A is judged better, 2 when B is, 0 otherwise (equal, unreadable, or a failed call).
int32_t IQ_CR_EvaluatePair(const std::string& query,
                           const std::string& responseA,
                           const std::string& responseB,
                           const std::string& model);
int32_t IQ_CR_ParseVerdict(const std::string& reply);

// --- the task's finish text
bool IQ_CR_ExtractAnswerJson(int32_t responseDoc, std::string& out);
std::string IQ_CR_EnsureFinalAnswer(const std::string& text);

// --- seams for tests
// Starts a pair call thread; false when it could not be started. nullptr restores the detached 1 MiB thread.
void INT_IQ_CR_SetCallThreadStarterForTests(IQThreadStarter starter);
// The longest a pair run waits for its two calls; 0 or less restores 600000 ms.
void INT_IQ_CR_SetPairWaitLimitForTests(int32_t ms);
