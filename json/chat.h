// Readers of the usual fields of a chat-completion answer text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::wstring W_JSON_ChatGetContent(const std::wstring& answer);
int32_t W_JSON_ChatGetAllContents(const std::wstring& answer, std::vector<std::wstring>& contents);
std::wstring W_JSON_ChatGetFinishReason(const std::wstring& answer);
// 0 when all three counts were read, -1 otherwise (all three then 0).
int32_t W_JSON_ChatGetUsage(const std::wstring& answer,
                            int32_t& promptTokens,
                            int32_t& completionTokens,
                            int32_t& totalTokens);
