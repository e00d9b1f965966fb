// The command-line scanner: splits the command tail into tokens, applies switches (a bare name) from the switch
// table and hands every other token to the valued-option parser, which stores NAME:value / NAME=value options from
// the option table.
//
// Both tables are plain rows: a new option is one more row, with its names, its target field, its conversion and,
// where it has one, its follow-up. Runs once on the main thread before any other thread exists.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "shell/cmdline_internal.h"

namespace {

// --- switches: a token equal to one of the names applies the effect.
struct SwitchDef {
    std::array<const char*, 6> names;  // upper case; unused places are nullptr
    void (*apply)(CmdLineOptions& o);
};

const SwitchDef kSwitches[] = {
    {{"CONFIG", "C"}, [](CmdLineOptions& o) { o.OpenConfigEditor = 1; }},
    {{"REGCATS", "REGCATEGORIES", "REGISTERONLYCATEGORIES"}, [](CmdLineOptions& o) { o.RegistrationModeOverride = 1; }},
};

// --- valued options: a token that begins with NAME: or NAME= stores its value.
enum class Conversion {
    Text,              // the value unchanged, also when empty (an empty value clears an earlier one)
    RegistrationWord,  // INT_CmdLine_ParseRegModeWord with the field's current value as default
};

struct ValuedOptionDef {
    std::array<const char*, 4> names;  // upper case, main name first; unused places are nullptr
    Conversion conversion;
    std::string CmdLineOptions::*textField;                         // target of text conversions
    int32_t CmdLineOptions::*numberField;                           // target of word and number conversions
    void (*followUp)(CmdLineOptions& o, const std::string& value);  // may be nullptr
};

// No form is the beginning of another (each ends with its separator and no name stands in two rows), so at most
// one row matches a token and the order of the rows does not matter.
const ValuedOptionDef kValuedOptions[] = {
    {{"CONFIG"}, Conversion::Text, &CmdLineOptions::ConfigFile, nullptr, nullptr},
    {{"REGCATS"}, Conversion::RegistrationWord, nullptr, &CmdLineOptions::RegistrationModeOverride, nullptr},
    {{"REGCATEGORIES"}, Conversion::RegistrationWord, nullptr, &CmdLineOptions::RegistrationModeOverride, nullptr},
    {{"REGISTERONLYCATEGORIES"},
     Conversion::RegistrationWord,
     nullptr,
     &CmdLineOptions::RegistrationModeOverride,
     nullptr},
    {{"REGMODE"}, Conversion::RegistrationWord, nullptr, &CmdLineOptions::RegistrationModeOverride, nullptr},
};

const SwitchDef* INT_FindSwitch(const std::string& upperToken) {
    for (const SwitchDef& def : kSwitches) {
        for (const char* name : def.names) {
            if (name != nullptr && upperToken == name) {
                return &def;
            }
        }
    }
    return nullptr;
}

bool INT_BeginsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

const ValuedOptionDef* INT_FindValuedOption(const std::string& upperToken) {
    for (const ValuedOptionDef& def : kValuedOptions) {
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

// The first non-empty value read through the row's forms in order (name 1 with ":", name 1 with "=", ...).
std::string INT_ValueOf(const ValuedOptionDef& def, const std::string& token) {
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

void INT_StoreValue(CmdLineOptions& o, const ValuedOptionDef& def, const std::string& value) {
    switch (def.conversion) {
        case Conversion::Text:
            o.*def.textField = value;
            break;
        case Conversion::RegistrationWord:
            o.*def.numberField = INT_CmdLine_ParseRegModeWord(value, o.*def.numberField);
            break;
    }
}

// Splits at blanks outside double quotes; quotes stay in the token. At most kCmdLineMaxTokens are kept.
std::vector<std::string> INT_SplitTokens(const std::string& text) {
    std::vector<std::string> tokens;
    int32_t counted = 0;
    std::string current;
    auto store = [&]() {
        std::string token = INT_CmdLine_TrimBlanks(current);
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

std::string INT_WideToAnsi(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return std::string();
    }
    std::string result(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), needed, nullptr, nullptr);
    return result;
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
    const ValuedOptionDef* def = INT_FindValuedOption(upperToken);
    if (def == nullptr) {
        return;  // unknown tokens are dropped without a message
    }
    CmdLineOptions& o = INT_CmdLine_Record();
    const std::string value = INT_ValueOf(*def, token);
    INT_StoreValue(o, *def, value);
    if (def->followUp != nullptr) {
        def->followUp(o, value);
    }
}

void INT_CmdLine_ParseTail(const std::wstring& commandTail) {
    size_t first = commandTail.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        return;
    }
    const size_t last = commandTail.find_last_not_of(L' ');
    const std::string text = INT_WideToAnsi(commandTail.substr(first, last - first + 1));
    if (text.empty()) {
        return;
    }
    CmdLineOptions& o = INT_CmdLine_Record();
    for (const std::string& written : INT_SplitTokens(text)) {
        std::string token = written;
        std::string upper = INT_CmdLine_Upper(written);
        if (upper[0] == '/' || upper[0] == '-') {
            token.erase(0, 1);
            upper.erase(0, 1);
        }
        if (const SwitchDef* sw = INT_FindSwitch(upper)) {
            sw->apply(o);
            continue;
        }
        INT_CmdLine_ParseValuedOption(upper, token);
    }
}

void INT_CmdLine_Parse() {
    INT_CmdLine_ParseTail(INT_ProcessCommandTail());
}
