// DataTools::RegexSearch and DataTools::RegexReplace: every match of a pattern of the system's own dialect in one
// source text, listed as JSON or replaced and routed like any other data tool output.
//
// Both tools search the UTF-8 form of the source, so positions count UTF-8 bytes (1-based). The dialect bounds the
// work of one call; the tools bound the number of calls and also draw every call from one step budget per request,
// so no pattern can hold the connection thread (the request lock) for long.
#include <cmath>
#include <cstdlib>
#include <string>

#include "config/tool_result.h"
#include "core/base_hash.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/data/regex_dialect.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

using namespace datatools;

namespace {

// --- RegexSearch limits
constexpr size_t kRsMaxSourceChars = 2000000;  // UTF-16 code units of the source
// The test is on pattern.size(), so a pattern of exactly 1024 bytes still passes.
// DT_RS_ValidatePattern repeats the number in its message text, so the two have to change
// together.
constexpr size_t kRsMaxPatternBytes = 1024;    // UTF-8 bytes of the pattern
// Stands when max_matches is missing, not numeric or not positive. A request above kRsMaxMatches
// is lowered to that cap instead of being refused.
constexpr int32_t kRsDefaultMatches = 500;
constexpr int32_t kRsMaxMatches = 5000;
// A collected match counts as one step, and even the largest max_matches, 5000, lies below this
// default. The step limit therefore matters when the request sets max_steps below max_matches.
constexpr int32_t kRsDefaultSteps = 20000;
constexpr int32_t kRsMaxSteps = 100000;
constexpr int64_t kRsMaxOutputChars = 2000000;       // UTF-16 code units of all returned matches together
// One search may take up to kPatMaxSteps, so the budget covers at least four searches of the
// costliest kind, and far more when they end early.
constexpr int64_t kRsScanBudget = 4 * kPatMaxSteps;  // matching steps of one whole collection

// --- RegexReplace limits
constexpr int32_t kRrDefaultReplacements = 20000;
constexpr int32_t kRrMaxReplacements = 200000;
// A UTF-16 code unit takes at most three UTF-8 bytes, so a source at this limit becomes at most
// 6,000,000 bytes. That stays below kRrMaxOutputBytes and well inside the int32_t positions.
constexpr size_t kRrMaxSourceChars = 2000000;     // UTF-16 code units of the source
constexpr size_t kRrMaxPatternBytes = 65536;      // UTF-8 bytes of the pattern after decoding
constexpr size_t kRrMaxReplacementBytes = 65536;  // UTF-8 bytes of the replacement after decoding
// Going over this limit fails the whole call, unlike the step and copy budgets, which stop the
// loop and keep the replacements made so far.
constexpr size_t kRrMaxOutputBytes = 8000000;     // UTF-8 bytes of the working text while replacing
// Every replacement copies the whole working text: the bytes copied by one request are bounded, as are the
// matching steps (each match is found twice: once against the budget, once by the replace call itself).
constexpr int64_t kRrMaxCopiedBytes = 2000000000;
constexpr int64_t kRrScanBudget = 4 * kPatMaxSteps;
constexpr int32_t kRrTraceIterations = 25;

const char kSearchTool[] = "DataTools::RegexSearch";

// Rounds to the nearest integer, halves to the even neighbour, held inside the 32-bit range.
int32_t RoundHalfEven(double value) {
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // whose result is undefined for it.
    if (std::isnan(value))
        return 0;
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2, 3.5 gives 4 and 0.5 gives 0.
    const double r = std::nearbyint(value);
    // Casting a double outside the int32_t range is undefined behaviour, so both ends are clamped
    // first; an argument of 1e12 ends as 2147483647.
    if (r >= 2147483647.0)
        return 2147483647;
    // The lowest value is written as a difference because 2147483648 does not fit in a 32-bit int.
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(r);
}

// One search drawing on the request's step budget. false when the steps ran out (of this call's share or of the
// whole budget) before the search could end: the dialect then reports no match, which is not a true "none".
bool ScanWithinBudget(const std::string& mask,
                      const std::string& text,
                      int32_t start,
                      int32_t& position,
                      int32_t& length,
                      int64_t& budget) {
    // The share is the smaller of what is left and the limit of one call. With 300 steps left, and
    // that being less than kPatMaxSteps, the share is 300; if the search leaves 120 of them, 180
    // come off the budget.
    int64_t share = budget < kPatMaxSteps ? budget : kPatMaxSteps;
    const int64_t granted = share;
    PATSCAN_WithBudget(mask, text, start, position, length, share);
    budget -= granted - share;
    // A match counts even when it took the last step. Without a match, leftover steps show that
    // the search ended by itself, while a share of 0 leaves the answer open and gives false.
    return position >= 1 || share > 0;
}

// ---------------------------------------------------------------------------------------------------------------
// RegexSearch

struct SearchOptions {
    int32_t start = 1;
    int32_t maxMatches = kRsDefaultMatches;
    int32_t maxSteps = kRsDefaultSteps;
    int32_t returnObjects = 0;
    int32_t includeEmpty = 0;
};

// A positive numeric argument (rounded half to even), else 0.
int32_t ReadPositiveNumberText(int32_t doc, const std::string& name) {
    const ToolArgs args(doc);
    std::string text;
    if (args.ReadText(name, text) != ArgStatus::kRead)
        return 0;
    // Text that fails the numeric test yields 0, so the caller keeps its default instead of a
    // number strtod might read from the first characters.
    if (BAS_IsNumericText(text) == 0)
        return 0;
    // The sign is tested after rounding: "0.5" becomes 0 and counts as not given, while "1.5"
    // becomes 2.
    const int32_t value = RoundHalfEven(std::strtod(text.c_str(), nullptr));
    return value > 0 ? value : 0;
}

// Unusable numbers are not reported as errors: they leave the default in place, and match or step
// limits above their caps are lowered to them.
int32_t DT_RS_ReadOptions(int32_t doc, SearchOptions& o) {
    const ToolArgs args(doc);
    // The reset makes every option start from its default, so a reused struct carries nothing over
    // from an earlier request.
    o = SearchOptions();
    // There is no upper limit here. DT_RS_CollectMatches handles a start beyond the text by
    // returning no matches.
    if (const int32_t v = ReadPositiveNumberText(doc, "start_at"); v > 0)
        o.start = v;
    if (const int32_t v = ReadPositiveNumberText(doc, "max_matches"); v > 0)
        o.maxMatches = v > kRsMaxMatches ? kRsMaxMatches : v;
    if (const int32_t v = ReadPositiveNumberText(doc, "max_steps"); v > 0)
        o.maxSteps = v > kRsMaxSteps ? kRsMaxSteps : v;
    std::string word;
    if (args.ReadText("return", word) == ArgStatus::kRead) {
        // Case and outer blanks do not matter. Any word other than "object" or "objects" selects
        // plain strings, without an error.
        word = Lower(Trim(word));
        o.returnObjects = (word == "objects" || word == "object") ? 1 : 0;
    }
    if (args.ReadText("include_empty_matches", word) == ArgStatus::kRead) {
        word = Lower(Trim(word));
        o.includeEmpty = (word == "1" || word == "true" || word == "yes" || word == "on") ? 1 : 0;
    }
    return 1;
}

// The pre-check is stricter than the dialect: brackets and parentheses must balance as written.
int32_t DT_RS_ValidatePattern(const std::string& pattern) {
    // The pointer also ends the loop below: the first problem found stops the scan, and its
    // message is the one reported.
    const char* failure = nullptr;
    if (pattern.empty()) {
        failure = "Empty regex_pattern is not allowed.";
    } else if (pattern.size() > kRsMaxPatternBytes) {
        failure = "Regex pattern too long (>1024 chars).";
    } else {
        int32_t brackets = 0;
        int32_t parens = 0;
        for (size_t i = 0; i < pattern.size() && failure == nullptr; ++i) {
            const char c = pattern[i];
            // The escaped character is skipped, so \[ and \) do not count towards the balance. In
            // a pattern ending with a lone backslash there is nothing left to skip, and it is
            // refused.
            if (c == '\\') {
                if (i + 1 >= pattern.size())
                    failure = "Dangling escape '\\' at end of pattern.";
                ++i;
            } else if (c == '[') {
                // Brackets nest in this count: "[[]" ends with brackets at 1 and is refused. To
                // pass as a literal, an unpaired bracket needs a backslash.
                ++brackets;
            } else if (c == ']') {
                // Falling below zero is caught at once, because "a]b[" would otherwise return to 0
                // and look balanced.
                if (--brackets < 0)
                    failure = "Unbalanced ']' in regex pattern.";
            } else if (c == '(' && brackets == 0) {
                // Inside a bracket set parentheses are ordinary characters, so "[(]" leaves parens
                // at 0 and passes.
                ++parens;
            } else if (c == ')' && brackets == 0) {
                if (--parens < 0)
                    failure = "Unbalanced ')' in regex pattern.";
            }
        }
        // Brackets are judged first because an open '[' hides later parentheses from the count:
        // "([)" ends with both counters at 1, and the bracket is the one reported.
        if (failure == nullptr && brackets != 0)
            failure = "Unbalanced '[' in regex pattern.";
        else if (failure == nullptr && parens != 0)
            failure = "Unbalanced '(' in regex pattern.";
    }
    if (failure != nullptr) {
        // The message travels through the JSON layer's error text; FM_Data_RegexSearch picks it up
        // with LastJsonErrorOr.
        INT_JSON_SetError("DT_RS_ValidatePattern", failure, 1);
        return 0;
    }
    return 1;
}

// What the search reports beside the matches. While truncated is 0 and reason is "none", the
// collection ended because nothing more was found or the start lay outside the text.
struct Collected {
    int32_t count = 0;
    int32_t truncated = 0;
    std::string reason = "none";
};

// Array elements are added with an empty key and object members with their name. The result of
// adding is read from the last-error value, so no other JSON call may come between the two.
bool AddNode(int32_t parent, int32_t type, const std::wstring& key, const std::wstring& value) {
    const int32_t node = W_JSON_Node_Create(type, parent, key, value);
    if (node <= 0)
        return false;
    W_JSON_Node_AddChild(parent, node, key);
    return W_JSON_GetLastError() == 0;
}

// Appends the matches to the array node `matches`. The scan budget running out counts as reaching the step limit.
int32_t DT_RS_CollectMatches(const std::string& text,
                             const std::string& pattern,
                             const SearchOptions& o,
                             int32_t matches,
                             Collected& out) {
    out = Collected();
    int32_t start = o.start < 1 ? 1 : o.start;
    // The start is a 1-based byte position: in "abc", 3 still searches the last byte, while 4
    // returns success with no matches. An empty text does the same.
    if (text.empty() || static_cast<size_t>(start) > text.size())
        return 1;
    int64_t budget = kRsScanBudget;
    int64_t outputChars = 0;
    int32_t steps = 0;
    for (;;) {
        // The limits are tested before searching, so truncated means that the cap was reached, not
        // that another match exists. With max_matches 2 and exactly two matches, truncated is 1.
        if (out.count >= o.maxMatches) {
            out.truncated = 1;
            out.reason = "max_matches";
            break;
        }
        if (steps >= o.maxSteps) {
            out.truncated = 1;
            out.reason = "max_steps";
            break;
        }
        int32_t pos = 0;
        int32_t len = 0;
        // This failure means the search gave no answer. Treating it as "no match" would present a
        // partial list as a complete one.
        if (!ScanWithinBudget(pattern, text, start, pos, len, budget)) {
            out.truncated = 1;
            out.reason = "max_steps";
            break;
        }
        // The search ran to its end and found nothing, so the list is complete and truncated stays
        // 0.
        if (pos < 1)
            break;
        // pos is 1-based and substr counts from 0: a match at 3 with length 2 takes the bytes at
        // offsets 2 and 3. The wide form is what the JSON nodes take and what the output limit
        // counts.
        const std::wstring matched =
            HTP_Utf8ToWide(text.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len)));
        outputChars += static_cast<int64_t>(matched.size());
        // The match that crosses the limit is dropped before it is appended, so count still equals
        // the number of entries in the array.
        if (outputChars > kRsMaxOutputChars) {
            out.truncated = 1;
            out.reason = "max_output_chars";
            break;
        }
        const char* failure = nullptr;
        if (o.returnObjects == 0) {
            if (!AddNode(matches, kJsonTypeString, L"", matched))
                failure = "Failed to append match string to JSON array.";
        } else {
            // The object joins the array before its members are set. A failure halfway leaves it
            // incomplete, which is why the function then returns 0 and the caller answers with an
            // error instead of this payload.
            const int32_t object = W_JSON_Node_Create(kJsonTypeObject, matches, L"", L"");
            if (object <= 0) {
                failure = "Failed to create match object document.";
            } else {
                W_JSON_Node_AddChild(matches, object, L"");
                if (W_JSON_GetLastError() != 0)
                    failure = "Failed to append match object to matches array.";
                else if (!AddNode(object, kJsonTypeString, L"text", matched))
                    failure = "Failed to set 'text' in match object.";
                else if (!AddNode(object, kJsonTypeNumber, L"pos", std::to_wstring(pos)))
                    failure = "Failed to set 'pos' in match object.";
                else if (!AddNode(object, kJsonTypeNumber, L"len", std::to_wstring(len)))
                    failure = "Failed to set 'len' in match object.";
            }
        }
        if (failure != nullptr) {
            out.reason = "json_error";
            INT_JSON_SetError("DT_RS_CollectMatches", failure, 7);
            return 0;
        }
        ++out.count;
        ++steps;
        // The next search begins at the first byte after the match, so matches do not overlap: a
        // match at 3 with length 2 continues at 5.
        start = pos + len;
    }
    return 1;
}

