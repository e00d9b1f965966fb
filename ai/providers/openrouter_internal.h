// Pieces shared by the OpenRouter module's request kinds (chat, vision, embeddings, images, GET requests); not for
// other folders.
#pragma once

#include <cstdint>
#include <string>

#include "net/http_headers.h"

constexpr char kAioJsonUtf8[] = "application/json; charset=utf-8";
constexpr char kAioErrorPrefix[] = "\"Error:";

// Four slots: Authorization with key, Content-Type, and the optional referer and title headers. An array of fewer
// than two slots is left alone; slots 3 and 4 are filled only when the array has them.
void INT_AIO_BuildHeaders(HTP_HeaderArray& headers, const std::string& key);

// Writes the members of one request body into a document and remembers the first refusal; every step after a
// refusal does nothing.
class AioBodyWriter {
  public:
    AioBodyWriter(int32_t doc, const char* function) : doc_(doc), function_(function) {}
    void Str(const std::wstring& path, const std::wstring& text);
    void Utf8(const std::wstring& path, const std::string& utf8);
    void Number(const std::wstring& path, const std::string& numericText);
    void Int(const std::wstring& path, int64_t n);
    void True(const std::wstring& path);
    void False(const std::wstring& path);
    void EmptyArray(const std::wstring& path);
    void Append(const std::wstring& path, const std::string& utf8);
    // A JSON setting put in place; a refusal is logged at once as 703 with failMessage + the JSON error.
    void Raw(const std::wstring& path, const std::string& json, const char* failMessage);
    // The options that chat and vision bodies share (max_tokens .. user); chat adds its own members.
    void SamplingOptions(bool chat);
    bool ok() const { return ok_; }

  private:
    void Check(int32_t rc);
    int32_t doc_;
    const char* function_;
    bool ok_ = true;
};

// The compact body of a built document, or empty after logging 703 (serialiseMessage + the JSON error, or, when
// a step failed without a report, addMessage + " JSW: " + the JSON error / addMessage + " (Unknown JSW Error).").
std::string INT_AIO_FinishBody(int32_t doc,
                               const AioBodyWriter& w,
                               const char* function,
                               const char* serialiseMessage,
                               const char* addMessage);

// Steps after a chat or vision POST that succeeded: decode, clean, read (AIO_AnalyzeResponse); the last content,
// or empty after logging 705 under function. traced: also the server-log line and the diagnostics of a chat.
std::wstring INT_AIO_ReadChatAnswer(const char* function, const std::string& raw, bool traced);
std::wstring INT_AIO_CleanResponseText(const std::wstring& text);
// Appends a diagnostic block for an answer the chat reader could not take as it came.
void INT_AIO_WriteResponseDiag(const std::string& stage, const std::string& raw, const std::wstring& decoded);

// Reads the number at path rounded; missing gives missingValue.
int32_t INT_AIO_ReadCount(int32_t doc, const std::wstring& path, int32_t missingValue);
// Clears the calling thread's JSON error state.
void INT_AIO_ClearJsonError();
// Trims blanks, tabs and line breaks.

// The model list URL: the models endpoint, or, when that is empty, the chat endpoint (its default when empty too)
// with "/chat/completions" (any case) and what follows replaced by "/models".
std::string INT_AIO_ModelsUrl(const std::string& modelsEndpoint, const std::string& chatEndpoint);

// Seams: the wait between attempts (nullptr: Sleep) and the folder below which the diagnostics file lives
// (empty: the current directory).
using AIOSleepFn = void (*)(uint32_t ms);
void INT_AIO_SetSleepFn(AIOSleepFn fn);
void INT_AIO_SetDiagFolder(const std::string& folder);
std::string INT_AIO_DiagFilePath();
