// The console's timer of automated trading as the timer tools report it: readers of the tools' answers, the search
// and removal of the console's timers by name or session, the timer's detail, the application of each new timer
// result, and the next-run label. Console operations run on the window thread and do nothing for a null window; the
// readers, the searches and the removals run on any thread (the timer store locks itself). Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtTimerNameBoxId = 5201;
constexpr int32_t kKtLiveBoxId = 5217;
constexpr int32_t kKtNextRunLabelId = 5265;

// --- answer readers: "" for an empty or unparsable answer unless said otherwise
std::string INT_KT_ExtractResponseText(const std::string& answer);         // as read, untrimmed
std::string INT_KT_ExtractImmediateResultText(const std::string& answer);  // trimmed
std::string INT_KT_ExtractImmediateError(const std::string& answer);       // an unparsable answer gives itself, trimmed
std::string INT_KT_ExtractTimerId(const std::string& answer);
std::string INT_KT_ExtractNextRun(const std::string& answer);
std::string INT_KT_ExtractLastResultKey(const std::string& answer);
std::string INT_KT_TimerStatusSummary(const std::string& answer);
// A non-blank text that is a machine carrier of a decision (JSON, escaped JSON, a raw pipeline record) rather than
// words for the user; such a text is not shown when the decision it carries is applied.
bool INT_KT_IsStructuredText(const std::string& text);
// The answer's own JSON: the text of "content[0].text" when the tool wrapped a JSON object there, else the answer.
std::string INT_KT_UnwrapTimerAnswer(const std::string& answer);

// --- the timer store
std::string INT_KT_TimerNameKey(const std::string& name);  // trimmed, upper case, without blanks and tabs
std::string INT_KT_FindTimerByName(const std::string& name);
std::string INT_KT_FindTimerBySession(const std::string& sessionId, const std::string& name);
int32_t INT_KT_ClearTimersByName(const std::string& name);
int32_t INT_KT_ClearTimersBySession(const std::string& sessionId);
bool INT_KT_ClearTimerById(const std::string& timerId);  // true when the tools answered "cleared"

// --- the console's timer
std::string INT_KT_FetchTimerDetail(HWND window);
void INT_KT_CacheTimerDetail(const std::string& text);
void INT_KT_ApplyTimerResult(HWND window, const std::string& detail);
// A decision of the console's timer (a timer result or the immediate run of a new timer): advisor, paper or live as
// the effective form state says; the decision must carry the session, timer and request ids of that state.
void INT_KT_ApplyScheduledDecision(HWND window, const std::string& value, const std::string& response);
void INT_KT_PollActiveTimer(HWND window);
void INT_KT_ShowNextRunStatus(HWND window);
std::string INT_KT_TimerNameOrDefault(HWND window);  // the Timer Name box, trimmed, or the venue's tool prefix

std::string INT_KT_NextRunLabel(int32_t seconds);
int32_t INT_KT_SecondsUntil(const std::string& dateTime);  // -1 when the text is not a date-time
int32_t INT_KT_DayNumber(int32_t year, int32_t month, int32_t day);

// Seam for the local time the next-run label counts from; nullptr restores GetLocalTime.
void INT_KT_SetLocalTimeSource(void (*source)(SYSTEMTIME& now));
