// One chat prompt run through the IQ chain of a chat IQ settings record by the shared IQ executor, read back as the
// chain output and a report of how the executor ran. Runs on the caller's thread (the chat worker or a self-test's
// worker) and waits for the executor; touches no window and keeps no state. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "ui/chat/chat_iq.h"

// 1..10 from a quality that is a scale value (1..10) or a percentage (above 10); 0 or less counts as 75.
int32_t LMChat_QualityToScale(int32_t quality);
// True when the record's execution mode, normalised, is "auto" or "fanout".
bool LMChat_IsSharedExecMode(const LMChat_IQSettings& s);
// The normalised execution mode of the record, "auto" when blank.
std::string LMChat_RequestedExecMode(const LMChat_IQSettings& s);

// True when the executor succeeded and the chain output is not empty. With no chain in the record nothing runs
// and both outputs stay empty.
bool LMChat_RunSharedIQExecutors(const std::string& prompt,
                                 const std::string& primarySelector,
                                 const std::string& secondarySelector,
                                 const LMChat_IQSettings& settings,
                                 std::string& chainOutput,
                                 std::string& report);
