// Reply cleaning of the dialog arena: what the shared IQ executors hand back (plain text, JSON envelopes, executor
// traces, HTTP error texts) turned into the reply a participant shows and speaks, a short diagnostic for failures,
// and the model's reasoning ("thinking") split off. Pure functions of their arguments; any thread may call them.
// Texts are UTF-8; every JSON document parsed here is freed before the function returns.
#pragma once

#include <cstdint>
#include <string>

// --- recognisers
// At least two characters (trimmed), framed by "{" and "}" or by "[" and "]".
bool DialogForm_LooksLikeJson(const std::string& text);
// The raw result document of the IQ executors or a log trace of it, rather than an answer.
bool DialogForm_LooksLikeExecTrace(const std::string& text);

// --- texts
// JSON string escapes undone; an empty text stays empty.
std::string DialogForm_DecodeReplyText(const std::string& text);
// A short readable diagnostic for a failure text or payload; never empty.
std::string DialogForm_ErrorDetail(const std::string& text);
// The text without "<think>" ... "</think>" blocks and empty think tags, trimmed.
std::string DialogForm_StripThinkTags(const std::string& text);

// --- thinking
struct DialogThinkingSplit {
    std::string thinking;  // "[REASONING]" or "[THINK]" ... headed pieces joined by "---" lines; empty when none
    std::string clean;     // the text without them, trimmed
    int32_t count = 0;     // pieces found
};
DialogThinkingSplit DialogForm_SplitThinking(const std::string& raw);

// --- replies
// The display reply of a raw executor result: the answer text, or "[status] " + a diagnostic when it holds none.
std::string DialogForm_ExtractReplyText(const std::string& raw);
// The final display text of a collected reply and its error text: never empty.
std::string DialogForm_CleanReply(const std::string& reply, const std::string& error);
