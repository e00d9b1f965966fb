// "DataTools::Replace": literal find-and-replace over the text of one source (optionally case-insensitive and
// whole-word), written back to the source's channel by default; the answer is a JSON report.
#include <windows.h>

#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_source.h"

using datatools::Utf8;
using datatools::Wide;

namespace {

// The replaced text may grow beyond the source (short find, long replacement); it is capped like any source.
constexpr size_t kDataMaxReplaceResultChars = datatools::kMaxDataTextChars;

// Positions are 1-based. The -1 for a position outside the text cannot be mistaken for a
// character, since real code units lie between 0 and 65535.
int32_t INT_Data_CodeUnitAt(const std::wstring& text, int64_t position) {
    if (position < 1 || position > static_cast<int64_t>(text.size()))
        return -1;
    return static_cast<int32_t>(static_cast<uint16_t>(text[static_cast<size_t>(position - 1)]));
}

// A position outside the text (-1) is not a word character, so the start and the end of the text
// act as word boundaries. The underscore is added by hand because IsCharAlphaNumericW does not
// count it.
bool INT_Data_IsWordChar(int32_t codeUnit) {
    if (codeUnit < 0)
        return false;
    if (codeUnit == L'_')
        return true;
    return IsCharAlphaNumericW(static_cast<wchar_t>(codeUnit)) != 0;
}

// Checks the code units just before and just after the match. For "cat" in "concat cat", the match
// at 4 fails because of the "n" at 3; the one at 8 has a space at 7 and nothing at 11, so it
// passes.
bool INT_Data_IsWholeWordAt(const std::wstring& text, int64_t position, int64_t length) {
    return !INT_Data_IsWordChar(INT_Data_CodeUnitAt(text, position - 1)) &&
           !INT_Data_IsWordChar(INT_Data_CodeUnitAt(text, position + length));
}

// Searches a copy that is upper-cased when case is ignored, but builds the result from the
// original text, so the parts between matches keep their case. False means an empty find text or
// an oversized result, with the reason in message.
bool INT_Data_ReplaceText(const std::wstring& source,
                          const std::wstring& find,
                          const std::wstring& replacement,
                          int32_t caseSensitive,
                          int32_t wholeWord,
                          std::wstring& result,
                          int32_t& count,
                          int32_t& changed,
                          std::wstring& message) {
    result.clear();
    count = 0;
    changed = 0;
    message.clear();
    if (find.empty()) {
        message = L"Argument 'find' must not be empty";
        return false;
    }
    std::wstring hay = source;
    std::wstring needle = find;
    // Offsets found in hay are used on source below, so this step depends on UpperUnicode keeping
    // the length and position of every code unit.
    if (caseSensitive == 0) {
        hay = plain::UpperUnicode(std::move(hay));
        needle = plain::UpperUnicode(std::move(needle));
    }
    size_t at = hay.find(needle);
    if (at == std::wstring::npos) {
        result = source;
        return true;
    }
    size_t copied = 0;  // 0-based end of the previous match
    while (at != std::wstring::npos) {
        if (wholeWord != 0 &&
            !INT_Data_IsWholeWordAt(hay, static_cast<int64_t>(at) + 1, static_cast<int64_t>(needle.size()))) {
            // A rejected match moves the search on by one code unit. copied stays where it was, so
            // the skipped text is carried over by the next append.
            at = hay.find(needle, at + 1);
            continue;
        }
        // Copies the untouched text since the previous match. With "a-b-c", find "-" and
        // replacement "+", the turns append "a+" and "b+", and the append after the loop adds "c".
        result.append(source, copied, at - copied);
        result += replacement;
        // Tested after each replacement, so a short find text with a long replacement stops early
        // instead of building the whole result first.
        if (result.size() > kDataMaxReplaceResultChars) {
            result.clear();
            count = 0;
            message =
                L"Replace result exceeds the limit of " + std::to_wstring(kDataMaxReplaceResultChars) + L" characters.";
            return false;
        }
        ++count;
        // The search continues behind the match, so matches do not overlap: "aa" in "aaa" is
        // replaced once and the last "a" stays.
        copied = at + needle.size();
        at = hay.find(needle, copied);
    }
    result.append(source, copied, std::wstring::npos);
    // Compared by content, not by count: replacing "a" with "a" gives a count above 0 but changed
    // 0.
    changed = result != source ? 1 : 0;
    return true;
}

// Accepts a drive path such as C:\notes.txt, a name starting with two backslashes, or anything
// containing a slash. A key like "a/b" qualifies too, so this is a hint for a second attempt, not
// proof of a file.
bool LooksLikePath(const std::wstring& key) {
    return key.find(L":\\") != std::wstring::npos || key.rfind(L"\\\\", 0) == 0 || key.find(L'/') != std::wstring::npos;
}

int32_t ErrorAnswer(const std::string& code, const std::wstring& message) {
    return datatools::PayloadError(code, message, "ERROR");
}

// The defaults ignore case and accept matches inside words. replaceProvided tells an omitted
// replacement from one given as empty, which the text alone cannot show.
struct ReplaceArgs {
    std::wstring find;
    std::wstring replacement;
    bool replaceProvided = false;
    int32_t caseSensitive = 0;
    int32_t wholeWord = 0;
};

// Steps 1-3. False with the failure answer in `failure`.
bool ReadReplaceArgs(const ToolArgs& args, ReplaceArgs& r, int32_t& failure) {
    std::string find8;
    const int32_t findStatus = args.ReadIoText("find", true, find8);
    r.find = Wide(find8);
    if (findStatus == 0)
        failure = ErrorAnswer("MISSING_PARAMETER", L"Missing required argument: find");
    else if (findStatus < 0)
        failure = ErrorAnswer("INVALID_PARAMETER", L"Argument 'find' must be a string");
    else if (r.find.empty())
        failure = ErrorAnswer("INVALID_PARAMETER", L"Argument 'find' must not be empty");
    // failure arrives as 0 from FM_Data_Replace, so a nonzero value here means that one of the
    // checks above has produced an answer.
    if (failure != 0)
        return false;
    r.replaceProvided = args.Has("replace_with");
    if (r.replaceProvided) {
        std::string r8;
        const int32_t st = args.ReadIoText("replace_with", false, r8);
        if (st < 0) {
            failure = ErrorAnswer("INVALID_PARAMETER", L"Argument 'replace_with' must be a string");
            return false;
        }
        if (st == 1)
            r.replacement = Wide(r8);
    }
    r.caseSensitive = args.Flag("case_sensitive", false) ? 1 : 0;
    r.wholeWord = args.Flag("whole_word", false) ? 1 : 0;
    return true;
}

// Steps 4-6: one source, line endings read as LF. Written back to the source's channel by default
// (`routeKind`). A memory key that named no value but a file is read from that file, and the file is written only
// when the call names an output ("same" included): the client asked about a key, not for a file to be changed.
bool ReadReplaceSource(int32_t doc, datatools::Source& src, int32_t& routeKind, int32_t& failure) {
    const ToolArgs args(doc);
    // Counts kinds of source, not arguments: memory_key together with key counts as 1, while text
    // together with path counts as 2 and is refused.
    int32_t groups = 0;
    groups += args.Has("text") ? 1 : 0;
    groups += (args.Has("source_memory_key") || args.Has("memory_key") || args.Has("key")) ? 1 : 0;
    groups += (args.Has("file_path") || args.Has("path")) ? 1 : 0;
    if (groups >= 2) {
        failure = ErrorAnswer("MULTIPLE_SOURCES",
                              L"Provide exactly one source: 'text' OR 'source_memory_key' OR 'file_path'.");
        return false;
    }
    std::string code;
    std::wstring message;
    if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.directText, code, message)) {
        failure = ErrorAnswer(code.empty() ? "SOURCE_SELECT_FAILED" : code, message);
        return false;
    }
    // Set before reading, so that the normal case writes back to where the text came from; the
    // file fallback below is what changes it.
    routeKind = src.kind;
    if (datatools::ReadSource(src, code, message, 1))
        return true;
    // The second attempt uses a separate Source, so src keeps describing the memory key unless the
    // file is really read.
    if (src.kind == kIoSourceMemory && LooksLikePath(src.name)) {
        datatools::Source asFile;
        asFile.kind = kIoSourceFile;
        asFile.name = src.name;
        if (datatools::ReadSource(asFile, code, message, 1)) {
            src = asFile;
            routeKind = datatools::NamesOutput(doc) ? kIoSourceFile : kIoSourceText;
            return true;
        }
    }
    failure = ErrorAnswer(code, message);
    return false;
}

