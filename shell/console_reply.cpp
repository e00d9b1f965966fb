// Reply readers of the console tool-call mode (see console_reply.h). Every reading parses its own copy of the text
// and frees it before it returns; only JSON string values count. Channel markers, escapes, answer keys and status
// words come from the IQ runtime's readers; what is kept here reads a reply differently from them.
#include "core/plain_text.h"
#include "shell/console_reply.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "ai/iq/iq_result_text.h"
#include "json/json.h"
#include "tools/registry/dispatch.h"
#include "json/json_doc.h"

namespace {

// Caps the unwrapping in INT_ConsoleReply_AnswerText; a reply nested deeper than six JSON layers
// is used as it stands after the sixth step.
constexpr int32_t kMaxUnwrapSteps = 6;
// The longest single sleep while waiting, so a message that arrives during a pause is dispatched
// after about 25 ms instead of at the end of the pause.
constexpr DWORD kPumpSliceMs = 25;

using plain::Lower;
using plain::Trim;
using plain::Upper;

// A parsed copy of a text, freed when it goes out of scope; 0 when the text is no JSON.
class ParsedText {
  public:
    // Empty text never reaches the parser; it gives handle 0, the same state as text that fails to
    // parse.
    explicit ParsedText(const std::string& text) : doc_(text.empty() ? 0 : W_JSON_ParseStringUtf8(text)) {}
    bool ok() const { return static_cast<bool>(doc_); }
    int32_t handle() const { return doc_.get(); }
    // The string at `path`; empty for a missing member or a value of another type.
    std::string At(const std::string& path) const {
        // The type is checked first so that a number or an object at the path reads as missing.
        // After a failed parse each path gives empty, so callers can chain fallbacks on At without
        // extra tests.
        if (!doc_ || W_JSON_GetTypeByPathUtf8(doc_.get(), path) != kJsonTypeString) {
            return std::string();
        }
        return W_JSON_GetStringByPathUtf8(doc_.get(), path);
    }

  private:
    JsonDoc doc_;
};

// The console's own reading of IQResult_IsMeaningfulBlock: its limits count bytes, not characters, so a block with
// multi-byte characters counts as long enough sooner.
bool IsMeaningfulBlock(const std::string& block) {
    const std::string text = Lower(Trim(IQResult_UnescapeText(block)));
    if (text.size() < 10) {
        return false;
    }
    // Catches short text that only talks about the markers, such as an instruction to put the
    // answer inside [BEG]. The needles are lower-case because the text was lower-cased above; from
    // 96 bytes on, such a block is accepted as possible content.
    const bool aboutMarkers = text.find("inside [beg]") != std::string::npos ||
                              text.find("inside [end]") != std::string::npos ||
                              text.find("between [beg]") != std::string::npos;
    if (aboutMarkers && text.size() < 96) {
        return false;
    }
    // Only ASCII letters and digits count towards the eight, so a block of punctuation such as
    // "..............." fails although it is long enough.
    const auto alnum = std::count_if(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    return alnum >= 8;
}

// The longest meaningful "[BEG]" .. "[END]" block, or empty; as IQResult_ExtractBegEnd, but "longest" is measured
// in bytes.
std::string ExtractBegEnd(const std::string& input) {
    const std::string text = IQResult_UnescapeText(IQResult_StripChannelMarkers(input));
    // The markers are searched in the upper-case copy but the block is cut from the original, so
    // the offsets hold only while Upper keeps the byte length.
    const std::string upper = Upper(text);
    std::string best;
    size_t from = 0;
    while ((from = upper.find("[BEG]", from)) != std::string::npos) {
        const size_t start = from + 5;
        const size_t end = upper.find("[END]", start);
        // Advances one byte past the start of this marker, not past its [END], so a second [BEG]
        // before the same [END] is tried too. "[BEG] x [BEG] y [END]" yields the candidates "x
        // [BEG] y" and "y".
        from += 1;
        if (end == std::string::npos) {
            continue;
        }
        const std::string block = IQResult_UnescapeText(Trim(text.substr(start, end - start)));
        // The strict comparison keeps the earliest of several blocks of equal length.
        if (IsMeaningfulBlock(block) && block.size() > best.size()) {
            best = block;
        }
    }
    return Trim(best);
}

// The status of a reply as written: "status", else "result.status", lower-cased and trimmed.
std::string RawStatus(const ParsedText& doc) {
    std::string status = Lower(Trim(doc.At("status")));
    if (status.empty()) {
        status = Lower(Trim(doc.At("result.status")));
    }
    return status;
}

std::string InnerText(const ParsedText& doc) {
    std::string inner = doc.At("content[0].text");
    if (inner.empty()) {
        inner = doc.At("result.content[0].text");
    }
    return IQResult_StripChannelMarkers(inner);
}

// Expects a word already trimmed and lower-cased, as RawStatus returns it. Synonyms collapse to
// one word, while failure words pass through unchanged so the caller can still tell "timeout" from
// "failed".
std::string NormalizeStatusWord(const std::string& status) {
    struct Row {
        std::initializer_list<const char*> words;
        const char* normalised;
    };
    const Row rows[] = {
        {{"ok", "completed", "complete", "success", "succeeded"}, "completed"},
        {{"partial", "partially_completed"}, "partial"},
        {{"processing", "pending", "running"}, "processing"},
    };
    for (const Row& row : rows) {
        for (const char* word : row.words) {
            if (status == word) {
                return row.normalised;
            }
        }
    }
    if (IQResult_IsActionRequired(status)) {
        return "action_required";
    }
    if (IQResult_IsFailureStatus(status)) {
        return status;
    }
    return "unknown";
}

// Dispatches the calling thread's messages for about `ms` milliseconds; a quit request is kept for the caller.
void PumpMessagesFor(int32_t ms) {
    // The unsigned difference from this start stays right even when the tick counter wraps to zero
    // during the wait.
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // PeekMessageW has already removed the quit message, so it is posted again for the
                // outer message loop; otherwise the request to quit would be lost. The pause ends
                // early in that case.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (static_cast<int64_t>(elapsed) >= ms) {
            return;
        }
        // Elapsed is below ms here, so the subtraction cannot wrap. With 10 ms left it sleeps 10,
        // with 500 left it sleeps 25 and looks at the queue again.
        Sleep(std::min<DWORD>(static_cast<DWORD>(ms) - elapsed, kPumpSliceMs));
    }
}

