// Pieces shared by the OpenAI module's exchanges (chat, Responses, embeddings, model list, images, speech, tool
// calls); not for other folders.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"
#include "net/http_headers.h"
#include "net/http_transfer.h"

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
// Writes temperature, top_p, presence_penalty and frequency_penalty, each only where it is set.
void INT_AIU_WriteSampling(AIBodyWriter& w);
// The compact JSON text of the node at path, or empty with ok false.
std::wstring INT_AIU_NodeText(int32_t doc, const std::wstring& path, bool& ok);
// True (after logging 105 under function when no code is set) when raw exceeds kAiuMaxAnswerBytes.
bool INT_AIU_AnswerTooLarge(const std::string& raw, const std::string& function);

// --- hand-built header lists, uploads and answers handed on (openai_transfer.cpp)
// Appends one multipart text field; a value longer than the field is cut at a UTF-8 character boundary.
void INT_AIU_AddFormField(HTP_FormFieldArray& fields, const std::string& name, const std::string& value);
// POSTs filePath under fileField with the text fields; a status of 0 is retried once after a pause of
// kAiuUploadRetryMs. Returns the last status (0 when none came back; the HTTP library's error text then tells why);
// raw holds the answer body.
constexpr uint32_t kAiuUploadRetryMs = 250;
int32_t INT_AIU_UploadWithRetry(const std::string& url,
                                const std::wstring& filePath,
                                const std::string& fileField,
                                const HTP_FormFieldArray& fields,
                                const HTP_HeaderArray& headers,
                                std::string& raw);
// Seam for the pause between upload attempts; nullptr restores Sleep.
using AIU_SleepFn = void (*)(uint32_t ms);
void INT_AIU_SetSleepFn(AIU_SleepFn fn);
// Hands on the decoded body of an answer that came with status (not 0) whatever the status, for the reader to
// report an error answer: answer and the last raw response get the text. An empty body is an error (104) only
// outside 200..299; a body that does not decode is 105, logged under function.
void INT_AIU_HandOnAnswer(const std::string& function, int32_t status, const std::string& raw, std::wstring& answer);
