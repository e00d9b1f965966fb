// Readers of IQ tool replies. Stateless: every routine parses what it needs into a JSON document of its own and
// frees it before it returns, so any thread may call in.
#include "ai/iq/iq_result_text.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ai/iq/iq_args.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "timers/timer_store.h"

using plain::Lower;
using plain::ReplaceAll;
using plain::Trim;
using plain::Upper;

namespace {

// Limits how many JSON replies nested inside each other are opened by IQResult_ExtractText and
// IQResult_ExtractAskBackQuestion; whatever is still JSON after the sixth level stays as text.
constexpr int32_t kUnwrapLevels = 6;
constexpr int32_t kChannelPasses = 4;
constexpr size_t kStructuredMaxChars = 300;
// Measured on the whole best answer rather than on the question, so a long report that happens to
// contain a question is not taken for a request for input.
constexpr size_t kClarificationMaxChars = 320;
// Compared with a byte size, after spaces and line breaks have been removed, unlike the two limits
// above, which count characters.
constexpr size_t kEmptyCompletionMaxChars = 120;
constexpr int32_t kFinalAnswerMinLimit = 80;
constexpr int32_t kFinalAnswerLines = 120;
constexpr int32_t kFinalAnswerBlankStop = 20;
constexpr int32_t kTruncateMarkerRoom = 120;
constexpr int32_t kTruncateMinKeep = 64;

// The order is the priority: INT_FirstString stops at the first key that holds non-blank text. The
// raw forms stand before the cleaned ones, and the generic "content[0].text" paths come last, so a
// named answer member wins over the envelope text. A new key must be placed with that in mind.
const char* const kTextKeys[] = {"response_raw",
                                 "result_raw",
                                 "result.response_raw",
                                 "result.result_raw",
                                 "response_text",
                                 "result_text",
                                 "result.response_text",
                                 "result.result_text",
                                 "response",
                                 "final_text",
                                 "pipeline_final_text",
                                 "final_response",
                                 "final_result",
                                 "synthesis",
                                 "judgment",
                                 "output",
                                 "result.final_text",
                                 "result.response",
                                 "result.pipeline_final_text",
                                 "result.final_response",
                                 "result.final_result",
                                 "result.synthesis",
                                 "result.judgment",
                                 "result.output",
                                 "ask_back.question",
                                 "result.ask_back.question",
                                 "result.result.ask_back.question",
                                 "clarification_question",
                                 "result.clarification_question",
                                 "question",
                                 "result.question",
                                 "executions[0].response",
                                 "executions[0].response_raw",
                                 "result.executions[0].response",
                                 "result.executions[0].response_raw",
                                 "answer",
                                 "result.answer",
                                 "final_answer",
                                 "result.final_answer",
                                 "result.content[0].text",
                                 "result.result.content[0].text",
                                 "content[0].text"};

// Also in priority order: "ask_back" members come before a bare "question", and outer members
// before those under "result" or "executions[0]".
const char* const kQuestionKeys[] = {"ask_back.question",
                                     "ask_back.prompt",
                                     "ask_back.message",
                                     "clarification_question",
                                     "question",
                                     "result.ask_back.question",
                                     "result.ask_back.prompt",
                                     "result.ask_back.message",
                                     "result.clarification_question",
                                     "result.question",
                                     "result.result.ask_back.question",
                                     "executions[0].ask_back.question",
                                     "executions[0].clarification_question",
                                     "result.executions[0].ask_back.question",
                                     "result.executions[0].clarification_question"};

const char* const kEnhancedKeys[] = {"enhanced_prompt",
                                     "improved_prompt",
                                     "result.enhanced_prompt",
                                     "result.improved_prompt",
                                     "result.result.enhanced_prompt",
                                     "result.result.improved_prompt",
                                     "content[0].text",
                                     "result.content[0].text",
                                     "result.result.content[0].text"};

// Type codes as W_JSON_GetTypeByPathUtf8 reports them; they must stay in step with that function.
constexpr int32_t kTypeString = 3;
constexpr int32_t kTypeNumber = 4;

// Only JSON strings count; a missing path or another type gives "".
std::string INT_StringAt(int32_t doc, const std::string& path) {
    return W_JSON_GetTypeByPathUtf8(doc, path) == kTypeString ? W_JSON_GetStringByPathUtf8(doc, path) : std::string();
}

// The array is taken by reference so that its length N is deduced; a key list passed as a plain
// pointer would not compile.
template <size_t N>
std::string INT_FirstString(int32_t doc, const char* const (&keys)[N]) {
    if (doc <= 0) {
        return std::string();
    }
    for (const char* key : keys) {
        // A member holding nothing but white space counts as absent, so the search goes on to the
        // next key instead of returning a blank answer.
        const std::string value = Trim(INT_StringAt(doc, key));
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

// The parsed text, owned; empty for an empty text or one that is not JSON.
JsonDoc INT_ParseDoc(const std::string& text) {
    return JsonDoc(text.empty() ? 0 : W_JSON_ParseStringUtf8(text));
}

// In UTF-8 each byte after the first of a character has the form 10xxxxxx. For "é" (C3 A9), C3 &
// C0 gives C0, so it starts a character, while A9 & C0 gives 80, so it continues one. The
// character counts and cuts below rest on this test.
bool INT_IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t INT_CharCount(const std::string& text) {
    size_t count = 0;
    for (char c : text) {
        if (!INT_IsContinuation(c)) {
            ++count;
        }
    }
    return count;
}

// The first maxChars characters.
std::string INT_CutChars(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!INT_IsContinuation(text[i])) {
            // The cut falls just before the first byte of the character that would exceed the
            // limit, so no multi-byte character is split. With maxChars 2, "aéb" stops at byte 3
            // and returns "aé", which is three bytes long.
            if (chars == maxChars) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

bool INT_Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The inner reply: the text of the first content item (outer, else under "result"), without channel markers.
std::string INT_InnerText(int32_t doc) {
    std::string inner = INT_StringAt(doc, "content[0].text");
    if (Trim(inner).empty()) {
        inner = INT_StringAt(doc, "result.content[0].text");
    }
    return IQResult_StripChannelMarkers(inner);
}

// Id and status fall back to "result" independently, so one may come from the outer level and the
// other from below. Both outputs are overwritten even when nothing is found, which is why callers
// that merge two levels read the second into separate strings.
void INT_ReadTaskStatus(int32_t doc, std::string& taskId, std::string& status) {
    taskId = Trim(INT_StringAt(doc, "task_id"));
    if (taskId.empty()) {
        taskId = Trim(INT_StringAt(doc, "result.task_id"));
    }
    status = Lower(Trim(INT_StringAt(doc, "status")));
    if (status.empty()) {
        status = Lower(Trim(INT_StringAt(doc, "result.status")));
    }
}

// A poll value counts when it is a JSON number or a string of digits; it is then rounded (halves to even).
template <size_t N>
bool INT_ReadPollValue(int32_t doc, const char* const (&keys)[N], int32_t& value) {
    for (const char* key : keys) {
        const int32_t type = W_JSON_GetTypeByPathUtf8(doc, key);
        std::string text;
        if (type == kTypeNumber) {
            text = W_JSON_GetNumberByPathUtf8(doc, key);
        } else if (type == kTypeString) {
            text = W_JSON_GetStringByPathUtf8(doc, key);
        }
        if (Trim(text).empty()) {
            continue;
        }
        // The first key with a non-blank value settles the matter: a string that is not digits
        // ends the search with false, leaves the value untouched and keeps later keys from being
        // tried.
        if (type != kTypeNumber && TT_IsDigits(text) == 0) {
            return false;
        }
        // The number is limited to plus or minus 1e9 while still a double, because converting a
        // double outside the int32_t range is undefined behaviour. As for rounding, 2.5 becomes 2
        // and 3.5 becomes 4.
        const double number = std::nearbyint(std::strtod(Trim(text).c_str(), nullptr));
        value = number > 1e9 ? 1000000000 : (number < -1e9 ? -1000000000 : static_cast<int32_t>(number));
        return true;
    }
    return false;
}

void INT_ReadPollTiming(int32_t doc, int32_t& firstPoll, int32_t& interval) {
    static const char* const kFirst[] = {"first_poll_after_sec", "result.first_poll_after_sec", "poll_after_sec",
                                         "result.poll_after_sec"};
    static const char* const kEvery[] = {"poll_every_sec",       "result.poll_every_sec",
                                         "poll_interval_sec",    "result.poll_interval_sec",
                                         "polling_interval_sec", "result.polling_interval_sec"};
    // The results are ignored on purpose of the merge: a value that is not found keeps what the
    // caller put there, so reading the outer document and then the inner one lets the inner one
    // override just what it states.
    INT_ReadPollValue(doc, kFirst, firstPoll);
    INT_ReadPollValue(doc, kEvery, interval);
}

// Expects a trimmed, lower-case word, as INT_ReadTaskStatus delivers it. Failure words pass
// through unchanged so that a caller can still tell "timeout" from "not_found"; an empty or
// unlisted word becomes "unknown".
std::string INT_MapStatus(const std::string& status) {
    if (status == "ok" || status == "completed" || status == "complete" || status == "success" ||
        status == "succeeded") {
        return "completed";
    }
    if (status == "partial" || status == "partially_completed") {
        return "partial";
    }
    if (status == "processing" || status == "pending" || status == "running") {
        return "processing";
    }
    if (IQResult_IsActionRequired(status)) {
        return "action_required";
    }
    if (IQResult_IsFailureStatus(status)) {
        return status;
    }
    return "unknown";
}

// Sentence start for a question: the character after the nearest ".", "!", "?", CR or LF before `end`.
size_t INT_SentenceStart(const std::string& text, size_t end) {
    // The scan begins at the character before `end`, so a question mark standing at `end` does not
    // stop it. For "Done. Which pair?" with end 16 it returns 5, the position after the full stop;
    // the space left in front is trimmed by the caller.
    for (size_t i = end; i > 0; --i) {
        const char c = text[i - 1];
        if (c == '.' || c == '!' || c == '?' || c == '\r' || c == '\n') {
            return i;
        }
    }
    return 0;
}

bool INT_SkipAnswerLine(const std::string& line) {
    // The line must not be empty, since front() on an empty string is undefined;
    // INT_FirstAnswerLine checks this before calling.
    const char first = line.front();
    if (first == '*' || first == '#' || first == '-' || first == '>') {
        return true;
    }
    const std::string lower = Lower(line);
    if (plain::StartsWith(lower, "status:")) {
        return true;
    }
    // Only a line of more than 40 characters is skipped for this word; a shorter one may be the
    // answer itself.
    return INT_Contains(lower, "interpr") && INT_CharCount(line) > 40;
}

// The first line that reads as an answer (no list marker, heading, quote, status line or interpretation note);
// "" when none.
std::string INT_FirstAnswerLine(const std::string& text) {
    size_t start = 0;
    for (int32_t number = 1; number <= kFinalAnswerLines && start <= text.size(); ++number) {
        const size_t end = text.find('\n', start);
        const std::string line = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // After a last line without a line break, start is set past text.size(), which ends the
        // loop. A text that ends in a line break still gets one more pass with an empty line.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        if (line.empty()) {
            // Blank lines among the first 20 are passed over; a blank line from number 21 on ends
            // the search. The line number counts blank and skipped lines too.
            if (number > kFinalAnswerBlankStop) {
                break;
            }
            continue;
        }
        if (!INT_SkipAnswerLine(line)) {
            return line;
        }
    }
    return std::string();
}

// Cut after the first ".", "!" or "?" standing at character 6..limit; the text unchanged when there is none.
std::string INT_CutAtSentence(const std::string& text, size_t limit) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (INT_IsContinuation(text[i])) {
            continue;
        }
        ++chars;
        if (chars > limit) {
            break;
        }
        const char c = text[i];
        // The minimum of six characters keeps a short opening such as a list number from being
        // taken as a sentence. In "1. Buy now. Then wait." the first full stop is character 2 and
        // is passed over, the next is character 11, and the result is "1. Buy now."
        if ((c == '.' || c == '!' || c == '?') && chars >= 6) {
            return text.substr(0, i + 1);
        }
    }
    return text;
}

}  // namespace

