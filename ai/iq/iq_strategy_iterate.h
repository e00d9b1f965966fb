// "IQTools::Iterate": a first answer, then up to nine refinement rounds with an editing instruction chosen by a
// focus word, each refinement rated 1 to 10 (the ratings are only recorded), run as an asynchronous IQ task.
#pragma once

#include <cstdint>
#include <string>

int32_t FM_IQ_Iterate(int32_t requestDoc);
int32_t IQ_Thread_Iterate(int32_t slotToken);

// The rating in a reply: the number that begins at its first ASCII digit (with a fraction), rounded halves to
// even; `fallback` when there is no digit or the number lies outside 1..10.
int32_t IQ_IT_ParseScore(const std::string& reply, int32_t fallback);