// Step 8: the report members that do not depend on the routing.
void FillReplaceReport(const ToolPayload& report,
                       const ReplaceArgs& r,
                       const datatools::Source& src,
                       int32_t count,
                       int32_t changed) {
    // Set ahead of the routing; FM_Data_Replace turns it to false again if the output cannot be
    // delivered.
    report.SetFlag(L"success", true);
    report.SetFlag(L"case_sensitive", r.caseSensitive != 0);
    report.SetFlag(L"whole_word", r.wholeWord != 0);
    report.SetNumber(L"replacements", count);
    report.SetNumber(L"match_count", count);
    report.SetFlag(L"content_changed", changed != 0);
    report.SetText(L"find", r.find);
    // Reports the length of the replacement in UTF-16 code units instead of its text.
    report.SetNumber(L"replace_with_len", static_cast<double>(r.replacement.size()));
    report.SetFlag(L"replace_with_provided", r.replaceProvided);
    if (!r.replaceProvided)
        report.SetText(L"warning", L"Argument 'replace_with' was omitted and defaulted to empty string.");
    const std::wstring kind = Wide(datatools::SourceKindWord(src.kind));
    report.SetText(L"source_used", kind);
    report.SetText(L"source.kind", kind);
    report.SetText(L"source.name", src.kind == kIoSourceText ? std::wstring() : src.name);
}

}  // namespace