// --- result records

std::string IQResult_WrapError(const std::string& error) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        // A constant text, without the error message, so that it is valid JSON whatever characters
        // the message holds.
        return "{\"status\":\"failed\",\"error\":\"IQ worker call failed.\"}";
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "failed");
    W_JSON_SetStringByPathUtf8(doc.get(), "error", error);
    const std::string text = IQ_JsonDocText(doc.get());
    return text;
}

// The fallback writes the text unescaped, as it stands: a reader that cannot parse it still finds the words.
std::string IQResult_WrapText(const std::string& text) {
    const std::string trimmed = Trim(text);
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        return "{\"status\":\"completed\",\"response_text\":\"" + trimmed + "\"}";
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "completed");
    // The same text goes under three names because readers look for different ones;
    // IQResult_TextFromDoc, for one, finds it at once under "response_raw", the first key of its
    // list.
    W_JSON_SetStringByPathUtf8(doc.get(), "response_text", trimmed);
    W_JSON_SetStringByPathUtf8(doc.get(), "response_raw", trimmed);
    W_JSON_SetStringByPathUtf8(doc.get(), "final_text", trimmed);
    const std::string result = IQ_JsonDocText(doc.get());
    return result;
}

// --- status and timing

bool IQResult_ExtractTaskStatus(const std::string& reply, std::string& taskId, std::string& status) {
    // Cleared first, so that a reply that is not JSON leaves both outputs empty rather than
    // holding values from an earlier call.
    taskId.clear();
    status.clear();
    const JsonDoc doc = INT_ParseDoc(Trim(reply));
    if (doc.get() == 0) {
        return false;
    }
    INT_ReadTaskStatus(doc.get(), taskId, status);
    // When the inner text is empty or not JSON, this document is empty and the outer values stand.
    const JsonDoc inner = INT_ParseDoc(INT_InnerText(doc.get()));
    if (inner.get() != 0) {
        std::string innerId;
        std::string innerStatus;
        INT_ReadTaskStatus(inner.get(), innerId, innerStatus);
        // Id and status are merged separately: an inner record that gives only a status must not
        // wipe out the outer task id.
        if (!innerId.empty()) {
            taskId = innerId;
        }
        if (!innerStatus.empty()) {
            status = innerStatus;
        }
    }
    return !taskId.empty() || !status.empty();
}