// One in-process "IQTools::GetResult" call; empty when the dispatcher produced nothing.
std::string PollTask(const std::string& arguments) {
    const JsonDoc request(W_JSON_ParseString(L"{}"));
    if (!request) {
        return std::string();
    }
    std::string reply;
    // A non-zero result from either setter means failure. The arguments go in as raw JSON so that
    // they form an object, not a quoted string.
    if (W_JSON_SetStringByPath(request.get(), L"params.name", L"IQTools::GetResult") != 0 ||
        W_JSON_SetRawJsonByPath(request.get(), L"params.arguments", W_JSON_Utf8ToWString(arguments)) != 0) {
        return std::string();
    }
    const JsonDoc result(DispatchToolsCall(request.get()));
    if (result) {
        // The text is copied into reply while result still owns the document, which is freed on
        // return.
        reply = W_JSON_ToUtf8View(result.get(), 0, 0);
    }
    return reply;
}

}  // namespace

std::string INT_ConsoleReply_Status(const std::string& reply) {
    const std::string text = IQResult_StripChannelMarkers(reply);
    if (text.empty()) {
        return std::string();
    }
    const ParsedText doc(text);
    if (!doc.ok()) {
        return "unknown";
    }
    std::string status = RawStatus(doc);
    // When the content text is not JSON, inner is not ok and the outer status stands. An outer
    // "ok" around an inner "running" gives "processing", so a delivered envelope is not mistaken
    // for a finished task.
    const ParsedText inner(InnerText(doc));
    if (inner.ok()) {
        const std::string innerStatus = RawStatus(inner);
        if (!innerStatus.empty()) {
            status = innerStatus;
        }
    }
    return NormalizeStatusWord(status);
}

// Both outputs are cleared first, so nothing from an earlier call survives. The result depends on
// the id alone: 1 can come with an empty status.
int32_t INT_ConsoleReply_ParseTask(const std::string& reply, std::string& taskId, std::string& status) {
    taskId.clear();
    status.clear();
    if (Trim(reply).empty()) {
        return 0;
    }
    const ParsedText doc(Trim(reply));
    if (!doc.ok()) {
        return 0;
    }
    taskId = Trim(doc.At("task_id"));
    status = Lower(Trim(doc.At("status")));
    if (taskId.empty()) {
        taskId = Trim(doc.At("result.task_id"));
    }
    if (status.empty()) {
        status = Lower(Trim(doc.At("result.status")));
    }
    // One missing value is enough to look inside, and then inner values replace outer ones already
    // found. An outer "completed" without an id, around {"task_id":"7","status":"running"}, gives
    // 7 and "running".
    if (taskId.empty() || status.empty()) {
        const std::string innerText = Trim(doc.At("content[0].text"));
        const ParsedText inner(innerText);
        if (inner.ok()) {
            const std::string innerId = Trim(inner.At("task_id"));
            const std::string innerStatus = Lower(Trim(inner.At("status")));
            taskId = innerId.empty() ? taskId : innerId;
            status = innerStatus.empty() ? status : innerStatus;
        }
    }
    return taskId.empty() ? 0 : 1;
}

