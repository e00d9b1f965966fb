// The IQ side of the timer form: the execution choice and IQ tool chain read from the form, the validation of the IQ
// options with their messages, defaults and ranges, the models and IQ summary lines, and timer names made from the
// chosen models. Every operation takes the window that holds the form's controls; window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t IDC_ST_TIMER_NAME = 2101;
constexpr int32_t IDC_ST_PROMPT = 2102;
constexpr int32_t IDC_ST_DIRECT_LM = 2130;
constexpr int32_t IDC_ST_IQ_CHAIN = 2330;  // hidden chain field of windows that keep the chain as text
constexpr int32_t IDC_ST_SOFT_TIMEOUT = 2179;

std::string INT_ST_GetIQToolChain(HWND window);  // "betterprompt,chainofthought,..." or ""
bool INT_ST_CheckExecutionChoice(HWND window, std::string& message);
bool INT_ST_IsDigits(const std::string& text);
// An empty field takes the default (written back into it); value holds the number even when out of range.
bool INT_ST_ValidateIntField(HWND window,
                             int32_t id,
                             int32_t defaultValue,
                             int32_t minimum,
                             int32_t maximum,
                             int32_t& value,
                             std::string& message,
                             const std::string& label);
bool INT_ST_ListHas(const std::string& value, const std::string& list);
bool INT_ST_ValidateIQOptions(HWND window, std::string& message);
bool INT_ST_ValidatePromptAndIQ(HWND window, std::string& message);

std::string INT_ST_IQSummary(HWND window);
std::string INT_ST_ModelsSummary(HWND window);
std::string INT_ST_ModelSelectionText(HWND window);
// A name no stored timer but the excluded one carries; "" when no model is chosen. Reads the store only.
std::string INT_ST_SuggestTimerName(HWND window, const std::string& excludedTimerId);
void INT_ST_AutoNameTimer(HWND window, const std::string& excludedTimerId);