// Sets the wrapper's scalar members beside "matches".
int32_t DT_RS_BuildWrapperResult(int32_t result,
                                 const Collected& c,
                                 int32_t sourceKind,
                                 const std::wstring& sourceName,
                                 const std::string& pattern,
                                 int32_t returnObjects) {
    // Numbers are kept as text so that one table can hold both kinds; isNumber selects the setter,
    // and "500" is turned back into a number there.
    struct Member {
        const wchar_t* path;
        bool isNumber;
        std::wstring value;
        const char* failure;
    };
    const Member members[] = {
        {L"count", true, std::to_wstring(c.count), "Failed to set 'count'."},
        {L"truncated", true, std::to_wstring(c.truncated), "Failed to set 'truncated'."},
        {L"reason", false, Wide(c.reason.empty() ? "none" : c.reason), "Failed to set 'reason'."},
        {L"source_kind", false, Wide(datatools::SourceKindWord(sourceKind)), "Failed to set 'source_kind'."},
        {L"source_name", false, sourceName, "Failed to set 'source_name'."},
        {L"pattern", false, HTP_Utf8ToWide(pattern), "Failed to set 'pattern'."},
        {L"return", false, returnObjects != 0 ? L"objects" : L"strings", "Failed to set 'return'."},
    };
    for (const Member& m : members) {
        const int32_t rc = m.isNumber ? W_JSON_ObjectSetNumberByPath(result, m.path, std::stod(m.value))
                                      : W_JSON_SetStringByPath(result, m.path, m.value);
        if (rc != 0) {
            INT_JSON_SetError("DT_RS_BuildWrapperResult", m.failure, 7);
            return 0;
        }
    }
    return 1;
}