int32_t FM_Data_Replace(int32_t doc) {
    ReplaceArgs r;
    datatools::Source src;
    int32_t routeKind = 0;
    int32_t failure = 0;
    // The arguments are checked first, and the source is read only if they pass. Whichever step
    // fails has already put the finished answer in failure.
    if (!ReadReplaceArgs(ToolArgs(doc), r, failure) || !ReadReplaceSource(doc, src, routeKind, failure))
        return failure;

    // 7: the replacement.
    std::wstring result;
    int32_t count = 0;
    int32_t changed = 0;
    std::wstring message;
    if (!INT_Data_ReplaceText(src.text, r.find, r.replacement, r.caseSensitive, r.wholeWord, result, count, changed,
                              message)) {
        return ErrorAnswer("REPLACE_FAILED", message.empty() ? L"Replace operation failed" : message);
    }

    // 8: the report.
    const ToolPayload report;
    if (!report)
        return ErrorAnswer("INTERNAL_ERROR", L"Failed to create result document.");
    if (report.root() <= 0)
        return ErrorAnswer("INTERNAL_ERROR", L"Failed to get result root node.");
    FillReplaceReport(report, r, src, count, changed);

    // 9: routing (back to the source's channel unless the request names another).
    int32_t outKind = 0;
    std::string routeCode;
    std::wstring routeMessage;
    // Must follow FillReplaceReport, which reads src.kind as the origin of the text; from here on
    // it tells RouteOutput where to write.
    src.kind = routeKind;  // the report above already names where the text came from
    const bool routed = datatools::RouteOutput(doc, report.doc(), src, result, "utf8", "CRLF", changed, outKind,
                                               routeCode, routeMessage);
    if (routed) {
        if (outKind == 1)
            report.SetText(L"result_text", result);
        report.SetFlag(L"changed", changed != 0);
    } else {
        // The report is kept after a routing failure, so replacements and content_changed still
        // show what was computed, next to the error. result_text and changed are left out.
        report.SetFlag(L"success", false);
        report.SetText(L"error_code", Wide(routeCode));
        report.SetText(L"error_message", routeMessage);
    }

    // 10: the answer.
    const std::wstring text = report.Serialize();
    if (text.empty())
        return datatools::Respond("ERROR", L"Error: Failed to build tool response.");
    return datatools::Respond(routed ? "COMPLETED" : "ERROR", text);
}
