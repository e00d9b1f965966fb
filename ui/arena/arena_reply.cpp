// Reply cleaning of the dialog arena. No state: every routine works on its arguments, on the caller's thread (a
// slot's worker or the arena window's thread).
//
// Markers are found in an ASCII upper-cased copy of the text: ASCII case mapping keeps every byte where it was, so
// a position found in the copy cuts the UTF-8 text itself, whatever non-Latin text the reply holds.
#include "ui/arena/arena_reply.h"

#include <windows.h>

#include <initializer_list>

#include "ai/iq/iq_result_text.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "ui/arena/arena_speech.h"

using plain::Lower;
using plain::TrimWhite;
using plain::Upper;

namespace {

constexpr size_t kDetailMaxChars = 420;
constexpr size_t kReplyMaxChars = 400000;
constexpr int32_t kJsonString = 3;
constexpr int32_t kJsonNumber = 4;

const char* const kThinkWords[] = {"think", "thinking", "thought", "reason", "analysis", "ponder", "cogitate"};

bool INT_Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The first maxChars characters followed by the suffix when the text is longer; a character outside the basic
// plane is never split.
std::string INT_DialogCut(const std::string& text, size_t maxChars, const char* suffix) {
    if (text.size() <= maxChars)
        return text;  // no more characters than bytes
    const std::wstring wide = plain::Wide(text);
    if (wide.size() <= maxChars)
        return text;
    size_t n = maxChars;
    if (n > 0 && IS_HIGH_SURROGATE(wide[n - 1]))
        --n;
    return plain::Utf8(wide.substr(0, n)) + suffix;
}

JsonDoc INT_ParseJson(const std::string& text) {
    return JsonDoc(W_JSON_ParseStringUtf8(text));
}

// A string member as it stands, a number member as its text; empty for anything else.
std::string INT_TextAt(const JsonDoc& doc, const std::string& path) {
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc.get(), path);
    if (type == kJsonString)
        return W_JSON_GetStringByPathUtf8(doc.get(), path);
    if (type == kJsonNumber)
        return W_JSON_GetNumberByPathUtf8(doc.get(), path);
    return std::string();
}

std::string INT_FirstText(const JsonDoc& doc, std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        const std::string text = TrimWhite(INT_TextAt(doc, path));
        if (!text.empty())
            return text;
    }
    return std::string();
}

bool INT_SameIgnoringCase(const std::string& a, const std::string& b) {
    return Upper(a) == Upper(b);
}

// The message of a failure payload, with its code in brackets; a message that is itself a payload is read again.
std::string INT_MessageResult(std::string message, const std::string& code, const std::string& source) {
    if (DialogForm_LooksLikeJson(message) && !INT_SameIgnoringCase(message, source))
        message = DialogForm_ErrorDetail(message);
    return code.empty() ? message : message + " [" + code + "]";
}

// The provider's message inside the body that an HTTP failure text quotes after "BODY:"; empty when none.
std::string INT_BodyMessage(const std::string& text) {
    const size_t at = Upper(text).find("BODY:");
    if (at == std::string::npos)
        return std::string();
    std::string body = TrimWhite(text.substr(at + 5));
    const size_t tail = Upper(body).find("): ERROR");
    if (tail != std::string::npos)
        body = TrimWhite(body.substr(0, tail));
    if (!DialogForm_LooksLikeJson(body))
        return std::string();
    const JsonDoc doc = INT_ParseJson(body);
    if (!doc)
        return std::string();
    const std::string message = INT_FirstText(doc, {"error.message", "error.metadata.raw", "metadata.raw"});
    return message.empty() ? message : INT_MessageResult(message, TrimWhite(INT_TextAt(doc, "error.code")), body);
}

// The message of a whole JSON failure payload; empty when it names none.
std::string INT_PayloadMessage(const std::string& text) {
    const JsonDoc doc = INT_ParseJson(text);
    if (!doc)
        return std::string();
    std::string message = INT_FirstText(
        doc, {"error.message", "error.metadata.raw", "metadata.raw", "message", "detail", "error_description", "error",
              "result.error", "result.message", "executions[0].result.error.message", "executions[0].result.error",
              "executions[0].result.message", "executions[0].error_message"});
    if (message.empty()) {
        const std::string nested = INT_TextAt(doc, "executions[0].error");
        if (!nested.empty() && !INT_SameIgnoringCase(nested, text))
            message = DialogForm_ErrorDetail(nested);
    }
    if (message.empty())
        return message;
    std::string code = TrimWhite(INT_TextAt(doc, "error.code"));
    if (code.empty())
        code = TrimWhite(INT_TextAt(doc, "code"));
    return INT_MessageResult(message, code, text);
}

