// Argument readers and answer helpers shared by the TimerTools handlers; not for other folders.
//
// The *Arg* readers look an argument up among the arguments first, then in an "arguments" object inside them, then
// under the request's "arguments.", "arguments.arguments." and "params." and as the bare name. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

std::string INT_Timer_ReadTextAt(int32_t doc, const std::string& path, const std::string& defaultValue);
std::string INT_Timer_ArgText(int32_t doc, const std::string& name, const std::string& defaultValue);
int32_t INT_Timer_ArgBool(int32_t doc, const std::string& name, int32_t defaultValue);
int32_t INT_Timer_ArgInt(int32_t doc, const std::string& name, int32_t defaultValue);
void INT_Timer_ReadCadenceArgs(int32_t doc, int32_t& everyMinutes, int32_t& hourStart, int32_t& hourEnd);
std::string INT_Timer_ArgTimerId(int32_t doc);
std::string INT_Timer_JsonTextValue(const std::string& jsonText, const std::string& path);
int32_t INT_Timer_JsonTextInt(const std::string& jsonText, const std::string& path, int32_t defaultValue);
// Serialises the answer, frees it and returns the COMPLETED response of its text.
int32_t INT_Timer_CompleteWithDoc(int32_t answer);

// The eight IQ tool options and the option words shared by SetTimer, UpdateTimer and TestPrompt.
struct TimerIntOption {
    const char* name;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
};
struct TimerWordOption {
    const char* name;
    const char* defaultValue;
    const char* list;
    const char* message;
};
extern const TimerIntOption kTimerIntOptions[8];
extern const TimerWordOption kTimerWordOptions[4];  // mv_mode, val_validation_type, ens_merge_strategy, deb_conclusion
extern const TimerWordOption kTimerExecModeOption;  // iq_exec_mode

// The eight IQ tool options among the arguments through TT_ReadBoundedInt, in table order; 0 with the
// first failure's message.
int32_t INT_Timer_ReadIntOptions(int32_t doc, int32_t values[8], std::string& errorText);
// One option word among the arguments, trimmed and lower-cased; missing gives the default, a present but
// empty value fails the list test. 0 with the option's message.
int32_t INT_Timer_ReadWordOption(int32_t doc,
                                 const TimerWordOption& option,
                                 std::string& value,
                                 std::string& errorText);
// A failed payload of a TimerTools handler.
int32_t INT_Timer_Fail(const std::string& tool, const std::string& code, const std::string& message);
