// Script validator: definitions pass (labels and variables), line pass (variable uses, inline comments, command
// form, jump targets) and IF-block pass, then one report.
#include "script/validator.h"

#include <atomic>
#include <mutex>

#include "core/plain_text.h"
#include "config/tool_result.h"
#include "core/tree_maps.h"
#include "core/wsarr.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"

namespace {

// One validation at a time: g_ValidationTextPool is the running validation's text pool (a WsArr, 0 when none);
// g_ValidationRun is held for the whole run and guards it.
std::mutex g_ValidationRun;
std::atomic<int32_t> g_ValidationTextPool{0};

const char kFixedFailure[] =
    "{\"status\":\"FAILED\", \"content\":[{\"type\":\"text\",\"text\":\"Internal JSON builder error\"}]}";
const char kIdentifierChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_@0123456789";
const char* const kVariableCommands[] = {"VAR.", "CAL.", "VAB.", "VAC.", "VAF.", "VAI.", "VAN.", "VAO.",
                                         "VAP.", "VAS.", "VAU.", "VAV.", "VBA.", "VFP.", "VIN."};

bool INT_StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool INT_IsIdentifierChar(char c) {
    return c != '\0' && std::string(kIdentifierChars).find(c) != std::string::npos;
}

bool INT_IsValidIdentifier(const std::string& id) {
    if (id.size() != 3) {
        return false;
    }
    for (char c : id) {
        if (!INT_IsIdentifierChar(c)) {
            return false;
        }
    }
    return true;
}

std::string INT_Head4Upper(const std::string& trimmed) {
    return plain::Upper(trimmed.substr(0, 4));
}

// The state of one validation.
struct Validation {
    std::vector<ValidationMessage> messages;
    int32_t labels = 0;     // WsLnTre: label name -> line of its first definition
    int32_t variables = 0;  // WsLnTre: "$$" + identifier -> 1
};

void INT_Error(Validation& v,
               int32_t line,
               const std::string& content,
               const char* rule,
               const std::string& message,
               const std::string& suggestion) {
    INT_AddValidationMessage(v.messages, line, content, "Error", rule, message, suggestion);
}

// Definition of a variable text (after its command or before "=").
void INT_CheckDefinition(Validation& v, int32_t line, const std::string& content, const std::string& var) {
    if (!INT_StartsWith(var, "$$")) {
        INT_Error(v, line, content, "VAR-002", "Invalid variable definition '" + var + "'.",
                  "Variables must start with '$$'.");
        return;
    }
    if (INT_IsValidIdentifier(var.substr(2))) {
        WsLnTreSet(v.variables, HTP_Utf8ToWide(var), 1, 1);
        return;
    }
    INT_Error(v, line, content, "VAR-001", "Invalid variable definition '" + var + "'.",
              "The identifier part of a variable (after '$$') must be exactly 3 characters long.");
}

void INT_CheckAssignment(Validation& v, int32_t line, const std::string& t) {
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
        INT_Error(v, line, t, "SYN-005", "Invalid assignment. Missing '='.",
                  "An assignment command must be in the format 'CMD.$$VAR=value' or '$$VAR=value'.");
        return;
    }
    std::string target = plain::Trim(t.substr(0, eq));
    const size_t dot = target.find('.');
    if (dot != std::string::npos) {
        const size_t second = target.find('.', dot + 1);
        target = plain::Trim(second == std::string::npos ? target.substr(dot + 1)
                                                         : target.substr(dot + 1, second - dot - 1));
    }
    if (target.empty()) {
        INT_Error(v, line, t, "SYN-005", "Missing variable before '='.",
                  "A command like VAR. or CAL. must be followed by a variable, an equals sign, and a value.");
        return;
    }
    INT_CheckDefinition(v, line, t, target);
}

void INT_CheckVariableCommand(Validation& v, int32_t line, const std::string& t) {
    std::string var = plain::Trim(t.substr(4));
    var = plain::Trim(var.substr(0, var.find_first_of("=| ")));
    if (var.empty()) {
        INT_Error(v, line, t, "SYN-006", "Missing variable parameter for command.",
                  "This command requires a variable as its first parameter.");
        return;
    }
    INT_CheckDefinition(v, line, t, var);
}

void INT_DefinitionsPass(Validation& v, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t line = static_cast<int32_t>(i + 1);
        const std::string t = plain::Trim(lines[i]);
        if (t.empty()) {
            continue;
        }
        const std::string head = INT_Head4Upper(t);
        if (t[0] == ':') {
            WsLnTreSet(v.labels, HTP_Utf8ToWide(t.substr(1)), line, 1);
        } else if (t[0] == '\'' || t[0] == '#' || t[0] == '%') {
            // comment or directive
        } else if (INT_StartsWith(t, "$$") && t.find('=') != std::string::npos) {
            INT_CheckAssignment(v, line, t);
        } else if (head.size() == 4 && head[0] == 'V' && head[3] == '.') {
            INT_CheckVariableCommand(v, line, t);
        } else if (head == "CAL." || head == "CAX.") {
            INT_CheckAssignment(v, line, t);
        }
    }
}