bool IQResult_ExtractPollTiming(const std::string& reply, int32_t& firstPollSec, int32_t& intervalSec) {
    // The defaults must be set before reading, because INT_ReadPollTiming leaves an output alone
    // when its keys are missing.
    firstPollSec = 0;
    intervalSec = 2;
    const JsonDoc doc = INT_ParseDoc(IQResult_StripChannelMarkers(reply));
    if (doc.get() == 0) {
        return false;
    }
    INT_ReadPollTiming(doc.get(), firstPollSec, intervalSec);
    const JsonDoc inner = INT_ParseDoc(INT_InnerText(doc.get()));
    if (inner.get() != 0) {
        INT_ReadPollTiming(inner.get(), firstPollSec, intervalSec);
    }
    // Limits are applied after both levels are merged. A first poll of 500 becomes 300 and -3
    // becomes 0. An interval below 1 goes back to the default of 2 rather than up to 1, and 45
    // becomes 30.
    firstPollSec = firstPollSec < 0 ? 0 : (firstPollSec > 300 ? 300 : firstPollSec);
    intervalSec = intervalSec < 1 ? 2 : (intervalSec > 30 ? 30 : intervalSec);
    // A reply that states an interval of exactly 2 and no first poll gives the same false as a
    // reply without timing; the outputs are usable either way.
    return firstPollSec > 0 || intervalSec != 2;
}