// Builds the error answer of the search tool with the members code, message and tool under
// "error". Its status is "ERROR" on both paths.
int32_t SearchError(const std::string& code, const std::wstring& message) {
    const ToolPayload err;
    // The conditions run in order and stop at the first failure, so a half-filled payload is not
    // sent; control falls through to the fixed text below.
    if (err && W_JSON_SetStringByPath(err.doc(), L"error.code", Wide(code)) == 0 &&
        W_JSON_SetStringByPath(err.doc(), L"error.message", message) == 0 &&
        W_JSON_SetStringByPath(err.doc(), L"error.tool", Wide(kSearchTool)) == 0) {
        const std::wstring text = err.Serialize();
        if (!text.empty())
            return DEBUG_UTL_BuildClientResponse("ERROR", text);
    }
    // This literal needs no JSON node calls, so an answer can still go out when those fail. The
    // caller's own code and message are lost in that case.
    return DEBUG_UTL_BuildClientResponse(
        "ERROR", L"{\"error\":{\"code\":\"IO_ERROR\",\"message\":\"Internal error building error payload.\"}}");
}

// Callers use this as an argument of SearchError, so the text is copied before SearchError starts
// its own JSON calls, which could replace the last error.
std::wstring LastJsonErrorOr(const std::wstring& fallback) {
    const std::wstring text = W_JSON_GetLastErrorText();
    return text.empty() ? fallback : text;
}

