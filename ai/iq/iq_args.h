// Argument readers of the IQ tools, the "processing" reply of an asynchronous start, the text form of a stored
// result, and the small JSON text helpers the launchers build payloads with. Texts are UTF-8; the readers never
// change the request document.
#pragma once

#include <cstdint>
#include <string>

// --- argument readers
// The first non-empty value of the key among the tool's arguments, the arguments nested under "arguments", then
// "arguments.", "arguments.arguments.", "params." and the top level; strings as they stand, numbers as their text,
// booleans as "true"/"false"; trimmed, one enclosing pair of double quotes removed.
std::string IQ_GetArgText(int32_t doc, const std::string& key);
std::string IQ_GetQueryArg(int32_t doc);
std::string IQ_GetTaskIdArg(int32_t doc);
// The first non-blank of the comma-separated keys in a JSON text (read as IQ_GetArgText does); "" for a text that
// does not begin with "{" or "[".
std::string IQ_FirstArgOfList(const std::string& jsonText, const std::string& keys);
int32_t IQ_ParseBool(const std::string& text, int32_t defaultValue);
int32_t IQ_WantsContentOnly(int32_t doc);  // 1 answer text only (the default), 0 the full JSON

// --- replies
std::string IQAsync_BuildProcessingReply(const std::string& taskId,
                                         const std::string& message,
                                         const std::string& estimatedTime,
                                         const std::string& pollingHint);
// The answer text of a stored result JSON; 1 when one was found.
int32_t IQ_ExtractResultAnswer(const std::string& resultJson, std::string& answer);
// A COMPLETED client response carrying only the answer, with "task_id", "task_status" and "result_format" at its
// top level; 0 when the result holds no answer. The caller frees the document.
int32_t IQ_BuildTextResultResponse(const std::string& taskId, const std::string& resultJson);
int32_t IQ_IsTaskResultExpired(const std::string& taskId);
int32_t IQ_IsTaskFinalizing(const std::string& taskId);

// --- JSON text helpers
std::string IQ_JsonDocText(int32_t doc);  // compact; "" for a handle <= 0
std::string IQ_JsonEscape(const std::string& text);
std::string IQ_JsonQuote(const std::string& text);
// A member value read as text by the argument rule; found false for absent, null, object and array members.
std::string IQ_ReadValueText(int32_t doc, const std::string& path, bool& found);
