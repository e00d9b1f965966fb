// "DataTools::NormalizeNewlines" (one line-ending style and a trailing-newline policy) and
// "DataTools::NormalizeWhitespace" (per-line whitespace collapsing and trimming, line breaks kept in place). Both
// route their result through the tool I/O layer: by default a memory or file source is rewritten in place.
#include "json/json.h"
#include "json/json_doc.h"
#include "tools/data/data_common.h"
#include "tools/registry/tool_args.h"
#include "tools/data/data_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_source.h"
#include "tools/registry/tools_list.h"

using datatools::Utf8;
using datatools::Wide;

namespace {

// Puts the code in front of the message, as in "NO_INPUT_SOURCE: Provide one of: ...".
int32_t Failed(const std::string& code, const std::wstring& message) {
    return datatools::Respond("FAILED", Wide(code + ": ") + message);
}

// Text with every CR LF and lone CR made LF, the trailing policy applied, then LF turned into the target.
std::wstring INT_NormalizeNewlines_Apply(const std::wstring& text,
                                         const std::string& target,
                                         const std::string& policy) {
    std::wstring lf;
    // The extra character is room for the line feed that ENSURE may add.
    lf.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            lf += L'\n';
            // Skips the LF of a CR LF pair so the pair gives one break: "a\r\n\rb" becomes
            // "a\n\nb".
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            lf += text[i];
        }
    }
    // ENSURE adds a break only when none is there, so empty text becomes a single break and
    // several trailing breaks all stay. REMOVE takes off every trailing break, and PRESERVE
    // matches neither branch.
    if (policy == "ENSURE") {
        if (lf.empty() || lf.back() != L'\n')
            lf += L'\n';
    } else if (policy == "REMOVE") {
        while (!lf.empty() && lf.back() == L'\n')
            lf.pop_back();
    }
    if (target == "LF")
        return lf;
    std::wstring out;
    // Upper bound for the output: with CRLF each character grows to at most two, otherwise the
    // length stays the same.
    out.reserve(lf.size() * (target == "CRLF" ? 2 : 1));
    for (wchar_t c : lf) {
        if (c != L'\n')
            out += c;
        else if (target == "CRLF")
            out += L"\r\n";
        else
            out += L'\r';
    }
    return out;
}

// Legacy mode: inner line endings stay; trailing breaks go, and for ENSURE one newline of the target comes back.
std::wstring LegacyTrailing(std::wstring text, const std::string& target, const std::string& policy) {
    // Takes off all trailing breaks of whatever style, also for ENSURE. "a\n\n" with ENSURE and
    // CRLF therefore ends as "a\r\n", where INT_NormalizeNewlines_Apply would keep both breaks.
    for (;;) {
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0)
            text.resize(text.size() - 2);
        else if (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
            text.pop_back();
        else
            break;
    }
    if (policy == "ENSURE")
        text += target == "CRLF" ? L"\r\n" : (target == "CR" ? L"\r" : L"\n");
    return text;
}

// Tab, LF, VT, FF, CR and space only. Other Unicode blanks, such as the no-break space, count as
// text and survive collapsing.
bool IsSpaceUnit(wchar_t c) {
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
}

// Collapsing also trims both ends, so trim matters only when collapse is 0.
std::wstring INT_NormalizeWhitespace_Line(const std::wstring& line, int32_t trim, int32_t collapse) {
    if (collapse != 0) {
        std::wstring out;
        out.reserve(line.size());
        bool pendingSpace = false;
        for (wchar_t c : line) {
            if (IsSpaceUnit(c)) {
                // A run of blanks is only remembered here and written as one space when the next
                // text character arrives. Blanks before any text leave the flag false, and blanks
                // at the end are never written: "  a \t b " gives "a b".
                pendingSpace = !out.empty();
                continue;
            }
            if (pendingSpace)
                out += L' ';
            pendingSpace = false;
            out += c;
        }
        return out;
    }
    if (trim != 0)
        return datatools::Trim(line);
    return line;
}

// Cleans the text between breaks and copies each break as it was, so mixed line endings and the
// number of lines stay unchanged.
std::wstring INT_NormalizeWhitespace_Text(const std::wstring& text, int32_t trim, int32_t collapse) {
    std::wstring out;
    out.reserve(text.size());
    size_t p = 0;
    while (p < text.size()) {
        const size_t e = text.find_first_of(L"\r\n", p);
        if (e == std::wstring::npos) {
            out += INT_NormalizeWhitespace_Line(text.substr(p), trim, collapse);
            break;
        }
        out += INT_NormalizeWhitespace_Line(text.substr(p, e - p), trim, collapse);
        // A CR LF pair is copied as one break of two characters; a lone CR or LF has length 1.
        const size_t breakLen = (text[e] == L'\r' && e + 1 < text.size() && text[e + 1] == L'\n') ? 2 : 1;
        out.append(text, e, breakLen);
        p = e + breakLen;
    }
    return out;
}

}  // namespace