// ---------------------------------------------------------------------------------------------------------------
// RegexReplace

// JSON string escapes undone once more (the pattern and replacement are decoded twice, by design of the tool).
std::string INT_RegexReplace_Unescape(const std::string& text) {
    if (text.empty())
        return text;
    // The unescaping works on wide text, hence the conversion both ways. The two characters
    // backslash and n become one line feed, so a backslash meant for the pattern itself has to
    // arrive here doubled.
    return HTP_WideToUtf8(W_JSON_UnescapeString(HTP_Utf8ToWide(text)));
}

// limitHit marks a run that stopped early but whose text is valid and is delivered. error belongs
// to a run that returned false, whose text the caller discards.
struct ReplaceResult {
    std::string text;
    int32_t count = 0;
    int32_t limitHit = 0;
    std::string error;  // set when the loop failed
};

// Each turn handles one match: ScanWithinBudget finds it, PATSWAP writes the changed text into
// next, and a swap makes that the working text. Running out of a budget still returns true with
// the replacements made so far, while a PATSWAP error or an oversized result returns false.
bool INT_RegexReplace_Apply(const std::string& input,
                            const std::string& pattern,
                            const std::string& replacement,
                            int32_t maxReplacements,
                            int32_t trace,
                            ReplaceResult& r) {
    r = ReplaceResult();
    r.text = input;
    if (maxReplacements < 1)
        maxReplacements = 1;
    int32_t start = 1;
    int32_t iterations = 0;
    int64_t budget = kRrScanBudget;
    int64_t copied = 0;
    std::string next;  // reused: the replace call refills it, so its storage is not allocated afresh each time
    // An empty text gets no search at all, and the loop also ends once a replacement leaves
    // nothing behind it to search.
    while (static_cast<size_t>(start) <= r.text.size()) {
        // The search first draws on the request's step budget; the replace call then repeats exactly that search.
        int32_t pos = 0;
        int32_t len = 0;
        if (!ScanWithinBudget(pattern, r.text, start, pos, len, budget)) {
            r.limitHit = 1;
            MCP_Log(4, "FM_Data_RegexReplace: matching step budget exhausted after " + std::to_string(r.count) +
                           " replacements");
            break;
        }
        if (pos < 1)
            break;
        // The cost is charged before the copy is made. A text that stays at 1,000,000 bytes costs
        // 2,000,000 per replacement, so 1000 replacements use up the limit exactly and the next
        // one is stopped.
        copied += 2 * static_cast<int64_t>(r.text.size());  // the replace call copies the text, then rebuilds it
        if (copied > kRrMaxCopiedBytes) {
            r.limitHit = 1;
            MCP_Log(4,
                    "FM_Data_RegexReplace: copy budget exhausted after " + std::to_string(r.count) + " replacements");
            break;
        }
        int32_t nextPos = 0;
        // Pattern, text and start must be the same as in the scan above; otherwise this call could
        // do matching work that the budget has not measured.
        const int32_t rc = PATSWAP(pattern, r.text, replacement, start, next, nextPos);
        if (rc != 0) {
            r.error = "PATSWAP failed (runtime error " + std::to_string(rc) + ").";
            return false;
        }
        // No replacement was made, so next is ignored, and the text and the count stay as they
        // were.
        if (nextPos < 1)
            break;
        ++iterations;
        if (trace != 0 && iterations <= kRrTraceIterations) {
            MCP_Log(3, "FM_Data_RegexReplace: iteration " + std::to_string(iterations) +
                           " StartPos=" + std::to_string(start) + " iPos=" + std::to_string(nextPos) +
                           " len=" + std::to_string(next.size()));
        }
        // The check comes before the swap, so the working text itself does not exceed the limit.
        if (next.size() > kRrMaxOutputBytes) {
            r.error = "Result text exceeds the limit of " + std::to_string(kRrMaxOutputBytes) + " bytes.";
            return false;
        }
        ++r.count;
        // Swapping exchanges the buffers without copying, and next takes over the old text's
        // storage for the following turn.
        r.text.swap(next);
        // limitHit is set as soon as the cap is reached, whether or not further matches remain.
        if (r.count >= maxReplacements) {
            r.limitHit = 1;
            break;
        }
        // nextPos is applied to the text just swapped in, so this must not move ahead of the swap.
        start = nextPos;
    }
    return true;
}

