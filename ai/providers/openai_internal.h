// Pieces shared by the OpenAI module's exchanges (chat, Responses, embeddings, model list); not for other folders.
#pragma once

#include <cstdint>
#include <string>

// Largest answer body the module reads; a larger one is refused before decoding. The largest answer these endpoints
// give (128000 completion tokens, every character escaped) stays well below it.
constexpr size_t kAiuMaxAnswerBytes = 4u * 1024u * 1024u;
constexpr int32_t kAiuDebugRequestFlag = 32;
constexpr char kAiuJsonContentType[] = "application/json; charset=utf-8";

// Sends one request with the module's key as Bearer header; returns the HTTP status received (0 when no answer
// arrived) and the raw body in raw (also for a non-2xx answer).
int32_t INT_AIU_Send(const std::string& method,
                     const std::string& url,
                     const std::string& body,
                     int32_t flags,
                     std::string& raw);
// Usage count at path: the rounded number; 0 when absent; -1 when it cannot be read as a number.
int32_t INT_AIU_ReadCount(int32_t doc, const std::wstring& path);
// The JSON library's last error text as UTF-8.
std::string INT_AIU_JsonError();
// Copies content to the clipboard when it fits (kAiClipboardMaxChars); a longer one logs 199 with message under
// function when no code is set.
void INT_AIU_CopyToClipboard(const std::wstring& content, const std::string& function, const std::string& message);
// Clipboard switch of a reader: 0 no, 1 yes, anything else the module's setting.
bool INT_AIU_ClipboardWanted(int32_t mode);
// Whitespace-trimmed view test of an answer: empty, or its first character.
std::wstring INT_AIU_TrimAnswer(const std::wstring& answer);
// The compact JSON text of the node at path, or empty with ok false.
std::wstring INT_AIU_NodeText(int32_t doc, const std::wstring& path, bool& ok);
// True (after logging 105 under function when no code is set) when raw exceeds kAiuMaxAnswerBytes.
bool INT_AIU_AnswerTooLarge(const std::string& raw, const std::string& function);
