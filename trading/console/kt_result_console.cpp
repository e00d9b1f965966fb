// Result console and trade-result search. The console keeps no state besides its control's text; the search frees
// every document it parses before it returns.
#include "trading/console/kt_result_console.h"

#include <vector>

#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_task_fields.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_micro.h"
#include "json/json_doc.h"

namespace {

// Turns answer text into readable console lines and digs a trading decision out of answers that
// may be wrapped, escaped or surrounded by prose. Text for the console is cleaned, widened to
// UTF-16 and written back as the control's whole content, then cut when it grows too long. The
// decision search calls itself on each unwrapped form of the text, one level deeper each time,
// until a document with a decision turns up or the depth limit is reached. The pair selection
// builds on both: it takes the pair from the decision found, checks it against the whitelist and
// reports in the console.
constexpr size_t kConsoleMaxChars = 200000;
// Keeping well below the maximum leaves about 80000 characters of room after a cut, so a full
// console is not cut again on each append.
constexpr size_t kConsoleKeepChars = 120000;
// Depths 0 to 6 are searched; this bounds the recursion when an answer keeps unwrapping into
// something new.
constexpr int32_t kMaxSearchDepth = 7;
constexpr int32_t kMaxChannelPasses = 4;
const wchar_t kTrimNote[] = L"[... older result lines trimmed for responsiveness ...]\r\n";

// The order is the precedence: the first path with a non-blank string is the one searched further,
// and later ones are not tried.
const char* const kAnswerFields[] = {"result_raw",
                                     "response_raw",
                                     "executions[0].response_raw",
                                     "result.executions[0].response_raw",
                                     "response_text",
                                     "result.response_text",
                                     "executions[0].response",
                                     "result.executions[0].response",
                                     "response",
                                     "result.response",
                                     "result.final_text",
                                     "final_text",
                                     "result.pipeline_final_text",
                                     "pipeline_final_text",
                                     "content[0].text",
                                     "result.content[0].text"};

// Keeps the text after a "<|message|>" marker and drops leading "<|...|>" channel headers, at most four passes.
std::string StripChannelMarkers(const std::string& input) {
    std::string text = plain::Trim(input);
    for (int32_t pass = 0; pass < kMaxChannelPasses; ++pass) {
        std::string next = text;
        // The offset found in the lowercased copy is applied to the original, so lowercasing must
        // not shift bytes. For "<|channel|>final<|message|>{...}" the text after the 11-character
        // marker, "{...}", remains. Without that marker, "<|start|>assistant" becomes "assistant".
        const size_t message = plain::Lower(next).find("<|message|>");
        if (message != std::string::npos) {
            next = plain::Trim(next.substr(message + 11));
        }
        while (plain::StartsWith(next, "<|") && next.find("|>") != std::string::npos) {
            next = plain::Trim(next.substr(next.find("|>") + 2));
        }
        if (next == text) {
            break;
        }
        text = next;
    }
    return text;
}

// Literal escapes for CR LF, LF and TAB (also with doubled backslashes) become the characters.
std::string UnescapeText(std::string text) {
    // Order matters here. Doubled backslashes go first, or the single form would match their
    // second half and leave a stray backslash. The CR LF pair goes before the lone LF, or a
    // literal CR escape would be left in the text.
    text = plain::ReplaceAll(text, "\\\\r\\\\n", "\r\n");
    text = plain::ReplaceAll(text, "\\r\\n", "\r\n");
    text = plain::ReplaceAll(text, "\\\\n", "\n");
    text = plain::ReplaceAll(text, "\\n", "\n");
    text = plain::ReplaceAll(text, "\\\\t", "\t");
    text = plain::ReplaceAll(text, "\\t", "\t");
    return text;
}

std::string Utf8FromWide(const std::wstring& text) {
    return plain::Utf8(text);
}

std::wstring ControlText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    if (length <= 0) {
        return std::wstring();
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    return std::wstring(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

bool IsLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The last 120000 characters from their first line start, behind the note line. A tail with no line break that
// leaves text after it (one long line) is kept from the cut itself, less a low surrogate whose high half fell
// before the cut, so that trimming never empties the console nor leaves half a character.
std::wstring CutToLimit(const std::wstring& text) {
    if (text.size() <= kConsoleMaxChars) {
        return text;
    }
    // For 200500 characters the cut falls at 80500. If the first line break in the tail is at 40,
    // 42 more characters go and 119958 stay behind the note.
    std::wstring tail = text.substr(text.size() - kConsoleKeepChars);
    const size_t lineEnd = tail.find(L"\r\n");
    if (lineEnd != std::wstring::npos && lineEnd + 2 < tail.size()) {
        tail.erase(0, lineEnd + 2);
    } else if (IsLowSurrogate(tail.front())) {
        tail.erase(0, 1);
    }
    return kTrimNote + tail;
}

void SetTextCaretAtEnd(HWND edit, const std::wstring& text) {
    SetWindowTextW(edit, text.c_str());
    // Setting the text puts the caret back at the start, so an empty selection at the end is made
    // and scrolled into view to keep the newest line visible.
    const LPARAM end = static_cast<LPARAM>(GetWindowTextLengthW(edit));
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

// The trade result of a parsed document, "" when it holds no decision: the text itself when it carries a
// "trade_result" with a decision or side, the text wrapped when the decision sits at its top.
std::string DecisionOf(int32_t doc, const std::string& text, bool lookUnderResult) {
    // The text must be the one the document was parsed from, because it is returned or wrapped as
    // it stands. A "trade_result" wins over a decision at the top, and "intent" counts only at the
    // top.
    if (!INT_KT_JsonTextAt(doc, "trade_result.decision").empty() ||
        !INT_KT_JsonTextAt(doc, "trade_result.side").empty()) {
        return text;
    }
    if (!INT_KT_JsonTextAt(doc, "decision").empty() || !INT_KT_JsonTextAt(doc, "side").empty() ||
        !INT_KT_JsonTextAt(doc, "intent").empty()) {
        return "{\"trade_result\":" + text + "}";
    }
    if (lookUnderResult && (!INT_KT_JsonTextAt(doc, "result.trade_result.decision").empty() ||
                            !INT_KT_JsonTextAt(doc, "result.trade_result.side").empty())) {
        // Here the decision is just a part of the text, so the object is written out again from
        // the document instead of wrapping the whole text.
        return "{\"trade_result\":" + Utf8FromWide(W_JSON_GetObjectAsString(doc, L"result.trade_result")) + "}";
    }
    return std::string();
}

// Searches a rewritten form of the text one level deeper, when the rewrite changed it.
std::string SearchRewritten(const std::string& text, const std::string& rewritten, int32_t depth) {
    // The caller passes trimmed text, so both sides compare alike. A rewrite that differs in
    // letter case alone counts as unchanged; without this test the same text would be searched
    // again down to the depth limit.
    if (plain::Trim(rewritten).empty() || plain::Upper(plain::Trim(rewritten)) == plain::Upper(text)) {
        return std::string();
    }
    return INT_KT_ExtractTradeResultAt(rewritten, depth + 1);
}

std::string BracesFallback(const std::string& text) {
    // Takes the span from the first opening to the last closing brace: 'Go {"decision":"BUY"} now'
    // yields the object, which is then wrapped. With several objects in the prose the span
    // includes everything between them, and the parse decides whether it is usable.
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || open >= close) {
        return std::string();
    }
    const std::string part = text.substr(open, close - open + 1);
    const JsonDoc doc(W_JSON_ParseStringUtf8(part));
    if (!doc) {
        return std::string();
    }
    return DecisionOf(doc.get(), part, false);
}

// For a JSON document `text`: its decision in `found`, else its first answer field in `field`. False when the text
// is no JSON document.
bool ReadDecisionDocument(const std::string& text, std::string& found, std::string& field) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (!doc) {
        return false;
    }
    found = DecisionOf(doc.get(), text, true);
    for (const char* path : kAnswerFields) {
        // Answer fields are read only while there is no decision, so at most one of the two
        // outputs is filled.
        if (!found.empty() || !field.empty()) {
            break;
        }
        field = INT_KT_JsonTextAt(doc.get(), path);
    }
    return true;
}

}  // namespace

std::string INT_KT_CleanConsoleText(const std::string& input) {
    const std::string trimmed = plain::Trim(input);
    std::string text = IQResult_ExtractText(trimmed);
    // When no answer text can be extracted, the input itself is shown.
    if (text.empty()) {
        text = trimmed;
    }
    if (text.empty()) {
        return std::string();
    }
    text = StripChannelMarkers(text);
    text = plain::ReplaceAll(text, "```json", "");
    text = plain::ReplaceAll(text, "```text", "");
    text = plain::ReplaceAll(text, "```", "");
    text = plain::ReplaceAll(text, "\\r\\n", "\r\n");
    text = plain::ReplaceAll(text, "\\n", "\r\n");
    text = plain::ReplaceAll(text, "\\t", "    ");
    text = plain::ReplaceAll(text, "\\\"", "\"");
    // An edit control shows a bare LF as no line break at all, so every line end becomes CR LF.
    text = plain::ReplaceAll(text, "\r\n", "\n");
    // The pairs were folded to a bare LF first; expanding directly would turn CR LF into CR CR LF.
    text = plain::ReplaceAll(text, "\n", "\r\n");
    text = plain::ReplaceAll(text, "\r\n\r\n\r\n", "\r\n\r\n");
    text = plain::ReplaceAll(text, "\r\r", "\r");
    for (char& c : text) {
        // The unsigned copy matters: as signed values the bytes of non-ASCII UTF-8 characters
        // would be below 32 and be blanked.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 && c != '\t' && c != '\n' && c != '\r') {
            c = ' ';
        }
    }
    text = plain::TrimWhite(text);
    // Repeats until nothing changes, because one replacement can leave a new run of three breaks.
    // However many blank lines arrive in a row, one is left.
    for (std::string before; before != text;) {
        before = text;
        text = plain::ReplaceAll(text, "\r\n\r\n\r\n", "\r\n\r\n");
    }
    return plain::TrimWhite(text);
}

