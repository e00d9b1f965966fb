// The command-line option record, its defaults, and the small routines the parsers share (value extraction and
// unquoting, the word parsers).
//
// The record is written on the main thread before any other thread exists and read afterwards without a lock.
#include "shell/cmdline.h"

#include <windows.h>

#include <string>

#include "shell/cmdline_internal.h"

namespace {
// The program-wide record; see cmdline.h for who writes and reads it.
CmdLineOptions g_cmdLine;

bool INT_WordIn(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word == w) {
            return true;
        }
    }
    return false;
}
}  // namespace

CmdLineOptions& INT_CmdLine_Record() {
    return g_cmdLine;
}

void INT_CmdLine_SetDefaults() {
    g_cmdLine = CmdLineOptions{};
}

std::string INT_CmdLine_TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string INT_CmdLine_Upper(const std::string& text) {
    std::string result = text;
    if (!result.empty()) {
        CharUpperBuffA(result.data(), static_cast<DWORD>(result.size()));
    }
    return result;
}

std::string INT_CmdLine_Lower(const std::string& text) {
    std::string result = text;
    if (!result.empty()) {
        CharLowerBuffA(result.data(), static_cast<DWORD>(result.size()));
    }
    return result;
}

// The rest of `token` after `form` when the token begins with the form (compared upper-cased), unquoted; the empty
// text when it does not begin with it. `token` must already have lost its "/" or "-".
std::string INT_CmdLine_OptionValue(const std::string& token, const std::string& form) {
    if (form.empty() || token.size() < form.size()) {
        return std::string();
    }
    if (INT_CmdLine_Upper(token.substr(0, form.size())) != INT_CmdLine_Upper(form)) {
        return std::string();
    }
    return INT_CmdLine_Unquote(token.substr(form.size()));
}

// Blanks off both ends, then one leading and one trailing double quote, each independently of the other.
std::string INT_CmdLine_Unquote(const std::string& text) {
    std::string result = INT_CmdLine_TrimBlanks(text);
    if (!result.empty() && result.front() == '"') {
        result.erase(0, 1);
    }
    if (!result.empty() && result.back() == '"') {
        result.pop_back();
    }
    return result;
}

// 1 for a true word, 0 for a false word, `defaultValue` for anything else.
int32_t INT_CmdLine_ParseBoolWord(const std::string& text, int32_t defaultValue) {
    const std::string word = INT_CmdLine_Lower(INT_CmdLine_TrimBlanks(text));
    if (INT_WordIn(word, {"1", "true", "yes", "on", "enabled", "enable"})) {
        return 1;
    }
    if (INT_WordIn(word, {"0", "false", "no", "off", "disabled", "disable"})) {
        return 0;
    }
    return defaultValue;
}

// -1 automatic, 1 short list of categories, 0 full tool list; a boolean word reads as short (true) or full (false).
int32_t INT_CmdLine_ParseRegModeWord(const std::string& text, int32_t defaultValue) {
    const std::string word = INT_CmdLine_Lower(INT_CmdLine_TrimBlanks(text));
    if (INT_WordIn(word, {"auto", "default"})) {
        return -1;
    }
    if (INT_WordIn(word, {"short", "categories", "category", "cats"})) {
        return 1;
    }
    if (INT_WordIn(word, {"full", "all", "tools"})) {
        return 0;
    }
    return INT_CmdLine_ParseBoolWord(text, defaultValue);
}
