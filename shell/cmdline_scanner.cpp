// The command-line scanner: splits the command tail into tokens, applies switches (a bare name) from the switch
// table and hands every other token to the valued-option parser, which stores NAME:value / NAME=value options from
// the option table (both tables: cmdline_tables.cpp). A research question given on the command line becomes a
// "WebTools::Research" tool call at the end. Runs once on the main thread before any other thread exists.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "core/plain_text.h"
#include "shell/cmdline_internal.h"

namespace {

const CmdLineSwitch* INT_FindSwitch(const std::string& upperToken) {
    for (const CmdLineSwitch& def : INT_CmdLine_SwitchTable()) {
        for (const char* name : def.names) {
            if (name != nullptr && upperToken == name) {
                return &def;
            }
        }
    }
    return nullptr;
}

void INT_ApplySwitch(CmdLineOptions& o, const CmdLineSwitch& def) {
    for (const CmdLineSwitchEffect& effect : def.effects) {
        if (effect.number != nullptr) {
            o.*effect.number = effect.value;
        }
        if (effect.text != nullptr) {
            o.*effect.text = effect.textValue;
        }
    }
}

bool INT_BeginsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

const CmdLineValuedOption* INT_FindValuedOption(const std::string& upperToken) {
    for (const CmdLineValuedOption& def : INT_CmdLine_ValuedOptionTable()) {
        for (const char* name : def.names) {
            if (name == nullptr) {
                continue;
            }
            const std::string base(name);
            if (INT_BeginsWith(upperToken, base + ":") || INT_BeginsWith(upperToken, base + "=")) {
                return &def;
            }
        }
    }
    return nullptr;
}

// The first non-empty value read through the entry's forms in order (name 1 with ":", name 1 with "=", ...).
std::string INT_ValueOf(const CmdLineValuedOption& def, const std::string& token) {
    for (const char* name : def.names) {
        if (name == nullptr) {
            continue;
        }
        for (const char* separator : {":", "="}) {
            std::string value = INT_CmdLine_OptionValue(token, std::string(name) + separator);
            if (!value.empty()) {
                return value;
            }
        }
    }
    return std::string();
}

std::string INT_WithoutBlanks(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c != ' ') {
            result.push_back(c);
        }
    }
    return result;
}

void INT_StoreValue(CmdLineOptions& o, const CmdLineValuedOption& def, const std::string& value) {
    const std::string trimmed = plain::Trim(value);
    switch (def.conversion) {
        case CmdLineConversion::Text:
            o.*def.text = value;
            break;
        case CmdLineConversion::TextIfNotBlank:
            if (!trimmed.empty()) {
                o.*def.text = value;
            }
            break;
        case CmdLineConversion::TrimmedText:
            o.*def.text = trimmed;
            break;
        case CmdLineConversion::LowerText:
            o.*def.text = INT_CmdLine_LowerText(trimmed);
            break;
        case CmdLineConversion::LowerTextIfNotBlank:
            if (!trimmed.empty()) {
                o.*def.text = INT_CmdLine_LowerText(trimmed);
            }
            break;
        case CmdLineConversion::CompactLowerText:
            o.*def.text = INT_WithoutBlanks(INT_CmdLine_LowerText(trimmed));
            break;
        case CmdLineConversion::AiModeText: {
            const std::string lower = INT_CmdLine_LowerText(trimmed);
            o.*def.text = lower == "full-auto" ? std::string("auto") : lower;
            break;
        }
        case CmdLineConversion::BoolWord:
            o.*def.number = INT_CmdLine_ParseBoolWord(value, o.*def.number);
            break;
        case CmdLineConversion::RegModeWord:
            o.*def.number = INT_CmdLine_ParseRegModeWord(value, o.*def.number);
            break;
        case CmdLineConversion::TabWord:
            o.*def.number = INT_CmdLine_ParseDialogTabWord(value, o.*def.number);
            break;
        case CmdLineConversion::Number:
            o.*def.number = INT_CmdLine_NumberInRange(value, def.min, def.max);
            break;
    }
}

