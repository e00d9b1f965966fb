// Readers of IQ tool replies: task id and status, poll timing, emptiness, ask-back questions and the best answer
// text; the two small result records the IQ bridge builds; and the cleaners applied before a result is stored or
// sent. Every routine is a pure function of its arguments. Texts are UTF-8; lengths and limits count characters.
#pragma once

#include <cstdint>
#include <string>

// --- result records
std::string IQResult_WrapError(const std::string& error);  // {"status":"failed","error":...}
// {"status":"completed","response_text","response_raw","final_text"} each holding the trimmed text.
std::string IQResult_WrapText(const std::string& text);

// --- status and timing
// Task id (trimmed) and status (lower-cased) of the reply; what a JSON text in "content[0].text" holds wins.
bool IQResult_ExtractTaskStatus(const std::string& reply, std::string& taskId, std::string& status);
// First poll 0..300 s and interval 1..30 s (2 by default); true when either differs from its default.
bool IQResult_ExtractPollTiming(const std::string& reply, int32_t& firstPollSec, int32_t& intervalSec);
// "completed", "partial", "processing", "action_required", "failed", "error", "not_found", "timeout" or "unknown";
// a status inside "content[0].text" wins over the outer one.
std::string IQResult_NormalizeStatus(const std::string& reply);
bool IQResult_IsFailureStatus(const std::string& word);
bool IQResult_IsActionRequired(const std::string& word);
bool IQResult_IsEmptyCompletion(const std::string& reply);

// --- channel markers of local models ("<|channel|>...<|message|>")
std::string IQResult_StripChannelHeader(const std::string& text);
std::string IQResult_StripChannelMarkers(const std::string& text);

// --- questions
bool IQResult_LooksStructured(const std::string& text);
std::string IQResult_FirstQuestion(const std::string& text);
bool IQResult_IsClarificationRequest(const std::string& reply, const std::string& explicitQuestion);

// --- cleaners
std::string IQResult_TruncateForTransport(const std::string& text, int32_t limitChars);
std::string IQResult_SanitizeText(const std::string& text);
std::string IQResult_ExtractFinalAnswer(const std::string& text, int32_t limitChars);
std::string IQResult_UnescapeText(const std::string& text);

// --- answer texts
bool IQResult_IsMeaningfulBlock(const std::string& text);
std::string IQResult_ExtractBegEnd(const std::string& text);  // longest meaningful "[BEG]"..."[END]" block
bool IQResult_LooksLikeJson(const std::string& text);
std::string IQResult_TextFromDoc(int32_t doc);  // first non-empty answer member of a parsed reply
// The best answer text: JSON answers unwrapped (at most six levels), then the longest delimited block if any.
std::string IQResult_ExtractText(const std::string& reply);
std::string IQResult_QuestionFromDoc(int32_t doc);
std::string IQResult_ExtractAskBackQuestion(const std::string& reply);
std::string IQResult_ExtractEnhancedPrompt(const std::string& reply);
