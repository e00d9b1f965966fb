// The text forms in which the chat's conversation leaves the window: the plain-text transcript (export, autosave,
// research), the JSON messages array of every chat request, the whole-file helpers, and the readable text of a
// failed request. They only read nodes, so the builders also run on the chat's worker. Node texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

std::string LMChat_BuildTranscript();
// The messages array (pure ASCII) of the whole conversation, with one more user turn when includeNew is set and
// the text is not blank.
std::wstring LMChat_BuildMessagesJson(bool includeNew, const std::string& newUserText);
std::wstring LMChat_BuildSingleTurnJson(const std::string& userText);
std::string LMChat_GetResponseId(int32_t nodeId);

// Paths are UTF-8. The write replaces the file atomically: a failed write leaves the old file as it was.
bool LMChat_ReadTextFile(const std::string& path, std::string& text);
bool LMChat_WriteTextFile(const std::string& path, const std::string& text);
int64_t LMChat_FileSize(const std::string& path);
bool LMChat_FileExists(const std::string& path);

constexpr size_t kLMChatFriendlyErrorChars = 900;
std::string LMChat_FriendlyRequestError(const std::string& raw);