void INT_KT_AppendResult(HWND window, const std::string& text) {
    HWND edit = window != nullptr ? GetDlgItem(window, kKtResultConsoleId) : nullptr;
    if (edit == nullptr) {
        return;
    }
    const std::string line = INT_KT_CleanConsoleText(text);
    if (plain::Trim(line).empty()) {
        return;
    }
    // The console is rewritten whole: the old text is read, the new one joined on with a line
    // break, and the result set again. The limit is applied afterwards, to what the control then
    // holds.
    std::wstring all = ControlText(edit);
    if (!all.empty()) {
        all += L"\r\n";
    }
    all += plain::Wide(line);
    SetTextCaretAtEnd(edit, all);
    INT_KT_TrimConsoleEdit(edit);
}

void INT_KT_SetResultText(HWND window, const std::string& text) {
    HWND edit = window != nullptr ? GetDlgItem(window, kKtResultConsoleId) : nullptr;
    if (edit != nullptr) {
        // Unlike an append, a blank text is not ignored here: it empties the console. The cut is
        // made before the text reaches the control.
        SetTextCaretAtEnd(edit, CutToLimit(plain::Wide(INT_KT_CleanConsoleText(text))));
    }
}

void INT_KT_TrimConsoleEdit(HWND edit) {
    // The length is asked first so that the text is copied out only when a cut is due.
    if (edit == nullptr || static_cast<size_t>(GetWindowTextLengthW(edit)) <= kConsoleMaxChars) {
        return;
    }
    SetTextCaretAtEnd(edit, CutToLimit(ControlText(edit)));
}

