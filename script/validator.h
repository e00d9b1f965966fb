// Script validator: fixed syntax rules over the lines of a script; reports, never refuses.
//
// One validation at a time: the text pool of the findings is one module-level slot, guarded by the validator's
// own mutex for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One finding. The texts are 1-based ids into the validation text pool of the running validation.
struct ValidationMessage {
    int32_t lineNumber = 0;
    int32_t lineContentId = 0;
    int32_t severityId = 0;
    int32_t ruleIdId = 0;
    int32_t messageId = 0;
    int32_t suggestionId = 0;
};

// `lines[k]` is line k + 1 of the script (UTF-8, split at CR LF; an empty script is an empty vector).
// Result: a serialised tool result as UTF-8 JSON, status "ERRORS", "WARNINGS" or "VALID" with the report
// {"messages":[...],"status":...} as its text, "SKIPPED" for the "' NoSyntax Check" pragma, "FAILED" on an internal
// failure.
std::string INT_ValidateZolScript(const std::vector<std::string>& lines);
// Appends one finding while a validation runs; does nothing when no text pool exists.
void INT_AddValidationMessage(std::vector<ValidationMessage>& messages,
                              int32_t lineNumber,
                              const std::string& lineContent,
                              const std::string& severity,
                              const std::string& ruleId,
                              const std::string& message,
                              const std::string& suggestion);
