// "IQTools::ExpertPanel": a panel of virtual experts answers a question. The expert domains are the client's or
// chosen by the model; each expert writes one contribution seeing the whole domains text, and a moderator merges
// the contributions into one answer, run as an asynchronous IQ task.
#pragma once

#include <cstdint>

int32_t FM_IQ_ExpertPanel(int32_t requestDoc);
int32_t IQ_Thread_ExpertPanel(int32_t slotToken);
