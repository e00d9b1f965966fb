// "IQTools::TreeOfThought": several independent reasoning paths (branches) of a problem, each rated by the model,
// and a final solution written with every rated branch in view, run as an asynchronous IQ task. The search is one
// level deep: no branch is expanded further or dropped by its score.
#pragma once

#include <cstdint>
#include <string>

int32_t FM_IQ_TreeOfThought(int32_t requestDoc);
int32_t IQ_Thread_TreeOfThought(int32_t slotToken);

// The score 1..10 of a rating reply: the decimal number that begins at its first digit (a sign before it is never
// seen), rounded half to even; `defaultScore` when there is no digit or the number lies outside 1..10.
int32_t IQ_ParseBranchScore(const std::string& reply, int32_t defaultScore);
