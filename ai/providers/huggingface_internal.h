// Pieces shared by the HuggingFace module's files; not for other folders.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

struct AihCallState {
    AIModuleCallState frame;
    std::wstring lastErrorBody;
    std::string lastRaw;
    std::wstring content;
    std::wstring rawResultJson;
    std::wstring answer;
    std::wstring embeddings;
    int32_t wordCount = 0;
    std::wstring finishReason;
    int32_t totalTokens = 0;
    int32_t auxValue = 0;
};

AihCallState& INT_AIH_State();
void INT_AIH_Log(const std::string& function, const std::string& message, int32_t code);