std::string IQResult_NormalizeStatus(const std::string& reply) {
    const JsonDoc doc = INT_ParseDoc(IQResult_StripChannelMarkers(reply));
    if (doc.get() == 0) {
        return "unknown";
    }
    std::string taskId;
    std::string status;
    INT_ReadTaskStatus(doc.get(), taskId, status);
    const JsonDoc inner = INT_ParseDoc(INT_InnerText(doc.get()));
    if (inner.get() != 0) {
        std::string innerStatus;
        // The id is not needed here, so the same string takes both reads; only the status must be
        // kept apart, since an inner record without one would blank it.
        INT_ReadTaskStatus(inner.get(), taskId, innerStatus);
        if (!innerStatus.empty()) {
            status = innerStatus;
        }
    }
    return INT_MapStatus(status);
}

bool IQResult_IsFailureStatus(const std::string& word) {
    const std::string w = Lower(Trim(word));
    return w == "failed" || w == "error" || w == "not_found" || w == "timeout";
}

bool IQResult_IsActionRequired(const std::string& word) {
    const std::string w = Lower(Trim(word));
    return w == "action_required" || w == "requires_input" || w == "needs_input" || w == "awaiting_input" ||
           w == "clarification_required";
}

// A reply "carries no result" when it is blank, "{}", or a short completed record whose result object is empty.
bool IQResult_IsEmptyCompletion(const std::string& reply) {
    std::string text = Lower(Trim(IQResult_StripChannelMarkers(reply)));
    if (text.empty()) {
        return true;
    }
    // White space goes so that a pretty-printed record matches the compact patterns below. "\r\n"
    // is removed before "\n", otherwise the "\r" would stay behind and break the match.
    text = ReplaceAll(std::move(text), " ", "");
    text = ReplaceAll(std::move(text), "\r\n", "");
    text = ReplaceAll(std::move(text), "\n", "");
    if (text == "{}") {
        return true;
    }
    // The size limit keeps a record with an empty "result" but further members, such as a long
    // answer text, from being treated as empty.
    return INT_Contains(text, "\"status\":\"completed\"") && INT_Contains(text, "\"result\":{}") &&
           text.size() <= kEmptyCompletionMaxChars;
}

