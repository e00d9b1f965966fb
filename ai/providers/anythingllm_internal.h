// Pieces shared by the AnythingLLM module's files; not for other folders.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"
#include "json/json_doc.h"

// The calling thread's call state: the frame's fields, then the module's result fields.
struct AinCallState {
    AIModuleCallState frame;
    std::string lastRaw;
    std::wstring lastResponse;
    std::wstring content;
    int32_t wordCount = 0;
    int32_t totalTokens = 0;
    std::string finishReason;
    int32_t authenticated = 0;
    std::string chatId;
    std::string workspaceSlug;
    std::string threadId;
    std::string docLocation;
    std::string docName;
    std::string docTitle;
    std::string docAuthor;
    std::string docSource;
    std::string docChunkSource;
    int32_t docWordCount = 0;
    int32_t docTokenCount = 0;
    std::wstring embedding;
    std::wstring imageResult;
    std::string imageResponseFormat;
    std::string imageSize;
};

AinCallState& INT_AIN_State();
// One report: function and message UTF-8, code 0 for the "OK" line.
void INT_AIN_Log(const std::string& function, const std::string& message, int32_t code);

// The setting as a temperature text that may be sent: the stored text when it is a plain decimal number from 0.0
// to 2.0, else "0.7".
std::string INT_AIN_ModuleTemperature();

// --- request layer (anythingllm_request.cpp)
std::string INT_AIN_BuildEndpointURL(const std::string& baseOverride, const std::string& path);
std::string INT_AIN_FormatTemperature(float value);
std::string INT_AIN_ResolveAPIKey(const std::string& key, std::wstring& message);
int32_t INT_AIN_FeatureGate(const std::string& operation);

// --- JSON bodies and answers (anythingllm_json.cpp)
// Builds one compact request body: a failure reports 903 under the builder's name and leaves the body empty.
class AinBody {
  public:
    explicit AinBody(const char* function);
    bool ok() const { return static_cast<bool>(doc_); }
    void Str(const std::wstring& path, const std::wstring& value);
    void Num(const std::wstring& path, const std::string& numberText);
    void Int(const std::wstring& path, int64_t value);
    void Bool(const std::wstring& path, bool value);
    void Array(const std::wstring& path);
    void Append(const std::wstring& path, const std::wstring& value);
    std::string Finish();

  private:
    void SetFailed(int32_t rc);
    const char* function_;
    JsonDoc doc_;
};

// Texts of the first checks of an answer reader.
struct AinAnswerTexts {
    const char* empty;      // 900
    const char* notObject;  // 906
    const char* parse;      // 906, followed by the JSON library's error text
    const char* apiError;   // 908, followed by the service's message
    bool acceptArray;       // a root array passes the first-character check
};
extern const AinAnswerTexts kAinCommonAnswer;
// The parsed last response, or 0 after the matching report. A document whose "error.message" is not empty is
// returned with serviceError holding that message and nothing reported; the caller reports and frees it.
int32_t INT_AIN_OpenAnswer(const std::string& function, const AinAnswerTexts& texts, std::string& serviceError);
// Clears the call state, then INT_AIN_OpenAnswer; a service error is reported here. 0 after any report.
int32_t INT_AIN_OpenChecked(const char* function, const AinAnswerTexts& texts);
// The JSON library's last error text (UTF-8).
std::string INT_AIN_JsonError();
// Pieces of content (as ANSI bytes) between blanks, punctuation and line breaks that are not empty.
int32_t INT_AIN_CountWords(const std::wstring& content);
// Clipboard copy of a chat reader's content when the module switch is on; a too-large one reports 999.
void INT_AIN_CopyContent(const std::string& function, const std::wstring& content);
// Clears the JSON library's thread error state.
void INT_AIN_ClearJsonError();
