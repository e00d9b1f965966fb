// Readers of IQ tool replies: the normalised status word and the best answer text. Texts are UTF-8.
#pragma once

#include <string>

// "completed", "partial", "processing", "action_required", "failed", "error", "not_found", "timeout" or "unknown";
// a status inside "content[0].text" wins over the outer one.
std::string IQResult_NormalizeStatus(const std::string& reply);
// The first non-empty answer member of the reply, unwrapping answers that are JSON texts themselves (at most six
// levels); "" when there is none.
std::string IQResult_ExtractText(const std::string& reply);