// --- channel markers

std::string IQResult_StripChannelHeader(const std::string& text) {
    std::string t = Trim(text);
    // The position found in the lower-cased copy is used in the original text, so this relies on
    // Lower keeping every byte in place. The 11 added below is the length of "<|message|>".
    const size_t message = Lower(t).find("<|message|>");
    if (message != std::string::npos) {
        t = Trim(t.substr(message + 11));
    }
    // Removes leading markers one after another, together with the spaces behind each: "<|start|>
    // <|end|> Hi" becomes "Hi". A marker without its closing "|>" is left as text, which also ends
    // the loop.
    while (plain::StartsWith(t, "<|")) {
        const size_t close = t.find("|>");
        if (close == std::string::npos) {
            break;
        }
        size_t next = close + 2;
        while (next < t.size() && t[next] == ' ') {
            ++next;
        }
        t = t.substr(next);
    }
    return Trim(t);
}

// A pass that would leave nothing keeps the text before it: a reply made only of markers is not thrown away.
std::string IQResult_StripChannelMarkers(const std::string& text) {
    std::string t = Trim(text);
    // One pass cuts at the first message marker, so several channels need several passes.
    // "<|channel|>analysis<|message|>A<|end|><|channel|>final<|message|>B" first becomes
    // "A<|end|><|channel|>final<|message|>B", then "B"; the third pass changes nothing and the
    // loop stops.
    for (int32_t pass = 0; pass < kChannelPasses; ++pass) {
        const std::string next = IQResult_StripChannelHeader(t);
        if (next.empty() || next == t) {
            break;
        }
        t = next;
    }
    return Trim(t);
}

// --- questions

bool IQResult_LooksStructured(const std::string& text) {
    const std::string t = Lower(Trim(text));
    // True means "not fit to show as a question", so empty and overlong texts count as structured
    // along with JSON fragments and leftover markers.
    if (t.empty() || INT_CharCount(t) > kStructuredMaxChars || INT_Contains(t, "<|")) {
        return true;
    }
    return INT_Contains(t, "\"status\"") || INT_Contains(t, "\"ask_back\"") || INT_Contains(t, "\"executions\"") ||
           INT_Contains(t, "{") || INT_Contains(t, "}");
}

std::string IQResult_FirstQuestion(const std::string& text) {
    const std::string t = Trim(text);
    const size_t mark = t.find('?');
    if (mark == std::string::npos) {
        return std::string();
    }
    // Takes the sentence around the first question mark: "Noted. Which pair? Or both?" gives
    // "Which pair?".
    const size_t start = INT_SentenceStart(t, mark);
    return Trim(t.substr(start, mark - start + 1));
}