std::string INT_ConsoleReply_AnswerText(const std::string& reply) {
    std::string text = IQResult_StripChannelMarkers(reply);
    if (text.empty()) {
        return std::string();
    }
    for (int32_t step = 0; step < kMaxUnwrapSteps && IQResult_LooksLikeJson(text); ++step) {
        const ParsedText doc(text);
        if (!doc.ok()) {
            break;
        }
        const std::string next = IQResult_StripChannelMarkers(IQResult_TextFromDoc(doc.handle()));
        // Stops when a step finds no text or returns the same text apart from case, so the last
        // usable layer is kept.
        if (next.empty() || Lower(next) == Lower(text)) {
            break;
        }
        text = next;
    }
    const std::string unwrappedBlock = ExtractBegEnd(text);
    // The whole reply is searched as well, because unwrapping follows one text per layer and may
    // pass by a block held elsewhere. On equal length the unwrapped block wins.
    const std::string replyBlock = ExtractBegEnd(reply);
    const std::string& block = replyBlock.size() > unwrappedBlock.size() ? replyBlock : unwrappedBlock;
    return block.empty() ? text : block;
}

std::string INT_ConsoleReply_Truncate(const std::string& text, int32_t limit) {
    if (limit <= 0) {
        return std::string();
    }
    if (text.size() <= static_cast<size_t>(limit)) {
        return text;
    }
    // Reserves 120 bytes for the note when at least 64 bytes of text would remain. A 1500-byte
    // text with limit 1000 keeps 880 and reports 620 dropped; with limit 150 it keeps 150 and the
    // note comes on top.
    const size_t keep = limit - 120 < 64 ? static_cast<size_t>(limit) : static_cast<size_t>(limit - 120);
    return text.substr(0, keep) + "\r\n[...truncated " + std::to_string(text.size() - keep) +
           " chars for transport...]";
}

std::string INT_ConsoleReply_EscapeControlChars(const std::string& input) {
    std::string text = input;
    // Backslashes must be doubled first; done later, this would also double the ones that the
    // following replacements add.
    text = plain::ReplaceAll(text, "\\", "\\\\");
    text = plain::ReplaceAll(text, "\"", "\\\"");
    text = plain::ReplaceAll(text, "\r\n", "\\r\\n");
    text = plain::ReplaceAll(text, "\r", "\\r");
    text = plain::ReplaceAll(text, "\n", "\\n");
    return text;
}

int32_t INT_ConsoleReply_IsFailureStatus(const std::string& status) {
    return IQResult_IsFailureStatus(status) ? 1 : 0;
}

std::string INT_ConsoleReply_WaitForTask(const std::string& taskId, int32_t maxSeconds) {
    const std::string id = Trim(taskId);
    if (id.empty()) {
        return std::string();
    }
    // Each poll is followed by a pause of about two seconds, so the number of polls stands for the wait.
    const int32_t pollLimit = maxSeconds <= 0 ? 0 : std::max(1, maxSeconds / 2);
    // A limit of 90 seconds gives 45 polls and a limit of 1 gives one. The time spent inside the
    // polls themselves is not counted.
    const std::string arguments = "{\"task_id\":\"" + W_JSON_EscapeStringUtf8(id) + "\"}";
    std::string last;
    for (int32_t polls = 1;; ++polls) {
        const std::string reply = PollTask(arguments);
        if (!reply.empty()) {
            // An empty poll leaves the previous reply in place, so a passing failure does not lose
            // the last known state.
            last = reply;
        }
        std::string foundId;
        std::string status;
        if (INT_ConsoleReply_ParseTask(last, foundId, status) != 0) {
            if (status == "completed") {
                // A completed outer task can still carry an answer whose own status is processing;
                // polling then goes on. A plain-text answer reads as "unknown" and ends the wait.
                const std::string inner = INT_ConsoleReply_Status(INT_ConsoleReply_AnswerText(last));
                if (inner != "processing") {
                    break;
                }
            } else if (status == "failed" || status == "not_found") {
                break;
            }
        } else {
            // Reached when no task id can be read from the reply, so a final status is looked for
            // in the raw text. The match is exact apart from case and expects no space after the
            // colon.
            const std::string lower = Lower(last);
            if (lower.find("\"status\":\"completed\"") != std::string::npos ||
                lower.find("\"status\":\"failed\"") != std::string::npos ||
                lower.find("\"status\":\"not_found\"") != std::string::npos) {
                break;
            }
        }
        // Tested before the pause, so the last permitted poll returns at once and does not wait
        // two more seconds.
        if (pollLimit > 0 && polls >= pollLimit) {
            break;
        }
        PumpMessagesFor(kTaskPollPauseMs);
    }
    return last;
}
