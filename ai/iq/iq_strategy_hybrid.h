// "IQTools::Hybrid": a first analysis by the model, a web search through the web tools in this process, and a
// synthesis of both, run as an asynchronous IQ task.
#pragma once

#include <cstdint>
#include <string>

int32_t FM_IQ_Hybrid(int32_t requestDoc);
int32_t IQ_Thread_Hybrid(int32_t slotToken);
int32_t IQHybrid_ParseBool(const std::string& text, int32_t fallback);
bool IQHybrid_WebSearch(const std::string& query, int32_t resultCount, std::string& reply);
