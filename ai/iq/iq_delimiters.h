// The answer delimiter pair "[BEG]" / "[END]" that every final IQ answer stands between, and the routines that
// find, clean and wrap a delimited answer and build the one re-prompt for a reply that lacks the pair.
// Texts are UTF-8; stateless apart from the fixed pair.
#pragma once

#include <string>

std::string IQ_AnswerBeginDelimiter();  // "[BEG]"
std::string IQ_AnswerEndDelimiter();    // "[END]"
// Delimiters are required for every request: always 1.
int IQ_AnswerDelimitersRequired(const std::string& request);
int IQ_DelimitersRequired(const std::string& request);
// "Return ONLY the final user-facing answer inside exactly one [BEG]...[END] block. Do not include ..."
std::string IQ_DelimiterInstruction(const std::string& request);

// A block worth taking as an answer: trimmed at least 10 characters, "thinking process" only in a text of 96 or
// more, and at least 8 ASCII letters or digits.
bool IQ_IsSubstantiveText(const std::string& text);
// The longest substantive block between the delimiters (any letter case), trimmed; "" when there is none.
std::string IQ_ExtractDelimitedBlock(const std::string& text);
std::string IQ_ExtractDelimitedAnswer(const std::string& text);
int IQ_HasDelimitedAnswer(const std::string& text);
// The delimited block, else the "auto" extraction, else the text; without a leading "FINAL ANSWER:" and
// backspace characters; trimmed.
std::string IQ_CleanFinalAnswer(const std::string& text);
// "[BEG]" CR LF cleaned answer CR LF "[END]".
std::string IQ_WrapFinalAnswer(const std::string& request, const std::string& answer);
std::string IQ_BuildDelimiterRetryPrompt(const std::string& request, const std::string& draft);
