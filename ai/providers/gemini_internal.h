// The Gemini module's per-thread call state, shared by its own files only.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

// The results of one thread's last Gemini call, beside the frame's error code, error text and log.
struct AigCallState {
    AIModuleCallState frame;  // lastErrorCode, lastErrorText, log
    std::wstring response;    // decoded answer body
    std::string responseRaw;  // answer bytes as received
    std::wstring content;     // answer text or image path
    std::string contentUtf8;
    int32_t blankCount = 0;
    std::wstring finishReason;
    int32_t totalTokens = 0;
    int32_t hasFunctionCalls = 0;
    std::wstring functionCalls;  // "[...]" or empty
};

// The calling thread's record.
AigCallState& INT_AIG_State();
// Text helpers of the module.
std::wstring INT_AIG_W(const std::string& utf8);
std::string INT_AIG_U8(const std::wstring& text);