bool IQResult_IsClarificationRequest(const std::string& reply, const std::string& explicitQuestion) {
    if (Trim(reply).empty()) {
        return false;
    }
    // A status that asks for input decides alone; the checks on keys and wording below serve
    // replies whose status does not say so.
    if (IQResult_IsActionRequired(IQResult_NormalizeStatus(reply))) {
        return true;
    }
    std::string candidate = IQResult_StripChannelMarkers(explicitQuestion);
    if (candidate.empty()) {
        candidate = IQResult_StripChannelMarkers(IQResult_ExtractAskBackQuestion(reply));
    }
    // IQResult_ExtractAskBackQuestion can hand back JSON or a long answer; such a candidate is
    // dropped so that the question is looked for in the best answer text instead.
    if (IQResult_LooksStructured(candidate)) {
        candidate.clear();
    }
    const std::string lower = Lower(reply);
    // The quoted name is enough, whatever value follows it, and it is searched in the raw reply,
    // so it counts at any depth as long as its quotes are not escaped.
    for (const char* word :
         {"\"ask_back\"", "\"clarification_question\"", "\"requires_input\"", "\"action_required\""}) {
        if (INT_Contains(lower, word)) {
            return true;
        }
    }
    std::string best = IQResult_StripChannelMarkers(IQResult_ExtractText(reply));
    if (best.empty()) {
        best = IQResult_StripChannelMarkers(reply);
    }
    std::string question = IQResult_FirstQuestion(candidate);
    if (question.empty()) {
        question = IQResult_FirstQuestion(best);
    }
    question = IQResult_StripChannelMarkers(question);
    return !question.empty() && question.back() == '?' && !IQResult_LooksStructured(question) &&
           INT_CharCount(best) <= kClarificationMaxChars;
}

// --- cleaners

std::string IQResult_TruncateForTransport(const std::string& text, int32_t limitChars) {
    if (limitChars <= 0) {
        return std::string();
    }
    const size_t total = INT_CharCount(text);
    const size_t limit = static_cast<size_t>(limitChars);
    if (total <= limit) {
        return text;
    }
    // Room for the marker is taken out of the limit: with a limit of 1000, a text of 1500
    // characters keeps 880 and reports 620 truncated. With a limit of 150 only 30 would remain,
    // less than 64, so all 150 are kept and the marker comes on top of the limit.
    int32_t keep = limitChars - kTruncateMarkerRoom;
    if (keep < kTruncateMinKeep) {
        keep = limitChars;
    }
    const size_t kept = static_cast<size_t>(keep);
    return INT_CutChars(text, kept) + "\r\n[...truncated " + std::to_string(total - kept) + " chars for transport...]";
}

// Control characters become spaces; the bytes of non-ASCII characters (128 and above) are kept, so accented and
// non-Latin text survives whole.
std::string IQResult_SanitizeText(const std::string& text) {
    std::string t = IQResult_StripChannelMarkers(text);
    for (char& c : t) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The unsigned copy matters: where char is signed, bytes from 128 up are negative and
        // would pass the test for values below 32.
        if ((u < 32 || u == 127) && c != '\t' && c != '\n' && c != '\r') {
            c = ' ';
        }
    }
    // Repeated because one replacement can leave new pairs: four spaces become two, then one. It
    // runs after the loop above so that spaces made from control characters are merged too.
    while (INT_Contains(t, "  ")) {
        t = ReplaceAll(std::move(t), "  ", " ");
    }
    return Trim(t);
}

