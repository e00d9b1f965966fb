// Answer extraction from model replies (fences, tags, JSON shapes) and the last step of every successful IQ task:
// enforcing that the final answer stands between the answer delimiters, with one formatting retry through the
// model when it does not.
#pragma once

#include <cstdint>
#include <string>

// --- extraction (UTF-16 texts)
// The trimmed text after the n-th opening marker (n <= 0 counts as 1) up to the next closing marker, or to the end.
std::wstring IQ_TextBetween(const std::wstring& text,
                            const std::wstring& opening,
                            const std::wstring& closing,
                            int32_t occurrence);
std::wstring IQ_ExtractCodeFence(const std::wstring& text, const std::wstring& language, int32_t occurrence);
std::wstring IQ_ExtractTag(const std::wstring& text, const std::wstring& tag, int32_t occurrence);
// Format words (compared exactly): "auto" or "", "code", "xml"; anything else gives the whole text trimmed.
std::wstring IQ_ExtractByFormat(const std::wstring& text, const std::wstring& format);

// The same extractions on UTF-8 texts, under the names the strategies use.
std::string IQAPI_ExtractBetween(const std::string& text,
                                 const std::string& opening,
                                 const std::string& closing,
                                 int32_t occurrence);
std::string IQAPI_ExtractTag(const std::string& text, const std::string& tag, int32_t occurrence);
std::string IQAPI_ExtractAnswer(const std::string& text, const std::string& format);

// --- final answers of result documents (UTF-8)
std::string IQ_ExtractFinalAnswer(int32_t doc);
// A JSON object text with "final_answer" and "status"; a reply that is not JSON becomes {"final_answer":...}.
std::string IQ_NormalizeCompletedReply(const std::string& reply);
std::string IQAsync_GetOriginQuery(int32_t slot, const std::string& taskId);
std::string IQAsync_GetTaskModel(int32_t slot, const std::string& taskId);
// One model call that asks for the draft inside the delimiters; 1 when the new answer holds a delimited block.
int32_t IQAsync_RetryDelimiterFormat(const std::string& model,
                                     const std::string& request,
                                     const std::string& draft,
                                     std::string& answer);
// Enforces the delimiters on a completed result (rewritten in place). 1 accepted; 0 failed, with the error text
// and a failed result the caller ends the task with.
int32_t IQAsync_CompleteTask(int32_t slot,
                             const std::string& tool,
                             const std::string& taskId,
                             std::string& result,
                             std::string& error);