// Removes every block from "<word>" to the next "</word>" (any case) after it, recording its inner text.
void INT_TakeTagBlocks(std::string& text, const std::string& word, DialogThinkingSplit& split) {
    const std::string open = "<" + word + ">";
    const std::string close = "</" + word + ">";
    for (;;) {
        const std::string lower = Lower(text);
        const size_t start = lower.find(open);
        if (start == std::string::npos)
            return;
        const size_t end = lower.find(close, start + open.size());
        if (end == std::string::npos)
            return;
        const std::string inner = TrimWhite(text.substr(start + open.size(), end - start - open.size()));
        if (!split.thinking.empty())
            split.thinking += "\r\n---\r\n";
        split.thinking += "[" + Upper(word) + "]\r\n" + inner;
        text.erase(start, end + close.size() - start);
        ++split.count;
    }
}

// The reasoning member of a JSON reply, headed "[REASONING]"; false when the reply has none.
bool INT_SplitJsonReasoning(const std::string& trimmed, DialogThinkingSplit& split) {
    const JsonDoc doc = INT_ParseJson(trimmed);
    if (!doc)
        return false;
    const std::string reasoning =
        INT_FirstText(doc, {"thinking", "reasoning", "reasoning_content", "executions[0].thinking",
                            "executions[0].reasoning", "executions[0].reasoning_content", "result.thinking",
                            "result.reasoning", "result.reasoning_content", "result.executions[0].thinking",
                            "result.executions[0].reasoning", "result.executions[0].reasoning_content",
                            "choices[0].message.reasoning", "choices[0].message.reasoning_content"});
    if (reasoning.empty())
        return false;
    split.thinking = "[REASONING]\r\n" + reasoning;
    split.clean = TrimWhite(IQResult_ExtractText(trimmed));
    split.count = 1;
    return true;
}

bool INT_NamesHttpFailure(const std::string& text) {
    const std::string upper = Upper(text);
    return INT_Has(upper, "HTP_REQUEST (URL:") || INT_Has(upper, "HTTP STATUS CODE");
}

// "[status] " + the diagnostic of the failure message a JSON result holds; empty when it holds none.
std::string INT_FailureEnvelope(const std::string& raw) {
    if (!DialogForm_LooksLikeJson(raw))
        return std::string();
    const JsonDoc doc = INT_ParseJson(raw);
    if (!doc)
        return std::string();
    const std::string message = INT_FirstText(doc, {"executions[0].error", "error.message", "error", "message"});
    if (message.empty())
        return message;
    std::string status = Lower(TrimWhite(INT_TextAt(doc, "status")));
    if (status.empty())
        status = "failed";
    return "[" + status + "] " + DialogForm_ErrorDetail(message);
}

}  // namespace

bool DialogForm_LooksLikeJson(const std::string& text) {
    const std::string t = TrimWhite(text);
    if (t.size() < 2)
        return false;
    return (t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']');
}

bool DialogForm_LooksLikeExecTrace(const std::string& text) {
    const std::string upper = Upper(TrimWhite(text));
    if (INT_Has(upper, "\"EXECUTION_COUNT\"") || INT_Has(upper, "'EXECUTION_COUNT'"))
        return true;
    if (INT_Has(upper, "\"EXECUTIONS\"") && INT_Has(upper, "HTP_REQUEST (URL:"))
        return true;
    return INT_Has(upper, "IQ_EXEC_MODE_APPLIED") && INT_Has(upper, "USE_DIRECT_LM");
}

// Arena texts stay UTF-8 from the model to the controls, so no code-page step follows the unescaping.
std::string DialogForm_DecodeReplyText(const std::string& text) {
    return text.empty() ? text : W_JSON_UnescapeStringUtf8(text);
}