std::string IQResult_ExtractFinalAnswer(const std::string& text, int32_t limitChars) {
    // Limits under 80, including zero and negative ones, are raised to 80 before the cast, as a
    // negative number would turn into a huge size_t.
    const size_t limit = static_cast<size_t>(limitChars < kFinalAnswerMinLimit ? kFinalAnswerMinLimit : limitChars);
    std::string t = IQResult_StripChannelMarkers(text);
    if (t.empty()) {
        return std::string();
    }
    // The text is narrowed in steps, each working on what the one before left: the delimited
    // block, the part after "final answer:", a single line, a sentence end, and last a hard cut.
    const std::string block = IQResult_ExtractBegEnd(t);
    if (!block.empty()) {
        t = block;
    }
    const size_t marker = Lower(t).find("final answer:");
    if (marker != std::string::npos) {
        const std::string rest = Trim(t.substr(marker + 13));
        // When nothing follows the marker the whole text is kept, so the answer is not lost.
        if (!rest.empty()) {
            t = rest;
        }
    }
    // Line ends are unified for INT_FirstAnswerLine, which splits at "\n". "\r\n" goes first, or
    // each would become two line breaks and add blank lines that count towards its line limits.
    t = ReplaceAll(std::move(t), "\r\n", "\n");
    t = ReplaceAll(std::move(t), "\r", "\n");
    // A text with more than one line is reduced to its first answer line even when it is within
    // the limit.
    if (INT_CharCount(t) > limit || INT_Contains(t, "\n")) {
        const std::string line = INT_FirstAnswerLine(t);
        if (!line.empty()) {
            t = line;
        }
    }
    if (INT_CharCount(t) > limit) {
        t = INT_CutAtSentence(t, limit);
    }
    // Reached with an overlong text when no sentence ended between character 6 and the limit.
    if (INT_CharCount(t) > limit) {
        t = INT_CutChars(t, limit);
    }
    return Trim(t);
}

// Models and JSON writers sometimes leave escapes as literal text; the doubled forms go first so that "\\n" does
// not leave a stray backslash behind.
std::string IQResult_UnescapeText(const std::string& text) {
    std::string t = text;
    // The "\r\n" pairs are handled before the single "\n" forms. A lone "\r" has no rule, so in
    // the other order the letters of the "\r" escape would stay in the text.
    t = ReplaceAll(std::move(t), "\\\\r\\\\n", "\r\n");
    t = ReplaceAll(std::move(t), "\\r\\n", "\r\n");
    t = ReplaceAll(std::move(t), "\\\\n", "\n");
    t = ReplaceAll(std::move(t), "\\n", "\n");
    t = ReplaceAll(std::move(t), "\\\\t", "\t");
    t = ReplaceAll(std::move(t), "\\t", "\t");
    t = ReplaceAll(std::move(t), "\\\"", "\"");
    return t;
}

// --- answer texts

// Rejects the format instructions a model sometimes echoes between the delimiters ("write it inside [BEG]...").
bool IQResult_IsMeaningfulBlock(const std::string& text) {
    const std::string t = Lower(Trim(IQResult_UnescapeText(text)));
    const size_t chars = INT_CharCount(t);
    if (chars < 10) {
        return false;
    }
    // Instruction wording alone is no reason to reject a block; from 96 characters on it is taken
    // to hold an answer as well.
    if ((INT_Contains(t, "inside [beg]") || INT_Contains(t, "inside [end]") || INT_Contains(t, "between [beg]")) &&
        chars < 96) {
        return false;
    }
    int32_t alnum = 0;
    for (char c : t) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            ++alnum;
        }
    }
    // At least eight ASCII letters or digits are required, so a placeholder such as
    // "..............." is rejected despite its length.
    return alnum >= 8;
}

std::string IQResult_ExtractBegEnd(const std::string& text) {
    const std::string t = IQResult_UnescapeText(IQResult_StripChannelMarkers(text));
    const std::string upper = Upper(t);
    std::string best;
    // Each opening delimiter is paired with the next closing one. In "[BEG] one [BEG] two [END]"
    // both openings share the same end, so the outer block is the longer candidate. Positions come
    // from the upper-cased copy, which must match t byte for byte.
    for (size_t begin = upper.find("[BEG]"); begin != std::string::npos; begin = upper.find("[BEG]", begin + 5)) {
        const size_t end = upper.find("[END]", begin + 5);
        if (end == std::string::npos) {
            continue;
        }
        const std::string block = IQResult_UnescapeText(Trim(t.substr(begin + 5, end - begin - 5)));
        // The comparison is strict, so the earlier of two equally long blocks stays. The meaning
        // test comes first, so a long echoed instruction cannot displace a shorter real answer.
        if (IQResult_IsMeaningfulBlock(block) && INT_CharCount(block) > INT_CharCount(best)) {
            best = block;
        }
    }
    return Trim(best);
}

bool IQResult_LooksLikeJson(const std::string& text) {
    // A check of the outer brackets only: "{x}" passes, so callers still have to handle a failed
    // parse. The size test also guards front() and back() against an empty text.
    const std::string t = Trim(text);
    return t.size() >= 2 && ((t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']'));
}

