// Canonical IQ results: ordered path lists tried on the reply and on the JSON held inside it, decision tables for
// status and kind, and text cleaning (escapes, line breaks, thinking passages, JSON wrapped in strings).
//
// Two documents are read for a reply: the reply itself (R) and, when R carries its real answer as JSON text in a
// string member, that inner payload parsed (S, the semantic document). A tool result says "COMPLETED" when the
// tool call itself went through, while the run it reports may have failed: the status of S therefore wins over
// R's whenever it reports a failure or a run waiting for input.
//
// State: the sequence number of the result ids, on the page's window thread only. Every document made here is
// freed before the function returns, except those handed to the caller.
#include "ui/iq/st_result.h"

#include <windows.h>

#include <initializer_list>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/error.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"

namespace {

// Upper bound of the unescape loop in INT_ST_NormalizeResultText. The loop stops earlier once a
// round changes nothing; a text escaped more than three times keeps its remaining escapes.
constexpr int32_t kUnescapeRounds = 3;
constexpr int32_t kUnwrapRounds = 4;
// Higher than kUnwrapRounds because INT_ST_TextOfJsonText peels raw nested documents one per round
// and cleans only at the end, while INT_ST_UnwrapStructuredText cleans after each round. Both
// bounds guarantee an end for text that keeps yielding further JSON.
constexpr int32_t kJsonTextRounds = 6;

// Incremented before use, so the first id of the process ends in 1.
uint32_t g_resultSequence = 0;

using PathList = std::initializer_list<const char*>;

// A step of the display and error lists that scans an executions array instead of reading one path.
constexpr char kLastOutputOf[] = "@last:";
constexpr char kFirstErrorOf[] = "@first:";

// Order is priority: the first path with a non-blank string wins, even if that string turns out
// not to be JSON. INT_ST_CanonicalizeResult then goes on without a semantic document instead of
// trying the later paths.
const PathList kPayloadPaths = {"result.content[0].text", "content[0].text", "result.result_raw",
                                "result.response_raw",    "response_raw",    "result_raw",
                                "result.raw_response",    "raw_response"};
const PathList kPayloadJsonOnlyPaths = {"result.response", "response"};
const PathList kStatusPaths = {"status", "result.status", "result.result.status", "state", "result.state"};
// The model run's own outcome in a timer result record, whose "status" says only that the record was written.
const PathList kRunOutcomePaths = {"response_status", "result_status", "result.response_status"};
// An explicit ask_back object is preferred over a bare question member, which might merely echo
// what was asked.
const PathList kQuestionPaths = {
    "ask_back.question",      "result.ask_back.question",      "result.result.ask_back.question",
    "clarification_question", "result.clarification_question", "question",
    "result.question",        "result.result.question"};
// Of an executions array only the first element is looked at here; the tokens of the others
// survive only in the copied executions of the record.
const PathList kResumeTokenPaths = {"resume_token",
                                    "ask_back.resume_token",
                                    "result.resume_token",
                                    "result.ask_back.resume_token",
                                    "result.result.ask_back.resume_token",
                                    "executions[0].resume_token",
                                    "result.executions[0].resume_token"};
// The generic "id" is a last resort behind every request_id. A numeric id reads as "" through
// INT_Str and is passed over.
const PathList kRequestIdPaths = {"request_id", "result.request_id", "result.result.request_id", "id", "result.id"};
// Sorted by member name first and nesting level second, so a final_answer at any of the three
// levels beats a final_text at any level. Members that hold an object instead of a string read as
// "" and let the search go on.
const PathList kFinalAnswerPaths = {"result.result.final_answer",
                                    "result.final_answer",
                                    "final_answer",
                                    "result.result.final_text",
                                    "result.final_text",
                                    "final_text",
                                    "result.result.pipeline_final_text",
                                    "result.pipeline_final_text",
                                    "pipeline_final_text",
                                    "result.result.final_result",
                                    "result.final_result",
                                    "final_result",
                                    "result.result.final_response",
                                    "result.final_response",
                                    "final_response",
                                    "structured_output",
                                    "result.structured_output",
                                    "result.result.structured_output",
                                    "result.result.answer",
                                    "result.answer",
                                    "answer",
                                    "executions[0].result.final_answer",
                                    "executions[0].result.final_result",
                                    "result.executions[0].result.final_answer",
                                    "result.executions[0].result.final_result"};
// Each suffix is appended directly to an element path such as "executions[0]", hence the leading
// dot. The questions stand last, so an execution that only asks something still yields its
// question as output.
const PathList kExecutionOutputSuffixes = {".result.final_answer",
                                           ".result.final_result",
                                           ".result.final_text",
                                           ".result.result.final_answer",
                                           ".response",
                                           ".response_raw",
                                           ".result",
                                           ".result_text",
                                           ".final_text",
                                           ".ask_back.question",
                                           ".question"};
const PathList kExecutionErrorSuffixes = {".error_message", ".error", ".message", ".result.error.message"};
const PathList kLastOutputSuffixes = {
    ".result.final_result", ".result.final_text", ".response",          ".response_raw",           ".result",
    ".result_text",         ".final_text",        ".ask_back.question", ".clarification_question", ".question"};
// Specific messages come first, then the scans that prefer a failed execution, then the loose
// "message" and "error" members. For {"error":"boom"} the path "error.message" finds nothing and
// the plain "error" near the end gives "boom"; an error object is read by the first entries
// instead.
const PathList kErrorPaths = {"error.message",
                              "result.error.message",
                              "result.result.error.message",
                              "@first:executions",
                              "@first:result.executions",
                              "executions[0].error_message",
                              "result.executions[0].error_message",
                              "executions[0].error",
                              "result.executions[0].error",
                              "message",
                              "result.message",
                              "result.result.message",
                              "error",
                              "result.error",
                              "result.result.error"};
// Raw and text members first, answers after them, MCP content texts near the end.
const PathList kDisplayPaths = {"result.result_raw",
                                "result.response_raw",
                                "response_raw",
                                "result_raw",
                                "result.result_text",
                                "result.response_text",
                                "response_text",
                                "result_text",
                                "result.result.final_text",
                                "result.final_text",
                                "final_text",
                                "result.result.pipeline_final_text",
                                "result.pipeline_final_text",
                                "pipeline_final_text",
                                "result.result.final_response",
                                "result.final_response",
                                "final_response",
                                "result.result.final_result",
                                "result.final_result",
                                "final_result",
                                "result.result.final_answer",
                                "result.final_answer",
                                "final_answer",
                                "result.result.result.final_answer",
                                "executions[0].result.final_answer",
                                "executions[0].result.result.final_answer",
                                "result.result.answer",
                                "result.answer",
                                "answer",
                                "ask_back.question",
                                "result.ask_back.question",
                                "result.result.ask_back.question",
                                "clarification_question",
                                "result.clarification_question",
                                "question",
                                "result.question",
                                "@last:executions",
                                "@last:result.executions",
                                "executions[0].result.final_result",
                                "executions[0].response",
                                "result.response",
                                "response",
                                "result.content[0].text",
                                "result.result.content[0].text",
                                "content[0].text",
                                "result.raw_response",
                                "raw_response",
                                "executions[0].response_raw",
                                "result.executions[0].response_raw",
                                "result.message",
                                "message"};

// The words are lower case and compared exactly, so a status has to be lower-cased before it is
// tested against these lists.
const PathList kFailureStatuses = {"failed", "error", "timeout", "not_found"};
// Statuses at which the backward scan for an output stops. Waiting for input counts as settled,
// because the question asked is then the latest thing worth showing.
const PathList kSettledStatuses = {"completed", "partial", "action_required", "requires_input"};
const PathList kInputStatuses = {"action_required", "requires_input", "clarification"};
// Key names whose presence means a text still carries an answer, so it is not mere structure.
const PathList kAnswerKeys = {"ask_back",        "clarification",       "question",
                              "action_required", "requires_input",      "final_answer",
                              "final_text",      "pipeline_final_text", "result_text"};

// Exact, case-sensitive comparison; an empty word matches nothing in the lists used here. The list
// is passed by value, which copies only a reference to its elements.
bool INT_IsOneOf(const std::string& word, PathList words) {
    for (const char* w : words) {
        if (word == w) {
            return true;
        }
    }
    return false;
}

// A plain search for the quoted word, so it also works on truncated JSON or JSON embedded in prose
// that no parser would accept. The text must already be lower case, and a string value equal to
// the key matches as well.
bool INT_HasKey(const std::string& lowerText, const char* key) {
    return lowerText.find(std::string("\"") + key + "\"") != std::string::npos;
}

// The trimmed string at a path; numbers, booleans, objects, arrays and missing paths give "".
std::string INT_Str(int32_t doc, const std::string& path) {
    // A handle of 0 or below stands for "no document" and reads as "", which lets callers pass the
    // missing R or S without a check.
    return doc > 0 ? plain::Trim(W_JSON_GetStringByPathUtf8(doc, path)) : std::string();
}

void INT_Set(int32_t doc, const std::string& path, const std::string& value) {
    W_JSON_SetStringByPathUtf8(doc, path, value);
}

// Leaves the member out when the value is empty; a reader using INT_Str gets "" either way.
void INT_SetIfAny(int32_t doc, const std::string& path, const std::string& value) {
    if (!value.empty()) {
        INT_Set(doc, path, value);
    }
}

std::string INT_DocText(int32_t doc) {
    return plain::Trim(HTP_WideToUtf8(W_JSON_ToString(doc, 0, 0)));
}

// The length of the array at the path; 0 when it is missing, not an array or empty.
int32_t INT_ArrayLength(int32_t doc, const std::string& path) {
    if (doc <= 0) {
        return 0;
    }
    const int32_t n = W_JSON_ArrayGetLengthEx(doc, HTP_Utf8ToWide(path));
    // The error state is read right after the length call, before another JSON call can change it.
    // Callers use the result directly as a loop bound, so a failure has to come out as 0 and not
    // as a negative number.
    return n > 0 && W_JSON_GetLastError() == 0 ? n : 0;
}

// Returns the first non-blank string in list order and reports its full path including the prefix,
// for example "executions[0]" plus ".response" gives "executions[0].response". A member holding
// only spaces counts as missing.
std::string INT_First(int32_t doc, const std::string& prefix, PathList paths, std::string& path) {
    // Cleared up front so that a miss never leaves the path of an earlier search behind;
    // INT_FromEither and the loop in INT_ScanExecutions reuse the same variable.
    path.clear();
    if (doc <= 0) {
        return "";
    }
    for (const char* p : paths) {
        const std::string value = INT_Str(doc, prefix + p);
        if (!value.empty()) {
            path = prefix + p;
            return value;
        }
    }
    return "";
}

std::string INT_First(int32_t doc, PathList paths) {
    std::string unused;
    return INT_First(doc, "", paths, unused);
}

// Walks an executions array, from its last element back or from its first on: an element whose status is one of
// `wanted` and that has a text ends the walk with it; otherwise the first text met is the result.
std::string INT_ScanExecutions(int32_t doc,
                               const std::string& arrayPath,
                               PathList suffixes,
                               PathList wanted,
                               bool fromLast) {
    const int32_t n = INT_ArrayLength(doc, arrayPath);
    std::string kept;
    std::string path;
    for (int32_t k = 0; k < n; ++k) {
        // With three elements and fromLast set, k = 0, 1, 2 visits the indexes 2, 1, 0.
        const std::string element = arrayPath + "[" + std::to_string(fromLast ? n - 1 - k : k) + "]";
        const std::string text = INT_First(doc, element, suffixes, path);
        // An element with a wanted status but no text does not end the walk. For a backward scan
        // over [completed "A", failed "B"], "B" is kept first, then "A" has a settled status and
        // is returned; if neither were settled, "B" would be the result.
        if (!text.empty() && INT_IsOneOf(plain::Lower(INT_Str(doc, element + ".status")), wanted)) {
            return text;
        }
        if (kept.empty()) {
            kept = text;
        }
    }
    return kept;
}

// A step of a display or error list: a path, or an executions scan.
std::string INT_Step(int32_t doc, const std::string& step) {
    // The marker is cut off by its length without the terminating zero: "@last:executions" loses 6
    // characters and leaves the array path "executions". The scans use plain paths only, so a step
    // cannot lead back into another step list.
    if (plain::StartsWith(step, kLastOutputOf)) {
        return plain::Trim(INT_ST_LastExecutionOutput(doc, step.substr(sizeof(kLastOutputOf) - 1)));
    }
    if (plain::StartsWith(step, kFirstErrorOf)) {
        return plain::Trim(INT_ST_FirstExecutionError(doc, step.substr(sizeof(kFirstErrorOf) - 1)));
    }
    return INT_Str(doc, step);
}

std::string INT_FirstStep(int32_t doc, PathList steps) {
    if (doc <= 0) {
        return "";
    }
    // Same first-match rule as INT_First, but for lists that may contain scan steps. INT_First
    // would treat "@last:executions" as a literal path, so the display and error lists must come
    // through here.
    for (const char* s : steps) {
        const std::string value = INT_Step(doc, s);
        if (!value.empty()) {
            return value;
        }
    }
    return "";
}

// The text up to the opening marker when a block is left open; the blocks of one kind removed one by one.
std::string INT_RemoveBlocks(std::string text, const std::string& open, const std::string& close) {
    for (;;) {
        // Rebuilt on every turn because erasing shifts the positions. Offsets found in the
        // lower-cased copy are applied to the original text, so plain::Lower has to keep byte
        // positions, and both markers must be given in lower case.
        const std::string lower = plain::Lower(text);
        const size_t start = lower.find(open);
        if (start == std::string::npos) {
            return text;
        }
        // The search starts behind the opening marker. For the pair "```thinking" and "```" it
        // would otherwise find the backticks of the opening marker itself as the end of the block.
        const size_t end = lower.find(close, start + open.size());
        if (end == std::string::npos) {
            // An unclosed block, as in a reply cut off in mid-thought, takes everything after it
            // along; the text before it is kept.
            return text.substr(0, start);
        }
        text.erase(start, end + close.size() - start);
    }
}

// Judges a single line by its beginning, ignoring case and indentation. The bracketed markers must
// fill the whole line, so a sentence that merely mentions [thinking] stays.
bool INT_IsThinkingLine(const std::string& line) {
    const std::string l = plain::Lower(plain::Trim(line));
    for (const char* head : {"thinking:", "reasoning:", "analysis:", "cot:"}) {
        if (plain::StartsWith(l, head)) {
            return true;
        }
    }
    return l == "[thinking]" || l == "[/thinking]";
}

std::string INT_LfOnly(const std::string& text) {
    // CR LF pairs are replaced before lone CRs; the other way round each pair would become two
    // line breaks.
    return plain::ReplaceAll(plain::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
}

// Stripped of thinking; empty when what is left is mere structure.
std::string INT_AnswerOrEmpty(const std::string& text) {
    std::string t = INT_ST_StripThinking(text);
    // Structure gets one chance to give up an inner text. If unwrapping still ends in structure,
    // the empty result tells the callers to fall back to an error text or to the raw JSON.
    if (INT_ST_IsStructuralText(t)) {
        t = INT_ST_StripThinking(INT_ST_UnwrapStructuredText(t));
        if (INT_ST_IsStructuralText(t)) {
            t.clear();
        }
    }
    return t;
}

// The status of the run: the semantic document's when it reports a failure or waits for input (the reply's own
// status may only say that the tool call went through), else the reply's, else the semantic document's.
std::string INT_RunStatus(int32_t r, int32_t s) {
    const std::string outer = INT_ST_ExtractStatus(r);
    const std::string inner = INT_ST_ExtractStatus(s);
    // A failure stated by the reply itself outranks anything the inner document says.
    if (INT_IsOneOf(outer, kFailureStatuses)) {
        return outer;
    }
    // The recorded outcome of the run is used only when it names a failure. A record with status
    // "completed" and response_status "timeout" gives "timeout", while a response_status of "ok"
    // is ignored and the other statuses decide.
    const std::string outcome = plain::Lower(INT_First(r, kRunOutcomePaths));
    if (INT_IsOneOf(outcome, kFailureStatuses)) {
        return outcome;
    }
    if (INT_IsOneOf(inner, kFailureStatuses) || INT_IsOneOf(inner, kInputStatuses) || inner == "partial") {
        return inner;
    }
    // Reached when no failure, waiting or partial run was found inside: R "completed" with S
    // "running" gives "completed", and S counts only if R has no status.
    return outer.empty() ? inner : outer;
}

// From R, else from S, with the path of the value.
std::string INT_FromEither(int32_t r, int32_t s, std::string (*extract)(int32_t, std::string&), std::string& path) {
    // The second extract call overwrites the path, so the path belongs to the value returned; it
    // is empty when neither document has one.
    const std::string value = extract(r, path);
    return value.empty() ? extract(s, path) : value;
}

std::string INT_DecideStatus(const std::string& given,
                             const std::string& error,
                             const std::string& question,
                             const std::string& resumeToken,
                             bool hasContent) {
    // A status that was given is kept even if it is a word none of the lists know. Only a missing
    // one is derived, in the order error, question or resume token, content.
    const std::string status = plain::Lower(plain::Trim(given));
    if (!status.empty()) {
        return status;
    }
    if (!error.empty()) {
        return "failed";
    }
    if (!question.empty() || !resumeToken.empty()) {
        return "action_required";
    }
    return hasContent ? "completed" : "empty";
}

std::string INT_DecideKind(const std::string& status,
                           const std::string& question,
                           const std::string& machineJson,
                           const std::string& machineText,
                           const std::string& display,
                           const std::string& error) {
    // The order of the tests is the rule: a failed run is an error even when it carries a
    // question, and a question beats a status such as "completed". Content decides only after
    // both, with JSON ahead of text.
    if (INT_IsOneOf(status, kFailureStatuses)) {
        return "error";
    }
    if (!question.empty()) {
        return "question";
    }
    if (INT_IsOneOf(status, kInputStatuses)) {
        return "action_required";
    }
    if (status == "partial") {
        return "partial";
    }
    if (!machineJson.empty()) {
        return "final_json";
    }
    if (!machineText.empty() || !display.empty()) {
        return "final_text";
    }
    return error.empty() ? "empty" : "error";
}

// What one reply gives, before it is written into the record.
struct Reading {
    // Each path names where its value was found, without saying whether that was in R or in S, and
    // stays empty when the value is missing. Answer and error hold the text as extracted until
    // INT_Read replaces the error with its normalized form.
    std::string status, question, questionPath, resumeToken, resumePath, requestId, requestPath;
    std::string answer, answerPath, error, machineText, machineJson, display, selectedPath, kind;
};

void INT_ReadAnswer(Reading& rd) {
    if (rd.answer.empty()) {
        return;
    }
    rd.selectedPath = rd.answerPath;
    // A plain answer fills only machineText; a JSON answer is kept unchanged in machineJson for
    // programs, with machineText as its readable part if there is one.
    if (!INT_ST_LooksLikeJson(rd.answer)) {
        rd.machineText = INT_ST_StripThinking(plain::Trim(INT_ST_NormalizeResultText(rd.answer)));
        return;
    }
    rd.machineJson = rd.answer;
    rd.machineText = plain::Trim(INT_ST_TextOfJsonText(rd.answer));
    // The second attempt keeps JSON that contains one of the answer keys, such as "question". For
    // an answer of {"total":3} both attempts come out as mere structure, so machineText stays
    // empty and only machineJson is filled.
    if (rd.machineText.empty()) {
        rd.machineText = plain::Trim(INT_ST_NormalizeResultText(rd.answer));
        if (INT_ST_IsStructuralText(rd.machineText)) {
            rd.machineText.clear();
        }
    }
}

// Steps 4 to 13 of building a record: the texts and decisions of the reply `reply` with its documents.
Reading INT_Read(const std::string& reply, int32_t r, int32_t s) {
    Reading rd;
    rd.status = INT_RunStatus(r, s);
    rd.question = INT_FromEither(r, s, &INT_ST_ExtractQuestion, rd.questionPath);
    rd.resumeToken = INT_FromEither(r, s, &INT_ST_ExtractResumeToken, rd.resumePath);
    rd.requestId = INT_FromEither(r, s, &INT_ST_ExtractRequestId, rd.requestPath);
    // Looks into S before R, the reverse of the question, token and id above: the inner payload
    // holds the real answer, and R may only wrap it.
    rd.answer = INT_ST_ExtractFinalAnswer(s, rd.answerPath);
    if (rd.answer.empty()) {
        rd.answer = INT_ST_ExtractFinalAnswer(r, rd.answerPath);
    }
    rd.error = plain::Trim(INT_ST_ErrorTextOfReply(reply));
    if (rd.error.empty() && s > 0) {
        rd.error = plain::Trim(INT_ST_ErrorTextOfReply(INT_DocText(s)));  // a failure reported inside the payload
    }
    INT_ReadAnswer(rd);
    // Nothing known was found, so the whole document becomes the answer. The reply {"total":3}
    // ends up with machineJson and display {"total":3}, selectedPath "$", status "completed" and
    // kind "final_json". A document that at least states a status is not treated this way.
    if (rd.machineJson.empty() && rd.machineText.empty() && rd.question.empty() && rd.error.empty() &&
        rd.status.empty() && (s > 0 || r > 0)) {
        rd.machineJson = INT_DocText(s > 0 ? s : r);
        rd.selectedPath = s > 0 ? "$semantic" : "$";
    }
    const std::string normalizedError = rd.error.empty() ? std::string() : INT_ST_NormalizeResultText(rd.error);
    // A question takes the place of any other display text, because the user has to answer it.
    rd.display = !rd.question.empty() ? rd.question : plain::Trim(INT_ST_DisplayTextOfReply(reply));
    // In order of preference; the first one that is not empty fills the display and the later ones
    // then change nothing. The raw JSON comes last, as it is the least readable.
    const std::string* const fallbacks[] = {&normalizedError, &rd.machineText, &rd.machineJson};
    for (const std::string* fallback : fallbacks) {
        if (rd.display.empty()) {
            rd.display = *fallback;
        }
    }
    const bool hasContent = !rd.machineJson.empty() || !rd.machineText.empty() || !rd.display.empty();
    // Status needs hasContent and therefore the finished display text; kind in turn needs the
    // decided status, not the one read from the reply. Neither call can move up.
    rd.status = INT_DecideStatus(rd.status, rd.error, rd.question, rd.resumeToken, hasContent);
    rd.kind = INT_DecideKind(rd.status, rd.question, rd.machineJson, rd.machineText, rd.display, rd.error);
    if (rd.kind == "error" && rd.display.empty()) {
        rd.display = normalizedError;
    }
    // Only when no answer was selected. The request id comes last since it says where the reply
    // was identified, not where its content lies.
    if (rd.selectedPath.empty()) {
        rd.selectedPath = !rd.questionPath.empty() ? rd.questionPath
                          : !rd.resumePath.empty() ? rd.resumePath
                                                   : rd.requestPath;
    }
    // Replaced after the decisions, so that the record carries the error with its escapes undone
    // and CR LF line breaks.
    rd.error = normalizedError;
    return rd;
}

void INT_WriteReading(int32_t record, const Reading& rd) {
    // Status and kind are written unconditionally, so a record always has both; the other members
    // are absent when empty.
    INT_Set(record, "status", rd.status);
    INT_Set(record, "kind", rd.kind);
    INT_SetIfAny(record, "display_text", rd.display);
    INT_SetIfAny(record, "machine_text", rd.machineText);
    INT_SetIfAny(record, "machine_json", rd.machineJson);
    INT_SetIfAny(record, "question", rd.question);
    INT_SetIfAny(record, "resume_token", rd.resumeToken);
    INT_SetIfAny(record, "request_id", rd.requestId);
    INT_SetIfAny(record, "selected_path", rd.selectedPath);
    INT_SetIfAny(record, "error_text", rd.error);
}

void INT_CopyExecution(int32_t doc, const std::string& element, int32_t index, int32_t record) {
    // Target path inside the record. The index is the same as in the source array, so the order of
    // the executions is preserved.
    const std::string out = "executions[" + std::to_string(index) + "].";
    const std::string executor = INT_Str(doc, element + ".executor");
    // A nameless executor is numbered from 1: index 0 becomes "Exec 1".
    INT_Set(record, out + "executor", executor.empty() ? "Exec " + std::to_string(index + 1) : executor);
    INT_SetIfAny(record, out + "status", plain::Lower(INT_Str(doc, element + ".status")));
    for (const char* member : {"flow_mode", "transport", "input_prompt"}) {
        INT_SetIfAny(record, out + member, INT_Str(doc, element + "." + member));
    }
    std::string outputPath;
    const std::string output = plain::Trim(INT_ST_ExtractExecutionOutput(doc, element, outputPath));
    if (!output.empty()) {
        // The full path in the source document, for example "result.executions[1].response", not a
        // path within the record.
        INT_Set(record, out + "selected_path", outputPath);
        // Exactly one of output_json and output_text is written. JSON stays untouched so that it
        // can still be parsed; unescaping it here could break its quoted strings.
        if (INT_ST_LooksLikeJson(output)) {
            INT_Set(record, out + "output_json", output);
        } else {
            INT_Set(record, out + "output_text", INT_ST_StripThinking(INT_ST_NormalizeResultText(output)));
        }
    }
    std::string errorPath;
    const std::string error = plain::Trim(INT_ST_ExtractExecutionError(doc, element, errorPath));
    if (!error.empty()) {
        INT_Set(record, out + "error_message", INT_ST_NormalizeResultText(error));
        // An output's path takes precedence; the error's path is recorded only for an execution
        // that produced nothing else.
        if (output.empty()) {
            INT_Set(record, out + "selected_path", errorPath);
        }
    }
    // Stored separately although the same question may already have become the output through the
    // last suffixes, so a reader can tell that this execution is waiting for an answer.
    std::string question = INT_Str(doc, element + ".ask_back.question");
    if (question.empty()) {
        question = INT_Str(doc, element + ".question");
    }
    INT_SetIfAny(record, out + "question", question);
    INT_SetIfAny(record, out + "resume_token", INT_Str(doc, element + ".resume_token"));
}

// A record built for the reply, read once and freed.
std::string INT_MemberOf(const std::string& source, const std::string& reply, const char* member) {
    int32_t handle = 0;
    // Runs the complete canonicalization for one member. A non-blank source also makes a result
    // id, so each such query uses up a sequence number.
    if (INT_ST_CanonicalizeResult(source, reply, "", handle) == 0) {
        return "";
    }
    const JsonDoc record(handle);
    // Lower-cased, which suits the fixed words of status and kind; INT_ST_ResultDisplayTextOf
    // reads its record itself to keep the case of the text.
    return plain::Lower(INT_Str(record.get(), member));
}

}  // namespace

std::string INT_ST_NewResultId() {
    ++g_resultSequence;
    // The tick count has millisecond units and a coarse step, and restarts with the system; the
    // sequence number keeps ids made within the same tick apart.
    return "stres-" + std::to_string(GetTickCount()) + "-" + std::to_string(g_resultSequence);
}

bool INT_ST_LooksLikeJson(const std::string& text) {
    const std::string t = plain::Trim(text);
    // A cheap look at the outer brackets only: "[note]" passes, and the parser has the last word.
    // The size test comes first because front() and back() must not be called on an empty string.
    return t.size() >= 2 && ((t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']'));
}

// On 1 the caller owns the document and must free it, in this file by handing it to a JsonDoc. On
// 0 the handle is 0, which the extract functions accept as "no document".
int32_t INT_ST_TryParseJsonText(const std::string& text, int32_t& doc) {
    doc = 0;
    if (!INT_ST_LooksLikeJson(text)) {
        return 0;
    }
    doc = W_JSON_ParseStringUtf8(plain::Trim(text));
    if (doc <= 0) {
        doc = 0;
        return 0;
    }
    return 1;
}

int32_t INT_ST_ParseResultJson(const std::string& text, int32_t& doc) {
    if (INT_ST_TryParseJsonText(text, doc) != 0) {
        return 1;
    }
    // Second try for JSON that arrived escaped. {\"question\":\"b\"} with its backslashes does not
    // parse, but the text function unescapes it to {"question":"b"}, keeps it because of the
    // answer key, and that parses.
    const std::string inner = INT_ST_TextOfJsonText(text);
    return INT_ST_LooksLikeJson(inner) ? INT_ST_TryParseJsonText(inner, doc) : 0;
}

// Escapes undone for at most three rounds (JSON text that was escaped once per layer it went through), then every
// line break written CR LF. The result is not trimmed again.
std::string INT_ST_NormalizeResultText(const std::string& text) {
    std::string t = plain::Trim(text);
    if (t.empty()) {
        return t;
    }
    for (int32_t round = 0; round < kUnescapeRounds; ++round) {
        const std::string next = HTP_WideToUtf8(W_JSON_UnescapeString(HTP_Utf8ToWide(t)));
        if (next == t) {
            break;
        }
        t = next;
    }
    // Reduced to LF first, so that an existing CR LF does not turn into CR CR LF. A multi-line
    // edit control needs the CR LF form to break lines.
    return plain::ReplaceAll(INT_LfOnly(t), "\n", "\r\n");
}

std::string INT_ST_StripThinking(const std::string& text) {
    if (plain::Trim(text).empty()) {
        return "";
    }
    // The blocks go before the text is split, since they can span many lines. "<think>" does not
    // match inside "<thinking>", so the two kinds need separate passes.
    std::string t = INT_RemoveBlocks(text, "<think>", "</think>");
    t = INT_RemoveBlocks(t, "<thinking>", "</thinking>");
    t = INT_RemoveBlocks(t, "```thinking", "```");
    t = INT_LfOnly(t);
    std::string joined;
    size_t start = 0;
    while (start < t.size()) {
        size_t end = t.find('\n', start);
        if (end == std::string::npos) {
            end = t.size();
        }
        const std::string line = t.substr(start, end - start);
        if (!INT_IsThinkingLine(line)) {
            // As long as nothing has been collected no break is added, which drops blank lines at
            // the start; blank lines between paragraphs are kept.
            joined += (joined.empty() ? "" : "\r\n") + line;
        }
        start = end + 1;
    }
    return plain::Trim(joined);
}

bool INT_ST_IsStructuralText(const std::string& text) {
    const std::string t = plain::Lower(plain::Trim(text));
    if (t.empty()) {
        // Empty text is not structure, so callers have to test for emptiness themselves. It also
        // protects front() at the end.
        return false;
    }
    // Must run before the bracket test: JSON that still carries a question or a final answer would
    // otherwise be thrown away as structure.
    for (const char* key : kAnswerKeys) {
        if (INT_HasKey(t, key)) {
            return false;
        }
    }
    if (INT_ST_LooksLikeJson(t) || INT_HasKey(t, "execution_count") || INT_HasKey(t, "executions")) {
        return true;
    }
    // Catches JSON surrounded by other text, where the outer characters are not brackets.
    if (INT_HasKey(t, "status") && t.find('{') != std::string::npos) {
        return true;
    }
    // An opening bracket without its partner at the end, as in JSON that was cut off.
    return t.front() == '{' || t.front() == '[';
}

std::string INT_ST_UnwrapStructuredText(const std::string& text) {
    std::string current = plain::Trim(text);
    if (!INT_ST_LooksLikeJson(current)) {
        return current;
    }
    for (int32_t round = 0; round < kUnwrapRounds; ++round) {
        int32_t handle = 0;
        if (INT_ST_TryParseJsonText(current, handle) == 0) {
            break;
        }
        const JsonDoc doc(handle);
        const std::string value = plain::Trim(INT_ST_ExtractDisplayText(doc.get()));
        // A document that yields nothing, or yields itself again apart from case, cannot be
        // unwrapped further. The current text is kept, so the caller gets the last useful layer.
        if (value.empty() || plain::Upper(value) == plain::Upper(current)) {
            break;
        }
        current = INT_ST_StripThinking(INT_ST_NormalizeResultText(value));
        // Stops at the first text that is more than structure. That can still be JSON when it has
        // an answer key.
        if (!INT_ST_IsStructuralText(current)) {
            break;
        }
    }
    return plain::Trim(current);
}

std::string INT_ST_TextOfJsonText(const std::string& text) {
    std::string current = plain::Trim(text);
    if (current.empty()) {
        return "";
    }
    for (int32_t round = 0; round < kJsonTextRounds && INT_ST_LooksLikeJson(current); ++round) {
        int32_t handle = 0;
        if (INT_ST_TryParseJsonText(current, handle) == 0) {
            break;
        }
        const JsonDoc doc(handle);
        const std::string value = plain::Trim(INT_ST_ExtractDisplayText(doc.get()));
        if (value.empty() || plain::Upper(value) == plain::Upper(current)) {
            break;
        }
        // Carried over without unescaping, as the next layer must still parse.
        // {"result":{"response":"{\"answer\":\"42\"}"}} gives {"answer":"42"} in the first round
        // and 42 in the second, where the loop ends.
        current = value;
    }
    // Escapes and thinking are removed only here, after the last layer. Text that was never JSON
    // skips the loop and gets just this cleaning.
    return plain::Trim(INT_AnswerOrEmpty(INT_ST_NormalizeResultText(current)));
}

std::string INT_ST_DisplayTextOfReply(const std::string& reply) {
    const std::string text = plain::Trim(INT_AnswerOrEmpty(INT_ST_TextOfJsonText(reply)));
    // The error text is a fallback, so a reply with both an answer and an error shows the answer.
    // For a reply that is not JSON the fallback is empty as well.
    return text.empty() ? plain::Trim(INT_ST_ErrorTextOfReply(reply)) : text;
}

// An error text that quotes a service's answer ("... body: {json}") gives the message inside that answer.
std::string INT_ST_ErrorTextOfReply(const std::string& reply) {
    int32_t handle = 0;
    if (INT_ST_TryParseJsonText(reply, handle) == 0) {
        return "";
    }
    std::string text;
    {
        const JsonDoc doc(handle);
        text = INT_ST_NormalizeResultText(INT_ST_ExtractErrorText(doc.get()));
    }
    const size_t body = plain::Lower(text).find("body:");
    if (body != std::string::npos) {
        // Skips the 5 characters of "body:". From HTTP 400, body: {"error":{"message":"bad
        // model"}} only "bad model" remains; a body that is not JSON replaces the whole text as it
        // stands.
        std::string rest = plain::Trim(text.substr(body + 5));
        int32_t inner = 0;
        if (INT_ST_TryParseJsonText(rest, inner) != 0) {
            const JsonDoc innerDoc(inner);
            rest = INT_ST_ExtractErrorText(innerDoc.get());
        }
        // A JSON body without a known error member leaves nothing, and then the full outer text is
        // kept.
        if (!rest.empty()) {
            text = rest;
        }
    }
    text = INT_ST_StripThinking(text);
    return INT_ST_IsStructuralText(text) ? "" : plain::Trim(text);
}

std::string INT_ST_ExtractDisplayText(int32_t doc) {
    return INT_FirstStep(doc, kDisplayPaths);
}

std::string INT_ST_ExtractErrorText(int32_t doc) {
    return INT_FirstStep(doc, kErrorPaths);
}

std::string INT_ST_ExtractStatus(int32_t doc) {
    // Lower-cased at the source, because the status lists are compared exactly.
    return plain::Lower(INT_First(doc, kStatusPaths));
}

// The last two paths count only when they hold JSON: a plain "response" is an answer, not a payload.
std::string INT_ST_ExtractPayloadText(int32_t doc, std::string& path) {
    std::string value = INT_First(doc, "", kPayloadPaths, path);
    if (!value.empty() || doc <= 0) {
        return value;
    }
    // INT_First has already cleared the path, so it is set only on a hit and stays empty if
    // neither member holds JSON.
    for (const char* p : kPayloadJsonOnlyPaths) {
        value = INT_Str(doc, p);
        if (!value.empty() && INT_ST_LooksLikeJson(value)) {
            path = p;
            return value;
        }
    }
    return "";
}

std::string INT_ST_ExtractQuestion(int32_t doc, std::string& path) {
    return INT_First(doc, "", kQuestionPaths, path);
}

std::string INT_ST_ExtractResumeToken(int32_t doc, std::string& path) {
    return INT_First(doc, "", kResumeTokenPaths, path);
}

std::string INT_ST_ExtractRequestId(int32_t doc, std::string& path) {
    return INT_First(doc, "", kRequestIdPaths, path);
}

std::string INT_ST_ExtractFinalAnswer(int32_t doc, std::string& path) {
    return INT_First(doc, "", kFinalAnswerPaths, path);
}

std::string INT_ST_ExtractExecutionOutput(int32_t doc, const std::string& elementPath, std::string& path) {
    // Needed for the empty element path, which returns without reaching INT_First.
    path.clear();
    return elementPath.empty() ? "" : INT_First(doc, elementPath, kExecutionOutputSuffixes, path);
}

std::string INT_ST_ExtractExecutionError(int32_t doc, const std::string& elementPath, std::string& path) {
    path.clear();
    return elementPath.empty() ? "" : INT_First(doc, elementPath, kExecutionErrorSuffixes, path);
}

std::string INT_ST_LastExecutionOutput(int32_t doc, const std::string& arrayPath) {
    // Backwards, because the latest settled execution carries the outcome of the run; an unsettled
    // one supplies text only if no settled one has any.
    return INT_ScanExecutions(doc, arrayPath, kLastOutputSuffixes, kSettledStatuses, true);
}

std::string INT_ST_FirstExecutionError(int32_t doc, const std::string& arrayPath) {
    // Forwards, because the first failure is usually the cause of later ones. For [completed with
    // message "ok", failed with "boom"] the scan passes over "ok" and returns "boom".
    return INT_ScanExecutions(doc, arrayPath, kExecutionErrorSuffixes, kFailureStatuses, false);
}

int32_t INT_ST_CopyExecutions(int32_t doc, const std::string& arrayPath, int32_t record) {
    const int32_t n = record > 0 ? INT_ArrayLength(doc, arrayPath) : 0;
    for (int32_t i = 0; i < n; ++i) {
        INT_CopyExecution(doc, arrayPath + "[" + std::to_string(i) + "]", i, record);
    }
    // The count is not written for an empty array; INT_ST_CanonicalizeExecutions tries the next
    // place and writes 0 once all are exhausted.
    if (n > 0) {
        W_JSON_ObjectSetNumberByPath(record, L"execution_count", n);
    }
    return n;
}

void INT_ST_CanonicalizeExecutions(int32_t replyDoc, int32_t semanticDoc, int32_t record) {
    // The first non-empty array wins and arrays are never merged, since the copies use the same
    // indexes and would overwrite each other. The reply's own executions go before those of the
    // payload.
    for (int32_t doc : {replyDoc, semanticDoc}) {
        for (const char* path : {"executions", "result.executions"}) {
            if (doc > 0 && INT_ST_CopyExecutions(doc, path, record) > 0) {
                return;
            }
        }
    }
    W_JSON_ObjectSetNumberByPath(record, L"execution_count", 0);
}

int32_t INT_ST_CanonicalizeResult(const std::string& source,
                                  const std::string& reply,
                                  const std::string& parentId,
                                  int32_t& record) {
    // The record belongs to the caller once 1 is returned; on failure the handle is 0 and there is
    // nothing to free.
    record = W_JSON_ParseStringUtf8("{}");
    if (record <= 0) {
        record = 0;
        return 0;
    }
    const std::string src = plain::Trim(source);
    const std::string text = plain::Trim(reply);
    const std::string parent = plain::Trim(parentId);
    // Only a result with a source or a parent gets an id. The query for the display text passes
    // neither and so leaves the sequence alone.
    if (!src.empty() || !parent.empty()) {
        INT_Set(record, "result_id", INT_ST_NewResultId());
    }
    INT_SetIfAny(record, "parent_result_id", parent);
    INT_SetIfAny(record, "source", src);
    INT_Set(record, "schema", "iqtools.ki_result.v1");
    INT_SetIfAny(record, "raw_payload", text);

    int32_t r = 0;
    // The return value is not needed: a reply that is plain text leaves r at 0, and all later
    // steps take that as a missing document.
    INT_ST_TryParseJsonText(text, r);
    const JsonDoc replyDoc(r);
    JsonDoc semanticDoc;
    if (r > 0) {
        // The caller's source has priority; the one named in the reply is used only in its absence
        // and does not lead to a result id.
        if (src.empty()) {
            INT_SetIfAny(record, "source", INT_Str(r, "source"));
        }
        std::string payloadPath;
        const std::string payload = plain::Trim(INT_ST_ExtractPayloadText(r, payloadPath));
        int32_t s = 0;
        // The path is recorded only if the payload really parsed, so its presence in the record
        // shows that a semantic document was used.
        if (!payload.empty() && INT_ST_TryParseJsonText(payload, s) != 0) {
            semanticDoc.reset(s);
            INT_Set(record, "semantic_payload_path", payloadPath);
        }
    }
    // Works without any document too: the reply Hello gives display_text "Hello", status
    // "completed" and kind "final_text", with no machine_text.
    INT_WriteReading(record, INT_Read(text, replyDoc.get(), semanticDoc.get()));
    INT_ST_CanonicalizeExecutions(replyDoc.get(), semanticDoc.get(), record);
    return 1;
}

std::string INT_ST_ResultStatusOf(const std::string& source, const std::string& reply) {
    return INT_MemberOf(source, reply, "status");
}

std::string INT_ST_ResultKindOf(const std::string& source, const std::string& reply) {
    return INT_MemberOf(source, reply, "kind");
}

bool INT_ST_ResultIsFailure(const std::string& source, const std::string& reply) {
    // The kind is tested first; only if it is not "error" is a second record built to look at the
    // status.
    return INT_ST_ResultKindOf(source, reply) == "error" ||
           INT_IsOneOf(INT_ST_ResultStatusOf(source, reply), kFailureStatuses);
}

std::string INT_ST_ResultDisplayTextOf(const std::string& reply) {
    int32_t handle = 0;
    // The empty source and parent keep this a pure query. The text is the one chosen by INT_Read,
    // so a question is returned ahead of an answer.
    if (INT_ST_CanonicalizeResult("", reply, "", handle) == 0) {
        return "";
    }
    const JsonDoc record(handle);
    return INT_Str(record.get(), "display_text");
}