// The argument as sent when it is a string; other scalars as the reader gives them. false when missing.
bool ReadUntrimmed(int32_t doc, const std::string& name, std::string& out) {
    const ToolArgs args(doc);
    out.clear();
    std::wstring raw;
    // A result of 1 means a string was read and 0 that the argument is missing; other results fall
    // back to ReadText. Keeping outer blanks matters because " a" and "a" are different patterns.
    const int32_t rc = args.ReadExact(name, raw);
    if (rc == 1) {
        out = HTP_WideToUtf8(raw);
        return true;
    }
    if (rc == 0)
        return false;
    return args.ReadText(name, out) == ArgStatus::kRead;
}

int32_t ReadMaxReplacements(int32_t doc) {
    const ToolArgs args(doc);
    std::string text;
    if (args.ReadText("max_replacements", text) != ArgStatus::kRead)
        return kRrDefaultReplacements;
    // A missing or blank value gives the default of 20000. Other text counts by its leading
    // number, unlike in ReadPositiveNumberText: "12 rows" gives 12, and "abc" gives 0, which is
    // raised to 1.
    text = Trim(text);
    if (text.empty())
        return kRrDefaultReplacements;
    int32_t value = RoundHalfEven(std::strtod(text.c_str(), nullptr));  // the leading numeric part; none gives 0
    if (value < 1)
        value = 1;
    if (value > kRrMaxReplacements)
        value = kRrMaxReplacements;
    return value;
}