void INT_CheckVariableUses(Validation& v, int32_t line, const std::string& raw, const std::string& t) {
    const std::string head = INT_Head4Upper(t);
    for (const char* cmd : kVariableCommands) {
        if (head == cmd) {
            return;
        }
    }
    size_t pos = raw.find("$$");
    while (pos != std::string::npos) {
        size_t end = pos + 2;
        while (end < raw.size() && INT_IsIdentifierChar(raw[end])) {
            ++end;
        }
        const std::string id = raw.substr(pos + 2, end - pos - 2);
        if (WsLnTreGot(v.variables, HTP_Utf8ToWide("$$" + id)) == 0 && !INT_IsValidIdentifier(id)) {
            INT_Error(v, line, raw, "VAR-001", "Invalid variable name '$$" + id + "'.",
                      "The identifier part must be exactly 3 valid characters.");
        }
        pos = raw.find("$$", end);
    }
}

void INT_CheckInlineComment(Validation& v, int32_t line, const std::string& raw, const std::string& t) {
    if (t.empty() || t[0] == '\'') {
        return;
    }
    const size_t first = t.find('\'');
    if (first == std::string::npos) {
        return;
    }
    const size_t second = t.find('\'', first + 1);
    const std::string comment =
        second == std::string::npos ? t.substr(first + 1) : t.substr(first + 1, second - first - 1);
    INT_AddValidationMessage(v.messages, line, raw, "Warning", "SYN-002",
                             "Inline comments are not allowed. Comments must start at the beginning of a new line.",
                             "Move the comment '" + comment + "' to its own line.");
}

void INT_CheckCommandForm(Validation& v, int32_t line, const std::string& raw, const std::string& t) {
    if (t.empty() || t[0] == '\'' || t[0] == '#' || t[0] == ':' || t[0] == '%') {
        return;
    }
    const size_t eq = t.find('=');
    if (INT_StartsWith(t, "$$") && eq != std::string::npos) {
        const std::string target = plain::Trim(t.substr(0, eq));
        if (target.size() == 5 && INT_IsValidIdentifier(target.substr(2))) {
            return;  // direct assignment $$ABC=...
        }
    }
    const std::string head = t.substr(0, t.find_first_of(" |"));
    const size_t dot = head.find('.');
    if (dot == std::string::npos) {
        INT_Error(v, line, raw, "SYN-001",
                  "Malformed command '" + head +
                      "'. Commands must contain a dot ('.') separating the command from its parameters.",
                  "Ensure the command is correct, for example 'VAR.' or 'MCP.ReturnResult'.");
    } else if (dot != 3) {
        INT_Error(v, line, raw, "SYN-001",
                  "Malformed command '" + head + "'. The base command part before the dot ('" + head.substr(0, dot) +
                      "') must be 3 letters long.",
                  "Correct the base command to a valid 3-letter code, for example 'VAR.' or 'MBX.'.");
    }
}

void INT_CheckJumpTarget(Validation& v, int32_t line, const std::string& raw, const std::string& t) {
    const std::string head = INT_Head4Upper(t);
    if (head != "GTO." && head != "JMP.") {
        return;
    }
    const std::string target = plain::Trim(t.substr(4));
    if (INT_StartsWith(target, "$$") || WsLnTreGot(v.labels, HTP_Utf8ToWide(target)) != 0) {
        return;
    }
    INT_Error(v, line, raw, "FLOW-001", "Jump to undefined label '" + target + "'.",
              "Ensure that a line ':" + target + "' exists somewhere in your script, or correct the spelling.");
}

void INT_LinePass(Validation& v, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t line = static_cast<int32_t>(i + 1);
        const std::string& raw = lines[i];
        const std::string t = plain::Trim(raw);
        INT_CheckVariableUses(v, line, raw, t);
        INT_CheckInlineComment(v, line, raw, t);
        INT_CheckCommandForm(v, line, raw, t);
        INT_CheckJumpTarget(v, line, raw, t);
    }
}

void INT_IfBlockPass(Validation& v, const std::vector<std::string>& lines) {
    std::vector<size_t> open;  // indexes of the opener lines
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t line = static_cast<int32_t>(i + 1);
        const std::string upper = plain::Upper(plain::Trim(lines[i]));
        if (upper.size() >= 4 && upper[0] == 'I' && upper[3] == '.') {
            open.push_back(i);
        } else if (upper.substr(0, upper.find(' ')) == "EIF.") {
            if (open.empty()) {
                INT_Error(v, line, lines[i], "SYN-004",
                          "Mismatched 'EIF.'. No open 'IF' block was found for this 'EIF.'.",
                          "Remove this 'EIF.' or ensure it matches an 'IVV.', 'IEF.', etc. command.");
            } else {
                open.pop_back();
            }
        }
    }
    for (size_t i : open) {
        INT_Error(v, static_cast<int32_t>(i + 1), lines[i], "SYN-003",
                  "Unclosed 'IF' block. This command must have a corresponding 'EIF.' command later in the script.",
                  "Add an 'EIF.' command after the conditional block.");
    }
}