std::string IQResult_TextFromDoc(int32_t doc) {
    return INT_FirstString(doc, kTextKeys);
}

std::string IQResult_QuestionFromDoc(int32_t doc) {
    return INT_FirstString(doc, kQuestionKeys);
}

std::string IQResult_ExtractText(const std::string& reply) {
    std::string text = IQResult_StripChannelMarkers(reply);
    if (text.empty()) {
        return std::string();
    }
    // Each round replaces the text by the answer found in it. A reply whose
    // "result.content[0].text" holds {"answer":"Buy BTC now"} yields that inner JSON in the first
    // round and "Buy BTC now" in the second; that is no longer JSON, so the loop ends.
    for (int32_t level = 0; level < kUnwrapLevels && IQResult_LooksLikeJson(text); ++level) {
        const JsonDoc doc = INT_ParseDoc(text);
        if (doc.get() == 0) {
            break;
        }
        const std::string found = IQResult_StripChannelMarkers(IQResult_TextFromDoc(doc.get()));
        // Without an answer member, or when the answer equals the text it came from, the current
        // text is kept, even if it is JSON.
        if (found.empty() || Lower(found) == Lower(text)) {
            break;
        }
        text = found;
    }
    const std::string unwrappedBlock = IQResult_ExtractBegEnd(text);
    // The raw reply is searched too, since the delimited block may sit in a member that the
    // unwrapping did not follow. On equal length the unwrapped one is used.
    const std::string replyBlock = IQResult_ExtractBegEnd(reply);
    const std::string& block = INT_CharCount(replyBlock) > INT_CharCount(unwrappedBlock) ? replyBlock : unwrappedBlock;
    return block.empty() ? text : block;
}

std::string IQResult_ExtractAskBackQuestion(const std::string& reply) {
    std::string text = IQResult_StripChannelMarkers(reply);
    if (text.empty()) {
        return std::string();
    }
    for (int32_t level = 0; level < kUnwrapLevels && IQResult_LooksLikeJson(text); ++level) {
        const JsonDoc doc = INT_ParseDoc(text);
        if (doc.get() == 0) {
            break;
        }
        std::string found = IQResult_QuestionFromDoc(doc.get());
        // An ordinary answer text is accepted as the question only when the status says input is
        // needed.
        if (found.empty() && IQResult_IsActionRequired(IQResult_NormalizeStatus(text))) {
            found = IQResult_TextFromDoc(doc.get());
        }
        found = IQResult_StripChannelMarkers(found);
        if (found.empty() || Lower(found) == Lower(text)) {
            break;
        }
        text = found;
    }
    // JSON that gave no question is replaced by its answer text if that is plain. The result may
    // therefore be an answer rather than a question, as it also is for a plain text reply, and
    // callers must look for a question themselves.
    if (IQResult_LooksLikeJson(text)) {
        const std::string plainText = IQResult_ExtractText(text);
        if (!plainText.empty() && !IQResult_LooksLikeJson(plainText)) {
            text = plainText;
        }
    }
    return Trim(text);
}

// An improved prompt that is a model's thinking transcript rather than a prompt gives way to the delimited block.
std::string IQResult_ExtractEnhancedPrompt(const std::string& reply) {
    const JsonDoc doc = INT_ParseDoc(Trim(reply));
    if (doc.get() == 0) {
        return std::string();
    }
    std::string value = INT_FirstString(doc.get(), kEnhancedKeys);
    if (IQResult_LooksLikeJson(value)) {
        const JsonDoc nested = INT_ParseDoc(Trim(value));
        if (nested.get() != 0) {
            static const char* const kNested[] = {"enhanced_prompt", "improved_prompt", "result.enhanced_prompt",
                                                  "result.improved_prompt"};
            // This replaces the JSON text even when neither name is found; the value is then empty
            // and the fallback below takes over.
            value = INT_FirstString(nested.get(), kNested);
        }
    }
    if (value.empty() || INT_Contains(Lower(value), "thinking process")) {
        // The whole reply is searched, not the rejected value; when it has no meaningful block,
        // the general answer extraction supplies the prompt.
        value = IQResult_ExtractBegEnd(reply);
        if (value.empty()) {
            value = IQResult_ExtractText(reply);
        }
    }
    return Trim(value);
}
