// The frame that every AI provider client module shares: the per-thread record of a module's last call and the
// logger that turns a failure into one stamped line, stores it as the thread's last error and keeps a short log.
// Each module (OpenAI "AIU", DeepSeek "AID", Gemini "AIG", Anthropic "AIK", Groq/xAI "AIX") owns one thread-local
// record of this type and its own error-code range (base + 0 .. base + 8, base + 99).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "net/http_headers.h"

// Error-code bases of the provider modules; a module's codes are its base plus the offsets below.
constexpr int32_t kAiCodeBaseOpenAI = 100;
constexpr int32_t kAiCodeBaseGemini = 200;
constexpr int32_t kAiCodeBaseAnthropic = 300;
constexpr int32_t kAiCodeBaseGroq = 400;
constexpr int32_t kAiCodeBaseDeepSeek = 800;

constexpr int32_t kAiErrInput = 0;       // service switched off, input empty or unusable, option refused
constexpr int32_t kAiErrNoKey = 1;       // API key not set
constexpr int32_t kAiErrNoModel = 2;     // model or endpoint not set
constexpr int32_t kAiErrBuild = 3;       // request body could not be built
constexpr int32_t kAiErrHttp = 4;        // HTTP request failed or unexpected status
constexpr int32_t kAiErrDecode = 5;      // answer body could not be decoded
constexpr int32_t kAiErrJson = 6;        // answer is not a JSON object or does not parse
constexpr int32_t kAiErrFields = 7;      // answer lacks the expected fields
constexpr int32_t kAiErrService = 8;     // the service answered with an error object
constexpr int32_t kAiErrClipboard = 99;  // content too large for the clipboard

// Caps of a module's log: more line breaks than the module's line cap keep only the newest lines; a log longer
// than kAiLogMaxChars then keeps only its last kAiLogKeepChars characters.
constexpr size_t kAiLogMaxChars = 16384;
constexpr size_t kAiLogKeepChars = 8192;
// Longest content the answer readers copy to the clipboard, in UTF-16 units.
constexpr size_t kAiClipboardMaxChars = 524288;

// The per-thread record of one module's last call. A thread that never touched the module sees code 0, empty
// texts and zero numbers.
struct AIModuleCallState {
    int32_t lastErrorCode = 0;
    std::wstring lastErrorText;  // the whole log line of the last logged error (or "OK" line)
    std::string log;             // recent lines (ANSI code page), CR LF between them
    std::wstring lastRawResponse;
    std::wstring content;
    std::string contentNarrow;  // content in the ANSI code page
    std::wstring toolCallsJson;
    int32_t wordCount = 0;
    std::wstring finishReason;
    int32_t promptTokens = 0;
    int32_t completionTokens = 0;
    int32_t totalTokens = 0;
    int32_t hasToolCalls = 0;
    std::vector<long double> embedding;
};

// Writes one error line into state: code, last error text and log as every module's logger does.
// tag is the module's log tag without brackets ("AIU"); function and message are UTF-8; lineCap is the number of
// line breaks the log may hold: with more, only the newest lineCap lines stay (a negative lineCap: no line cap).
// The character cut (kAiLogMaxChars / kAiLogKeepChars) applies after it in every case.
void INT_AI_LogInto(AIModuleCallState& state,
                    const std::string& tag,
                    int32_t lineCap,
                    const std::string& function,
                    const std::string& message,
                    int32_t code);

// As INT_AI_LogInto, for modules whose log holds at most maxLines lines (pieces between CR LF): a report that
// makes it longer drops the oldest lines down to maxLines; the character cut applies after that.
void INT_AI_LogIntoMaxLines(AIModuleCallState& state,
                            const std::string& tag,
                            int32_t maxLines,
                            const std::string& function,
                            const std::string& message,
                            int32_t code);

// Code 0 and an empty last error text; the log only when clearLog is exactly 1.
void INT_AI_ResetCallState(AIModuleCallState& state, uint8_t clearLog);

// Seam for the clock of the log stamp: fills a SYSTEMTIME-like local date and time. nullptr restores the real
// local time.
struct AIClockStamp {
    int32_t year, month, day, hour, minute, second;
};
using AIClockFn = AIClockStamp (*)();
void INT_AI_SetClockSource(AIClockFn fn);
// The logger's stamp "MM-DD-YYYY hh:mm:ss" from the same clock, for files that a module writes beside its log.
std::string INT_AI_Stamp();

// Settings for the length of one call: a module's BeginCallSettings at construction and its EndCallSettings at
// destruction, so that a caller configures the module for its own request on its own thread while every other
// caller keeps the module's shared settings, during the request and after it. Scopes of one module do not nest on
// one thread: the inner one's end drops the outer one's settings.
template <void (*Begin)(), void (*End)()>
class AICallSettingsScope {
  public:
    AICallSettingsScope() { Begin(); }
    ~AICallSettingsScope() { End(); }
    AICallSettingsScope(const AICallSettingsScope&) = delete;
    AICallSettingsScope& operator=(const AICallSettingsScope&) = delete;
};

// Sets members of one request body (a JSON document) and remembers whether the JSON library refused any step.
// onRefusal, when given, runs once at the first refusal, while the JSON library's error still describes it (a
// module logs its build error there). Text comes as UTF-16 or as UTF-8; a number as a value or as numeric text.
class AIBodyWriter {
  public:
    explicit AIBodyWriter(int32_t doc, std::function<void()> onRefusal = nullptr);
    void Str(const std::wstring& path, const std::wstring& text);
    void Str(const std::wstring& path, const std::string& utf8);
    void Num(const std::wstring& path, double value);
    void Num(const std::wstring& path, const std::string& numeric);
    void Int(const std::wstring& path, int64_t n);
    void Bool(const std::wstring& path, bool on);
    void Array(const std::wstring& path);
    void Object(const std::wstring& path);
    void Append(const std::wstring& path, const std::string& utf8);
    bool ok() const { return ok_; }

  private:
    void Check(int32_t rc);
    int32_t doc_;
    std::function<void()> onRefusal_;
    bool ok_ = true;
};

// Appends one request header, name and value given in UTF-8 and cut to the entry's fields.
void INT_AI_AddHeader(HTP_HeaderArray& headers, const std::string& name, const std::string& value);

// --- small text helpers shared by the provider modules
namespace aitext {
// Pieces of text between separators ("a*b*c" -> a, b, c); an empty text gives one empty piece.
std::vector<std::string> Split(const std::string& text, char separator);
// Number of pieces when the text is split at single blanks; 0 for an empty text.
int32_t WordCount(const std::wstring& text);
// A number as messages write it: one blank before a number that is not negative.
std::string NumB(int64_t n);
// The trimmed text, or fallback when nothing is left of it.
std::string OrDefault(const std::string& text, const std::string& fallback);
// True when value is exactly one of allowed.
bool OneOf(const std::string& value, std::initializer_list<const char*> allowed);
// The trimmed text as the numeric test leaves it, when it is a number whose single-precision value lies within
// [low, high]; else empty. A text without any digit ("-", "+") is no number.
std::string NumericWithin(const std::string& text, double low, double high);
}  // namespace aitext