std::wstring INT_PoolText(int32_t id) {
    return id >= 1 ? WsArrGet(g_ValidationTextPool, id - 1) : std::wstring();
}

std::wstring INT_Quote(const std::wstring& text) {
    return L"\"" + W_JSON_EscapeString(text) + L"\"";
}

// The tool result with the given status and text, serialised compactly as UTF-8; "" when it cannot be built.
std::string INT_ToolResultText(const std::string& status, const std::wstring& text) {
    const JsonDoc doc(DEBUG_UTL_BuildClientResponse(status, text));
    if (!doc) {
        return "";
    }
    return HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
}

std::string INT_FailedOrFixed(const std::wstring& text) {
    const std::string out = INT_ToolResultText("FAILED", text);
    return out.empty() ? std::string(kFixedFailure) : out;
}

std::string INT_BuildReport(const std::vector<ValidationMessage>& messages) {
    std::string status = "VALID";
    for (const ValidationMessage& m : messages) {
        const std::string severity = plain::Upper(HTP_WideToUtf8(INT_PoolText(m.severityId)));
        if (severity == "ERROR") {
            status = "ERRORS";
            break;
        }
        if (severity == "WARNING") {
            status = "WARNINGS";
        }
    }
    std::wstring text = L"{\"status\":\"" + HTP_Utf8ToWide(status) + L"\",\"messages\":[";
    for (size_t i = 0; i < messages.size(); ++i) {
        const ValidationMessage& m = messages[i];
        text += (i ? L",{" : L"{");
        text += L"\"line_number\":" + std::to_wstring(m.lineNumber);
        text += L",\"line_content\":" + INT_Quote(INT_PoolText(m.lineContentId));
        text += L",\"severity\":" + INT_Quote(INT_PoolText(m.severityId));
        text += L",\"rule_id\":" + INT_Quote(INT_PoolText(m.ruleIdId));
        text += L",\"message\":" + INT_Quote(INT_PoolText(m.messageId));
        text += L",\"suggestion\":" + INT_Quote(INT_PoolText(m.suggestionId)) + L"}";
    }
    text += L"]}";
    const JsonDoc report(W_JSON_ParseString(text));
    if (!report) {
        return INT_FailedOrFixed(L"Internal error: Could not create validation document.");
    }
    const std::wstring reportText = W_JSON_ToString(report.get(), 0, 0);
    const std::string out = INT_ToolResultText(status, reportText);
    return out.empty() ? INT_FailedOrFixed(L"Internal error: Could not build final client response.") : out;
}

int32_t INT_PoolAdd(const std::string& text) {
    WsArrAdd(g_ValidationTextPool, HTP_Utf8ToWide(text));
    return WsArrCount(g_ValidationTextPool);
}

}  // namespace

void INT_AddValidationMessage(std::vector<ValidationMessage>& messages,
                              int32_t lineNumber,
                              const std::string& lineContent,
                              const std::string& severity,
                              const std::string& ruleId,
                              const std::string& message,
                              const std::string& suggestion) {
    if (g_ValidationTextPool == 0) {
        return;
    }
    ValidationMessage m;
    m.lineNumber = lineNumber;
    m.lineContentId = INT_PoolAdd(lineContent);
    m.severityId = INT_PoolAdd(severity);
    m.ruleIdId = INT_PoolAdd(ruleId);
    m.messageId = INT_PoolAdd(message);
    m.suggestionId = INT_PoolAdd(suggestion);
    messages.push_back(m);
}

std::string INT_ValidateZolScript(const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> run(g_ValidationRun);
    g_ValidationTextPool = WsArrNew();
    if (g_ValidationTextPool == 0) {
        return INT_FailedOrFixed(L"Error: Could not initialize memory for validation.");
    }
    std::string result;
    if (!lines.empty() && plain::Trim(lines[0]) == "' NoSyntax Check") {
        result = INT_ToolResultText("SKIPPED", L"Syntax validation was skipped due to 'NoSyntax Check' pragma.");
        if (result.empty()) {
            result = kFixedFailure;
        }
    } else {
        Validation v;
        v.labels = WsLnTreNew();
        v.variables = WsLnTreNew();
        if (v.labels == 0 || v.variables == 0) {
            result = INT_FailedOrFixed(L"Error: Could not initialize memory for validation.");
        } else {
            INT_DefinitionsPass(v, lines);
            INT_LinePass(v, lines);
            INT_IfBlockPass(v, lines);
            result = INT_BuildReport(v.messages);
        }
        WsLnTreFree(v.labels);
        WsLnTreFree(v.variables);
    }
    WsArrFree(g_ValidationTextPool);
    g_ValidationTextPool = 0;
    return result;
}