// The policy comes from "trailing_newline" or, without it, from the two older flags, which select
// LegacyTrailing. The result is both the answer text and what RouteOutput stores.
int32_t FM_Data_NormalizeNewlines(int32_t doc) {
    const ToolArgs args(doc);
    // 1-2: the source.
    if (!args.Has("text") && !args.Has("source_memory_key") && !args.Has("file_path")) {
        return Failed("NO_INPUT_SOURCE", L"Provide one of: text | source_memory_key | file_path");
    }
    datatools::Source src;
    std::string code;
    std::wstring message;
    if (!datatools::SelectAndRead(doc, "text", src, code, message))
        return Failed(code, message);

    // 3-5: target and trailing policy.
    std::string target = "CRLF";
    // Shared by both option reads; each use follows a read that succeeded.
    std::string word;
    if (args.Has("newline")) {
        if (args.ReadText("newline", word) != ArgStatus::kRead)
            return Failed("INVALID_NEWLINE_TYPE", L"newline must be a string");
        // Trimmed and uppercased before the check, so " lf " is accepted and later comparisons
        // need only the uppercase names.
        target = datatools::Upper(datatools::Trim(word));
        if (target != "CRLF" && target != "LF" && target != "CR")
            return Failed("INVALID_NEWLINE_OPTION", L"newline must be CRLF|LF|CR");
    }
    std::string policy = "PRESERVE";
    bool explicitPolicy = false;
    if (args.Has("trailing_newline")) {
        if (args.ReadText("trailing_newline", word) != ArgStatus::kRead)
            return Failed("INVALID_TRAILING_NEWLINE_TYPE", L"trailing_newline must be a string");
        policy = datatools::Upper(datatools::Trim(word));
        if (policy != "PRESERVE" && policy != "ENSURE" && policy != "REMOVE")
            return Failed("INVALID_TRAILING_NEWLINE_OPTION", L"trailing_newline must be preserve|ensure|remove");
        explicitPolicy = true;
    }
    bool legacy = false;
    // The older flags count only when "trailing_newline" is absent. A flag that is given but false
    // leaves PRESERVE and the full normalisation in force.
    if (!explicitPolicy) {
        if (args.Has("ensure_trailing_newline") && args.Flag("ensure_trailing_newline", false) != 0) {
            policy = "ENSURE";
            legacy = true;
        }
        // Tested second, so removal wins when both older flags are set.
        if (args.Has("remove_trailing_newline") && args.Flag("remove_trailing_newline", false) != 0) {
            policy = "REMOVE";
            legacy = true;
        }
    }

    // 6-8: the result and the pack that makes a file output use the target line ending.
    const std::wstring result =
        legacy ? LegacyTrailing(src.text, target, policy) : INT_NormalizeNewlines_Apply(src.text, target, policy);
    // The limit is applied to the result because CRLF output can be up to twice as long as the
    // source text.
    if (result.size() > datatools::kMaxDataTextChars)
        return Failed("INPUT_TOO_LARGE", L"Result text exceeds the size limit.");
    datatools::Source routed = src;
    // Done on a copy, leaving src as it was read. Legacy mode skips it because inner line endings
    // are kept there, so the result need not have one uniform style.
    if (!legacy)
        INT_OutcomePack_Set(routed.pack, "file_line_ending", target);

    // 9: answer and routing.
    JsonDoc response(datatools::Respond("COMPLETED", result));
    if (!response)
        return response.release();
    int32_t outKind = 0;
    if (!datatools::RouteOutput(doc, response.get(), routed, result, "utf8", target, -1, outKind, code, message))
        return Failed(code, message);
    return response.release();
}

// Cleans each line and answers with the text. Unlike the newline tool, it builds the answer only
// after routing has succeeded.
int32_t FM_Data_NormalizeWhitespace(int32_t doc) {
    const ToolArgs args(doc);
    datatools::Source src;
    std::string code;
    std::wstring message;
    if (!datatools::SelectAndRead(doc, "text", src, code, message))
        return Failed(code, message);
    // Both flags default to on. With collapsing on, the value of "trim_lines" makes no difference.
    const int32_t trim = args.Flag("trim_lines", true);
    const int32_t collapse = args.Flag("collapse_whitespace", true);
    const std::wstring result = INT_NormalizeWhitespace_Text(src.text, trim, collapse);
    // Compared with the text as read and passed to RouteOutput, so routing is told whether the
    // cleaning altered anything.
    const int32_t changed = result != src.text ? 1 : 0;

    // Routed on a scratch document, so the answer itself carries no routing record.
    const JsonDoc scratch(W_JSON_ParseString(std::wstring(L"{}")));
    if (!scratch)
        return datatools::Respond("FAILED", L"JSON_BUILD_FAILED: " + W_JSON_GetLastErrorText());
    if (W_JSON_Node_GetRootNode(scratch.get()) <= 0)
        return datatools::Respond("FAILED", L"JSON_BUILD_FAILED: invalid root node");
    int32_t outKind = 0;
    if (!datatools::RouteOutput(doc, scratch.get(), src, result, "utf8", "CRLF", changed, outKind, code, message))
        return Failed(code, message);
    return datatools::Respond("COMPLETED", result);
}