bool INT_FollowUpDue(const CmdLineOptions& o, const CmdLineValuedOption& def, const std::string& value) {
    switch (def.when) {
        case CmdLineFollowUp::None:
            return false;
        case CmdLineFollowUp::Always:
            return true;
        case CmdLineFollowUp::ValueNotBlank:
            return !plain::Trim(value).empty();
        case CmdLineFollowUp::StoredNotEmpty:
            return !(o.*def.text).empty();
        case CmdLineFollowUp::StoredNotBlank:
            return !plain::Trim(o.*def.text).empty();
        case CmdLineFollowUp::StoredNonZero:
            return o.*def.number != 0;
        case CmdLineFollowUp::StoredAboveZero:
            return o.*def.number > 0;
        case CmdLineFollowUp::DialogTabGiven:
            return o.DialogTab >= 0;
    }
    return false;
}

// Splits at blanks outside double quotes; quotes stay in the token. At most kCmdLineMaxTokens are kept.
std::vector<std::string> INT_SplitTokens(const std::string& text) {
    std::vector<std::string> tokens;
    int32_t counted = 0;
    std::string current;
    auto store = [&]() {
        std::string token = plain::Trim(current);
        current.clear();
        if (token.empty()) {
            return;
        }
        ++counted;
        if (counted <= kCmdLineMaxTokens) {
            tokens.push_back(std::move(token));
        }
    };
    bool inQuotes = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            current.push_back(c);
        } else if (c == ' ' && !inQuotes) {
            store();
        } else {
            current.push_back(c);
        }
    }
    store();
    return tokens;
}

// The command line after the program's own name, as the operating system splits it off: a quoted name runs to the
// closing quote, an unquoted one to the first blank or tab.
std::wstring INT_ProcessCommandTail() {
    const wchar_t* p = GetCommandLineW();
    if (p == nullptr) {
        return std::wstring();
    }
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') {
            ++p;
        }
        if (*p == L'"') {
            ++p;
        }
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t') {
            ++p;
        }
    }
    return std::wstring(p);
}

}  // namespace

void INT_CmdLine_ParseValuedOption(const std::string& upperToken, const std::string& token) {
    const CmdLineValuedOption* def = INT_FindValuedOption(upperToken);
    if (def == nullptr) {
        return;  // unknown tokens are dropped without a message
    }
    CmdLineOptions& o = INT_CmdLine_Record();
    const std::string value = INT_ValueOf(*def, token);
    INT_StoreValue(o, *def, value);
    if (INT_FollowUpDue(o, *def, value)) {
        for (int32_t CmdLineOptions::*field : def->follow) {
            if (field != nullptr) {
                o.*field = 1;
            }
        }
    }
}

void INT_CmdLine_ParseTail(const std::wstring& commandTail) {
    size_t first = commandTail.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        return;
    }
    const size_t last = commandTail.find_last_not_of(L' ');
    const std::string text = plain::Utf8(commandTail.substr(first, last - first + 1));
    if (text.empty()) {
        return;
    }
    CmdLineOptions& o = INT_CmdLine_Record();
    for (const std::string& written : INT_SplitTokens(text)) {
        std::string token = written;
        std::string upper = plain::Upper(written);  // option names are ASCII
        if (upper[0] == '/' || upper[0] == '-') {
            token.erase(0, 1);
            upper.erase(0, 1);
        }
        if (const CmdLineSwitch* sw = INT_FindSwitch(upper)) {
            INT_ApplySwitch(o, *sw);
            continue;
        }
        INT_CmdLine_ParseValuedOption(upper, token);
    }
    // A research question is run as a console tool call unless the command line named its own tool or arguments.
    if (!plain::Trim(o.ResearchQuery).empty()) {
        o.ToolCallMode = 1;
        if (plain::Trim(o.ToolName).empty()) {
            o.ToolName = "WebTools::Research";
        }
        if (plain::Trim(o.ToolArgsJson).empty() && plain::Trim(o.ToolArgsFile).empty()) {
            o.ToolArgsJson = INT_CmdLine_BuildResearchArgs();
        }
    }
}

void INT_CmdLine_Parse() {
    INT_CmdLine_ParseTail(INT_ProcessCommandTail());
}
