// "IQTools::ChainOfThought": a plan of N steps, one model call per step that sees the steps before it, and a
// synthesis of the final answer, run as an asynchronous IQ task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int32_t FM_IQ_ChainOfThought(int32_t requestDoc);
int32_t IQ_Thread_ChainOfThought(int32_t slotToken);

// The step count of a max_steps text: below 3 (absent and non-numeric included) gives 8, above 12 gives 12.
int32_t IQ_CotStepCount(const std::string& maxStepsText);
// Up to n non-empty "<step>" descriptions of a plan reply; an empty entry uses up its round.
std::vector<std::string> IQ_CotParsePlan(const std::string& plan, int32_t n);
// The description of step i of n that the plan did not give.
std::string IQ_CotFillerStep(int32_t i, int32_t n);