int32_t ReplaceError(const std::string& code, const std::wstring& message) {
    return PayloadError(code, message, "ERROR");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

int32_t FM_Data_RegexSearch(int32_t doc) {
    Source src;
    std::string code;
    std::wstring message;
    // The code and message may come back empty from a failed read; the fallbacks below keep the
    // error answer from being blank.
    if (!SelectAndRead(doc, "text", src, code, message)) {
        if (code.empty())
            code = "IO_ERROR";
        if (message.empty())
            message = L"IO failure while selecting/reading source.";
        return SearchError(code, message);
    }
    // Checked before the conversion to UTF-8 and before the search, so an oversized text causes
    // neither.
    if (src.text.size() > kRsMaxSourceChars)
        return SearchError("INPUT_TOO_LARGE",
                           L"Source text too large (>" + std::to_wstring(kRsMaxSourceChars) + L" characters).");

    std::string pattern;
    if (ToolArgs(doc).ReadText("regex_pattern", pattern) != ArgStatus::kRead)
        return SearchError("MISSING_PARAM", L"Missing required parameter: regex_pattern");
    // Outer blanks are removed here but kept in FM_Data_RegexReplace, so the same argument can
    // match differently in the two tools. A pattern made of blanks becomes empty and is refused.
    pattern = Trim(pattern);
    if (pattern.empty())
        return SearchError("INVALID_PARAM", L"regex_pattern must not be empty.");

    SearchOptions options;
    DT_RS_ReadOptions(doc, options);
    const std::string text = HTP_WideToUtf8(src.text);

    if (DT_RS_ValidatePattern(pattern) == 0)
        return SearchError("INVALID_PATTERN", LastJsonErrorOr(L"Invalid regex_pattern."));

    const ToolPayload payload;
    const int32_t result = payload.doc();
    // The payload test has to stay first: the array is requested only if the payload was created.
    if (!payload || W_JSON_EnsureArrayByPath(result, L"matches") != 0)
        return SearchError("JSON_ERROR", LastJsonErrorOr(L"Failed to build RegexSearch result wrapper."));
    const int32_t matches = W_JSON_FindNodeByPath(result, L"matches");
    Collected collected;
    // A failure here drops the whole payload, including the matches already appended to it.
    if (DT_RS_CollectMatches(text, pattern, options, matches, collected) == 0)
        return SearchError("RUNTIME_ERROR", LastJsonErrorOr(L"RegexSearch failed during match collection."));
    // This comes after the collection because count, truncated and reason are known only then.
    if (DT_RS_BuildWrapperResult(result, collected, src.kind, src.name, pattern, options.returnObjects) == 0)
        return SearchError("JSON_ERROR", LastJsonErrorOr(L"Failed to build RegexSearch result wrapper."));

    // The tool writes nothing: the outcome says the result went back in the reply.
    std::string pack;
    INT_OutcomePack_Set(pack, "out_kind", "result");
    INT_OutcomePack_Set(pack, "out_name", "");
    INT_OutcomePack_Set(pack, "overwrite", "0");
    INT_OutcomePack_Set(pack, "changed", "0");
    INT_OutcomePack_Set(pack, "written", "0");
    INT_OutcomePack_Set(pack, "verified", "1");
    INT_OutcomePack_Set(pack, "restored", "0");
    AttachOutcome(result, 0, src.pack, pack, L"");
    return payload.Respond();
}

namespace {

// The report of a replacement, with the replaced text written where the request (or the source) says. A text
// that did not reach its target fails the call, whatever was computed.
int32_t AnswerRegexReplace(int32_t doc,
                           const Source& src,
                           const std::wstring& output,
                           const ReplaceResult& applied,
                           int32_t maxReplacements) {
    // Worked out once, so that the report and the save below are given the same answer.
    const int32_t changed = INT_IO_OutputChanged(src.kind, src.text, src.raw, output, src.pack) != 0 ? 1 : 0;
    const ToolPayload result;
    if (!result) {
        MCP_Log(1, "FM_Data_RegexReplace: Failed to create result document");
        return ReplaceError("JSON_BUILD_FAILED", L"Failed to create result document.");
    }
    const int32_t root = result.root();
    if (root <= 0) {
        MCP_Log(1, "FM_Data_RegexReplace: Failed to get root node");
        return ReplaceError("JSON_BUILD_FAILED", L"Failed to get root node.");
    }
    result.SetNumber(L"replacements", applied.count);
    result.SetFlag(L"changed", changed != 0);
    result.SetFlag(L"limit_hit", applied.limitHit != 0);
    result.SetNumber(L"max_replacements", maxReplacements);
    result.SetText(L"source.kind", Wide(datatools::SourceKindWord(src.kind)));
    result.SetText(L"source.name", src.name);

    int32_t outKind = 0;
    std::wstring outName;
    std::string outPack;
    int32_t outcomeNode = 0;
    std::string code;
    std::wstring message;
    if (!MCP_IO_SaveResultToResultNode(doc, root, src.kind, src.name, output, src.pack, src.raw, "utf8", "CRLF", 1,
                                       changed, outKind, outName, outPack, outcomeNode, code, message)) {
        if (code.empty())
            code = "STORE_FAILED";
        if (message.empty())
            message = L"Failed to store output.";
        MCP_Log(4, "FM_Data_RegexReplace: MCP_IO_SaveResultToResultNode failed: " + code + " / " + Utf8(message));
        return ReplaceError(code, message);
    }
    // The replaced text goes into the report only when the output was routed to text; for other
    // targets the report carries the figures without it.
    if (outKind == kIoSourceText)
        result.SetText(L"result_text", output);
    const std::wstring json = result.Serialize();
    // The status follows the finished report: an "error_code" member turns the answer into ERROR
    // even though the save returned true.
    const std::string status = json.find(L"\"error_code\"") != std::wstring::npos ? "ERROR" : "COMPLETED";
    return DEBUG_UTL_BuildClientResponse(status, json);
}

}  // namespace

int32_t FM_Data_RegexReplace(int32_t doc) {
    std::string patternArg;
    // The arguments are read before the source, so a call without a pattern is refused without
    // reading it.
    if (!ReadUntrimmed(doc, "regex_pattern", patternArg) || patternArg.empty())
        return ReplaceError("MISSING_PARAMETER", L"Parameter 'regex_pattern' is required and must not be empty.");
    std::string replacementArg;
    // A missing or empty replace_with falls back to "replacement". Its result is ignored on
    // purpose: ReadUntrimmed clears the string first, so with neither argument the replacement is
    // empty.
    if (!ReadUntrimmed(doc, "replace_with", replacementArg) || replacementArg.empty())
        ReadUntrimmed(doc, "replacement", replacementArg);
    const int32_t maxReplacements = ReadMaxReplacements(doc);
    const int32_t trace = (ToolArgs(doc).Flag("debug_trace", false) ? 1 : 0);

    Source src;
    std::string code;
    std::wstring message;
    // src.pack and src.raw are filled here and kept unchanged, because AnswerRegexReplace needs
    // them to detect a change and to save the result.
    if (!MCP_IO_SelectSourceStrict(doc, L"", 0, src.kind, src.name, src.text, src.pack, src.raw, code, message)) {
        if (code.empty())
            code = "SOURCE_SELECT_FAILED";
        if (message.empty())
            message = L"Failed to select input source.";
        return ReplaceError(code, message);
    }
    if (src.text.size() > kRrMaxSourceChars)
        return ReplaceError("INPUT_TOO_LARGE",
                            L"Source text too large (>" + std::to_wstring(kRrMaxSourceChars) + L" characters).");

    const std::string input = HTP_WideToUtf8(src.text);
    const std::string pattern = INT_RegexReplace_Unescape(patternArg);
    const std::string replacement = INT_RegexReplace_Unescape(replacementArg);
    if (pattern.size() > kRrMaxPatternBytes)
        return ReplaceError("INVALID_PARAMETER",
                            L"Parameter 'regex_pattern' exceeds " + std::to_wstring(kRrMaxPatternBytes) + L" bytes.");
    if (replacement.size() > kRrMaxReplacementBytes)
        return ReplaceError("INVALID_PARAMETER", L"Parameter 'replace_with' exceeds " +
                                                     std::to_wstring(kRrMaxReplacementBytes) + L" bytes.");
    MCP_Log(3, "FM_Data_RegexReplace: pattern=" + pattern + " replacement length=" +
                   std::to_string(replacement.size()) + " input length=" + std::to_string(input.size()));

    ReplaceResult applied;
    if (!INT_RegexReplace_Apply(input, pattern, replacement, maxReplacements, trace, applied))
        return ReplaceError("REGEX_FAILED", HTP_Utf8ToWide(applied.error));

    const std::wstring output = HTP_Utf8ToWide(applied.text);

    return AnswerRegexReplace(doc, src, output, applied, maxReplacements);
}
