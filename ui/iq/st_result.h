// The canonical IQ result "iqtools.ki_result.v1": any reply that the IQTools page shows (IQ runtime envelopes with
// results nested in them, lists of executions, MCP tool results with a content array, error objects, plain text)
// turned into one record with a status, a kind, and display, machine and error texts. Texts are UTF-8; documents
// are handles of the JSON library. "Trimmed" removes blanks (code 32) only. Window thread of the page only.
#pragma once

#include <cstdint>
#include <string>

// --- the record (the caller frees it with W_JSON_FreeHandle); 0 only when no document could be made
int32_t INT_ST_CanonicalizeResult(const std::string& source,
                                  const std::string& reply,
                                  const std::string& parentId,
                                  int32_t& record);
std::string INT_ST_NewResultId();  // "stres-" + tick count + "-" + process-wide sequence number

// --- one member of a record built for the reply (a non-empty source draws a result id)
std::string INT_ST_ResultStatusOf(const std::string& source, const std::string& reply);
std::string INT_ST_ResultKindOf(const std::string& source, const std::string& reply);
bool INT_ST_ResultIsFailure(const std::string& source, const std::string& reply);
std::string INT_ST_ResultDisplayTextOf(const std::string& reply);

// --- texts
bool INT_ST_LooksLikeJson(const std::string& text);  // trimmed: {...} or [...]
// 1 and a new document (the caller frees it), or 0 and 0.
int32_t INT_ST_TryParseJsonText(const std::string& text, int32_t& doc);
int32_t INT_ST_ParseResultJson(const std::string& text, int32_t& doc);  // also JSON unwrapped from the text
std::string INT_ST_NormalizeResultText(const std::string& text);        // escapes undone, line breaks CR LF
std::string INT_ST_StripThinking(const std::string& text);
bool INT_ST_IsStructuralText(const std::string& text);
std::string INT_ST_UnwrapStructuredText(const std::string& text);
std::string INT_ST_TextOfJsonText(const std::string& text);
std::string INT_ST_DisplayTextOfReply(const std::string& reply);
std::string INT_ST_ErrorTextOfReply(const std::string& reply);

// --- document readers (a document of 0 gives ""; an out path is emptied first)
std::string INT_ST_ExtractDisplayText(int32_t doc);
std::string INT_ST_ExtractErrorText(int32_t doc);
std::string INT_ST_ExtractStatus(int32_t doc);  // lower case
std::string INT_ST_ExtractPayloadText(int32_t doc, std::string& path);
std::string INT_ST_ExtractQuestion(int32_t doc, std::string& path);
std::string INT_ST_ExtractResumeToken(int32_t doc, std::string& path);
std::string INT_ST_ExtractRequestId(int32_t doc, std::string& path);
std::string INT_ST_ExtractFinalAnswer(int32_t doc, std::string& path);
std::string INT_ST_ExtractExecutionOutput(int32_t doc, const std::string& elementPath, std::string& path);
std::string INT_ST_ExtractExecutionError(int32_t doc, const std::string& elementPath, std::string& path);
std::string INT_ST_LastExecutionOutput(int32_t doc, const std::string& arrayPath);
std::string INT_ST_FirstExecutionError(int32_t doc, const std::string& arrayPath);

// --- executions copied into a record's "executions" array; the number copied
int32_t INT_ST_CopyExecutions(int32_t doc, const std::string& arrayPath, int32_t record);
void INT_ST_CanonicalizeExecutions(int32_t replyDoc, int32_t semanticDoc, int32_t record);