// First match wins; every recursion works on a shorter, different text, so it ends. A JSON payload is parsed as it
// came: undoing its escapes first would break every string that holds a quote, a nested payload above all.
std::string DialogForm_ErrorDetail(const std::string& text) {
    const std::string trimmed = TrimWhite(text);
    const std::string t = DialogForm_LooksLikeJson(trimmed) ? trimmed : TrimWhite(DialogForm_DecodeReplyText(trimmed));
    if (t.empty())
        return "No response payload returned.";
    const std::string upper = Upper(t);
    if (upper == "UNKNOWN ERROR" || upper == "UNKNOWN ERROR." || upper == "[FAILED] UNKNOWN ERROR.")
        return "No diagnostic details returned by executor.";
    const std::string bodyMessage = INT_BodyMessage(t);
    if (!bodyMessage.empty())
        return bodyMessage;
    if (INT_Has(upper, "HTTP STATUS CODE 415") || INT_Has(upper, "UNSUPPORTED MEDIA TYPE"))
        return "HTTP 415 Unsupported Media Type. POST requests must use application/json.";
    const bool json = DialogForm_LooksLikeJson(t);
    if (json) {
        const std::string message = INT_PayloadMessage(t);
        if (!message.empty())
            return message;
    }
    if (json || INT_Has(upper, "\"EXECUTION_COUNT\""))
        return "Request failed. See log window for raw JSON details.";
    return INT_DialogCut(t, kDetailMaxChars, "...");
}

// An opening tag without a closing tag after it stays in the text, and so ends the loop.
std::string DialogForm_StripThinkTags(const std::string& text) {
    std::string t = text;
    for (;;) {
        const std::string upper = Upper(t);
        const size_t start = upper.find("<THINK>");
        if (start == std::string::npos)
            break;
        const size_t end = upper.find("</THINK>", start + 7);
        if (end == std::string::npos)
            break;
        t.erase(start, end + 8 - start);
    }
    t = plain::ReplaceAll(t, "<think/>", "");
    t = plain::ReplaceAll(t, "<THINK/>", "");
    return TrimWhite(t);
}

DialogThinkingSplit DialogForm_SplitThinking(const std::string& raw) {
    DialogThinkingSplit split;
    split.clean = raw;
    const std::string trimmed = TrimWhite(raw);
    if (!trimmed.empty() && (DialogForm_LooksLikeJson(trimmed) || DialogForm_LooksLikeExecTrace(trimmed)) &&
        INT_SplitJsonReasoning(trimmed, split))
        return split;
    std::string text = raw;
    for (const char* word : kThinkWords)
        INT_TakeTagBlocks(text, word, split);
    for (const char* word : kThinkWords) {
        text = plain::ReplaceAll(text, "<" + std::string(word) + "/>", "");
        text = plain::ReplaceAll(text, "<" + Upper(word) + "/>", "");
    }
    split.clean = TrimWhite(text);
    return split;
}

std::string DialogForm_ExtractReplyText(const std::string& raw) {
    const std::string r = TrimWhite(raw);
    std::string candidate = TrimWhite(IQResult_ExtractText(r));
    if (DialogForm_LooksLikeJson(candidate) || DialogForm_LooksLikeExecTrace(candidate) ||
        INT_Has(Upper(candidate), "ALL EXECUTORS FAILED"))
        candidate.clear();
    if (!candidate.empty() && INT_NamesHttpFailure(candidate))
        candidate = "[failed] " + DialogForm_ErrorDetail(candidate);
    if (candidate.empty())
        candidate = INT_FailureEnvelope(r);
    if (candidate.empty())
        candidate = "[failed] " + DialogForm_ErrorDetail(r);
    candidate = DialogForm_DecodeReplyText(candidate);
    candidate = plain::ReplaceAll(candidate, "\\r\\n", "\r\n");
    candidate = plain::ReplaceAll(candidate, "\\n", "\r\n");
    candidate = plain::ReplaceAll(candidate, "\\t", " ");
    return INT_DialogCut(DialogForm_StripThinkTags(candidate), kReplyMaxChars, "");
}

std::string DialogForm_CleanReply(const std::string& reply, const std::string& error) {
    std::string r = TrimWhite(reply);
    const std::string e = TrimWhite(error);
    if (DialogForm_LooksLikeJson(r) || DialogForm_LooksLikeExecTrace(r))
        r = DialogForm_ExtractReplyText(r);
    if (!r.empty() && INT_NamesHttpFailure(r))
        r = "[error] " + DialogForm_ErrorDetail(r);
    if (r.empty())
        r = e.empty() ? "[no response]" : "[error] " + DialogForm_ErrorDetail(e);
    const std::string spoken = TrimWhite(DialogForm_SpokenPart(r));
    return spoken.empty() ? r : spoken;
}