void INT_KT_CopyResultToClipboard(HWND window) {
    HWND edit = window != nullptr ? GetDlgItem(window, kKtResultConsoleId) : nullptr;
    const std::wstring text = edit != nullptr ? ControlText(edit) : std::wstring();
    // An empty console returns before the clipboard is opened, so its present content survives.
    // Once it is open, each path below must reach CloseClipboard, or other programs stay locked
    // out.
    if (text.empty() || !OpenClipboard(window)) {
        return;
    }
    EmptyClipboard();
    // CF_UNICODETEXT needs the terminating null, hence one character more than the text.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* data = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (data != nullptr) {
        memcpy(data, text.c_str(), bytes);
        GlobalUnlock(memory);
        // After a successful call the system owns the memory and it must not be freed here; it
        // also has to be unlocked before it is handed over.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
            GlobalFree(memory);  // the clipboard did not take ownership
        }
    } else if (memory != nullptr) {
        GlobalFree(memory);
    }
    CloseClipboard();
}

std::string INT_KT_ExtractTradeResult(const std::string& text) {
    return INT_KT_ExtractTradeResultAt(text, 0);
}

// Tries the cheapest unwrapping first and stops at the first decision. Each rewritten or nested
// text goes through all the steps again at depth + 1, so layers of wrapping come off one by one,
// in whatever order they were applied.
std::string INT_KT_ExtractTradeResultAt(const std::string& input, int32_t depth) {
    const std::string text = plain::Trim(input);
    if (text.empty() || depth >= kMaxSearchDepth) {
        return std::string();
    }
    // 1.-2. the best answer text, then the text itself, unwrapped
    std::string found = SearchRewritten(text, UnescapeText(StripChannelMarkers(IQResult_ExtractText(text))), depth);
    if (found.empty()) {
        // The extracted answer may have dropped the part with the decision, so the full text gets
        // the same stripping and unescaping.
        found = SearchRewritten(text, UnescapeText(StripChannelMarkers(text)), depth);
    }
    if (!found.empty()) {
        return found;
    }
    // 3.-5. a JSON document: its decision, else the first answer field searched one level deeper
    std::string field;
    // Parses the text as it came, since unescaping can put raw line breaks inside JSON strings and
    // spoil a valid document. For a document whose "response" string holds {"decision":"BUY"},
    // this step passes that string on and the next level returns
    // {"trade_result":{"decision":"BUY"}}.
    if (ReadDecisionDocument(text, found, field)) {
        if (found.empty() && !field.empty()) {
            found = INT_KT_ExtractTradeResultAt(field, depth + 1);
        }
        // A document that yields no decision still goes on to the brace search.
        if (!found.empty()) {
            return found;
        }
    }
    // 6. a decision object embedded in prose
    return BracesFallback(text);
}

