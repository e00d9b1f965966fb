// Shared by the command-line files of the shell: text helpers (UTF-8, blanks are spaces only) and the
// two option tables the scanner works from.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "shell/cmdline.h"

// --- switches: a token equal to one of the names (upper case) applies the effects in order.
struct CmdLineSwitchEffect {
    int32_t CmdLineOptions::*number = nullptr;  // set to `value`
    int32_t value = 0;
    std::string CmdLineOptions::*text = nullptr;  // set to `textValue`
    const char* textValue = nullptr;
};

constexpr size_t kCmdLineSwitchNamesMax = 6;
constexpr size_t kCmdLineSwitchEffectsMax = 4;

struct CmdLineSwitch {
    std::array<const char*, kCmdLineSwitchNamesMax> names;  // unused places are nullptr
    std::array<CmdLineSwitchEffect, kCmdLineSwitchEffectsMax> effects;
};

// --- valued options: a token that begins with NAME: or NAME= stores its converted value in the target field.
enum class CmdLineConversion : int32_t {
    Text,                 // the value unchanged, also when empty (an empty value clears an earlier one)
    TextIfNotBlank,       // the value unchanged, only when it is not blank
    TrimmedText,          // blanks removed at both ends
    LowerText,            // trimmed and lower-cased
    LowerTextIfNotBlank,  // trimmed and lower-cased, only when that is not empty
    CompactLowerText,     // trimmed, lower-cased, every blank removed
    AiModeText,           // as LowerText, "full-auto" stored as "auto"
    BoolWord,             // INT_CmdLine_ParseBoolWord with the field as default
    RegModeWord,          // INT_CmdLine_ParseRegModeWord with the field as default
    TabWord,              // INT_CmdLine_ParseDialogTabWord with the field as default
    Number,               // read as a number, rounded half to even, clamped to min..max
};

// When an entry's follow-up fields are set to 1.
enum class CmdLineFollowUp : int32_t {
    None,
    Always,
    ValueNotBlank,    // the value as read, trimmed, is not empty
    StoredNotEmpty,   // the stored text is not empty
    StoredNotBlank,   // the stored text, trimmed, is not empty
    StoredNonZero,    // the stored number is not 0 (-1 counts)
    StoredAboveZero,  // the stored number is above 0
    DialogTabGiven,   // DialogTab already holds 0 or more
};

constexpr size_t kCmdLineValuedNamesMax = 5;

struct CmdLineValuedOption {
    std::array<const char*, kCmdLineValuedNamesMax> names;  // upper case, main name first; unused places nullptr
    CmdLineConversion conversion;
    std::string CmdLineOptions::*text;  // target of the text conversions
    int32_t CmdLineOptions::*number;    // target of the word and number conversions
    int32_t min;                        // range of Number
    int32_t max;
    CmdLineFollowUp when;
    std::array<int32_t CmdLineOptions::*, 2> follow;  // fields set to 1; unused places nullptr
};

// The tables, in the order the scanner tries them. No name stands in two switch groups or two valued entries, and
// no valued form (name + ":" or "=") is the beginning of another.
std::span<const CmdLineSwitch> INT_CmdLine_SwitchTable();
std::span<const CmdLineValuedOption> INT_CmdLine_ValuedOptionTable();

// The number a value reads as: leading blanks skipped, then a decimal number with optional sign, fraction and
// exponent (E, e, D or d), or "&H" hex, "&B" binary, "&O"/"&Q"/"&" octal digits; reading stops at the first
// character that cannot continue it. No number reads as 0.
double INT_CmdLine_ReadNumber(const std::string& value);
// Rounded half to even and clamped to min..max.
int32_t INT_CmdLine_NumberInRange(const std::string& value, int32_t min, int32_t max);
