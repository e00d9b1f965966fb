// Chat over a whole message history with the LM Studio client, and the read-only accessors of the loaded models.
// Texts are UTF-8. The error and last-reply accessors live with the client state (lms_state.h).
#pragma once

#include <cstdint>
#include <string>

// messagesJson: a JSON array of {"role","content"} objects, passed on unchanged. A cloud selection makes one routed
// call with the messages text as the user text; a local one runs attempts on the primary and fallback instances.
std::string LMS_ChatWithHistory(const std::string& selection,
                                const std::string& messagesJson,
                                float temperature,
                                int32_t maxTokens,
                                int32_t attempts,
                                int32_t fallbackSwitch,
                                int32_t useTools);

std::string LMS_GetLoadedModel(int32_t slot);  // the slot's model key; "" outside 1..2
int32_t LMS_GetLoadedModelCount();             // slots whose key is not empty

// Attempts of the history chats: the argument when above 0, else the stored retry count, else 3; at most 10.
int32_t INT_LMS_HistoryAttempts(int32_t attempts);