std::string INT_KT_JsonTextAt(int32_t doc, const std::string& path) {
    // A missing path, another type and a blank string all give "", which lets the searches above
    // test for a usable value with empty() alone.
    if (doc <= 0 || W_JSON_GetTypeByPathUtf8(doc, path) != kJsonTypeString) {
        return std::string();
    }
    return plain::Trim(W_JSON_GetStringByPathUtf8(doc, path));
}

double INT_KT_JsonNumberAt(int32_t doc, const std::string& path, double fallback) {
    if (doc <= 0) {
        return fallback;
    }
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    if (type == kJsonTypeNumber) {
        return TIQ_LeadingNumber(W_JSON_GetNumberByPathUtf8(doc, path));
    }
    if (type == kJsonTypeString) {
        const std::string text = plain::Trim(W_JSON_GetStringByPathUtf8(doc, path));
        // Only a blank string falls back; for other text the result is whatever TIQ_LeadingNumber
        // makes of it.
        if (!text.empty()) {
            return TIQ_LeadingNumber(text);
        }
    }
    return fallback;
}

std::string INT_KT_TradeResultPair(const std::string& answer, const std::string& result) {
    std::string found = INT_KT_ExtractTradeResult(result);
    // The answer is searched only when the result text holds no decision at all. A decision there
    // without a pair is final and gives "".
    if (found.empty()) {
        found = INT_KT_ExtractTradeResult(answer);
    }
    const JsonDoc doc(found.empty() ? 0 : W_JSON_ParseStringUtf8(found));
    if (!doc) {
        return std::string();
    }
    std::string pair;
    // The first non-blank name wins. The last path can match only when the decision document was
    // returned whole, with other fields beside "trade_result".
    for (const char* path :
         {"trade_result.selected_pair", "trade_result.pair", "trade_result.symbol", "selected_pair"}) {
        pair = INT_KT_JsonTextAt(doc.get(), path);
        if (!pair.empty()) {
            break;
        }
    }
    return INT_KT_NormalizePairText(pair);
}

void INT_KT_ApplyPairSelection(HWND window, const std::string& answer, const std::string& result) {
    if (window == nullptr) {
        return;
    }
    const KT_ConsoleSettings& s = KT_Settings();
    const std::string mode = plain::Lower(plain::Trim(s.pair_mode));
    const std::string override = INT_KT_NormalizePairText(s.pair_override);
    const std::string whitelist = INT_KT_NormalizeCsvList(s.pair_whitelist);
    // An override counts in each pair mode and ends the selection even when the whitelist refuses
    // it; the AI's pair is then not considered and the pair box keeps its value.
    if (!override.empty()) {
        if (INT_KT_PairInList(override, whitelist)) {
            KT_SetCtlText(window, kKtPairBoxId, override);
        } else {
            INT_KT_AppendResult(window, "[Pair] Override ignored (not in whitelist): " + override);
        }
        return;
    }
    if (mode != "ai") {
        return;
    }
    const std::string pair = INT_KT_TradeResultPair(answer, result);
    if (pair.empty()) {
        return;
    }
    // The whitelist has the last word on the AI's choice: a pair outside it is reported and the
    // box stays unchanged.
    if (INT_KT_PairInList(pair, whitelist)) {
        KT_SetCtlText(window, kKtPairBoxId, pair);
        INT_KT_AppendResult(window, "[Pair] AI selected: " + pair);
    } else {
        INT_KT_AppendResult(window, "[Pair] AI pair rejected by whitelist: " + pair);
    }
}

int32_t INT_KT_LastCharPos(const std::string& text, const std::string& character) {
    if (text.empty() || character.empty()) {
        return 0;
    }
    // Only the first byte of the second argument is looked for. For "/" in "BTC/USD" the index is
    // 3 and the result 4, which keeps 0 free for "not found".
    const size_t at = text.rfind(character[0]);
    return at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
}

std::string INT_KT_Ellipsize(const std::string& text, int32_t maxLength) {
    const std::string t = plain::Trim(text);
    if (maxLength <= 0) {
        return std::string();
    }
    const size_t max = static_cast<size_t>(maxLength);
    if (t.size() <= max) {
        return t;
    }
    // The dots count towards the limit, measured in bytes: "decision made" with a limit of 10
    // becomes "decisio...". At 3 or less there is no room for them and the text is simply cut.
    return max > 3 ? t.substr(0, max - 3) + "..." : t.substr(0, max);
}

std::string INT_KT_NowText() {
    return IQ_TimestampNow();
}
