// TextTools family: registration, dispatcher and the two patch handlers.
//
// Both handlers read the whole target and the whole patch, run the engine in memory, and only then hand the result
// to the output routing (which replaces files atomically); any failure before that point leaves the target as it
// was.
#include "core/plain_text.h"
#include "tools/files/text_tools.h"

#include <initializer_list>
#include <span>

#include "config/atomic_file.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "config/wildcard.h"
#include "json/json.h"
#include "net/clipboard.h"
#include "core/text_encoding.h"
#include "server/tools_call.h"
#include "tools/files/diff_engine.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"
#include "tools/registry/tool_states.h"
#include "tools/system/clipboard_tools.h"
#include "tools/system/memory_store.h"

namespace {

// The same two names are spelled out as wide strings in kRows. These narrow copies go into tool
// errors and "info.tool", so renaming a tool means changing both places.
constexpr const char* kApplyDiff = "TextTools::ApplyDiff";
constexpr const char* kApplyUnified = "TextTools::ApplyUnifiedDiff";

// Source kinds as the I/O layer takes them: the value goes unchanged into MCP_IO_ReadSourceTextW
// and MCP_IO_SaveResultToResultNode. 0 is kept free to mean that no source was found.
constexpr int32_t kSrcText = 1;
constexpr int32_t kSrcMemory = 2;
constexpr int32_t kSrcFile = 3;

using plain::Trim;
using plain::Upper;

// The first of `names` given as a non-empty string, exactly as sent; "" when none is.
std::wstring FirstArg(const ToolArgs& args, std::span<const char* const> names) {
    // Order in the list is priority. Nothing is trimmed, so a value of just spaces counts as given
    // and hides the names after it.
    for (const char* n : names) {
        std::wstring v = args.WideText(n);
        if (!v.empty())
            return v;
    }
    return std::wstring();
}

// Lets callers write the names as a braced list. The list's array lives until the call ends, so
// the span handed on stays valid for the whole lookup.
std::wstring FirstArg(const ToolArgs& args, std::initializer_list<const char*> names) {
    return FirstArg(args, std::span<const char* const>(names.begin(), names.size()));
}

// Returns the handle of a finished FAILED response. Helpers such as ReadDiffPatch and
// RouteThroughIo pass it up and use 0 for success, so callers treat a non-zero value as the answer
// to return.
int32_t Fail(const char* tool, const std::string& code, const std::string& message) {
    return DEBUG_UTL_BuildClientResponse("FAILED", UTL_FormatToolError(tool, code, message));
}

// Same as Fail, for the wide messages that the readers and the diff engine produce.
int32_t FailW(const char* tool, const std::string& code, const std::wstring& message) {
    return Fail(tool, code, HTP_WideToUtf8(message));
}

// What is being patched, from lookup to write-back. ReadTarget fills it once; afterwards the
// handlers patch `source`, while `kind`, `name`, `pack` and `raw` go back to the I/O layer when
// the result is saved.
struct Target {
    int32_t kind = 0;
    std::wstring name;
    std::wstring text;  // direct text (text sources)
    // Set when the legacy clipboard target was used. Its kind is kSrcText, so this flag is what
    // tells it apart from directly supplied text, both in SourceKindName and in AnswerDiff.
    bool clipboard = false;
    // read through the I/O layer
    std::wstring source;
    // Key/value pack filled by the read. PackValue takes "file_line_ending" from it, and the save
    // call receives it whole.
    std::string pack;
    std::string raw;
};

std::string SourceKindName(const Target& t) {
    // Tested before the kind, because a clipboard target also carries kSrcText and would otherwise
    // be reported as "text".
    if (t.clipboard)
        return "clipboard";
    return t.kind == kSrcFile ? "file" : (t.kind == kSrcMemory ? "memory" : "text");
}

// Finds and reads the target. False with code and message set.
bool ReadTarget(const ToolArgs& args, bool legacyTargetType, Target& t, std::string& code, std::wstring& message) {
    // Sources are tried in the order file, memory, direct text, and the first one present wins.
    // With both file_path and text given, the file is patched and text is ignored.
    std::wstring v = FirstArg(args, {"file_path", "source_file", "path"});
    if (!v.empty()) {
        t.kind = kSrcFile;
        t.name = v;
    } else if (!(v = FirstArg(args, {"memory_key", "source_key", "key", "source_memory_key"})).empty()) {
        t.kind = kSrcMemory;
        t.name = v;
    } else if (!(v = FirstArg(args, {"text", "input", "source_text"})).empty()) {
        t.kind = kSrcText;
        // Direct text may arrive with typed escapes such as \n, which become real characters here.
        // File, memory and clipboard content does not get this step in this function.
        t.text = INT_Text_UnescapeControls(v);
    } else if (legacyTargetType) {
        // Reached when no modern source argument is present, and only for ApplyDiff, which passes
        // legacyTargetType as true. The type is trimmed and upper-cased, so " File " selects the
        // file branch.
        const std::string type = Upper(Trim(HTP_WideToUtf8(args.WideText("target_type"))));
        if (!type.empty()) {
            if (type == "FILE") {
                t.kind = kSrcFile;
                t.name = args.WideText("target_name");
            } else if (type == "MEMORY") {
                t.kind = kSrcMemory;
                t.name = args.WideText("target_name");
            } else if (type == "CLIPBOARD") {
                t.kind = kSrcText;
                t.name = L"clipboard";
                // The clipboard is read right here and then handled as direct text, so the common
                // read call below needs no clipboard case.
                t.text = HTP_GetClipboard();
                t.clipboard = true;
            } else {
                code = "INVALID_PARAMETER";
                message = L"Invalid target_type. Use: file|memory|clipboard.";
                return false;
            }
        }
    }
    // Covers an absent or blank target_type too: neither sets a kind nor reports an error above.
    if (t.kind == 0) {
        code = "MISSING_PARAMETER";
        message = L"No input source specified (file_path|memory_key|text).";
        return false;
    }
    // One read call serves the three kinds and puts the text into t.source. For text and clipboard
    // targets the content comes from t.text; for files and memory t.name says what to load.
    return MCP_IO_ReadSourceTextW(t.kind, t.name, t.text, t.source, t.pack, t.raw, code, message, "auto", 0);
}

// Returns false for an empty path, a failed read and a failed decode alike. The decoder's own code
// and message are dropped, and both callers report PATCH_FILE_READ_FAILED instead.
bool ReadPatchFile(const std::string& pathUtf8, std::wstring& patch) {
    patch.clear();
    if (pathUtf8.empty())
        return false;
    std::string bytes;
    if (UTL_ReadFileBytesW(HTP_Utf8ToWide(pathUtf8), bytes) != 1)
        return false;
    // The decoder demands these outputs, but a patch needs just its text; encoding, byte order
    // mark and line ending of the patch file are not used further.
    std::string mode, lineEnding, code;
    int32_t bom = 0;
    std::wstring message;
    return INT_IO_DecodeTextBytes(bytes, "auto", patch, mode, bom, lineEnding, code, message);
}

// Reads the patch named by a memory key. Returns false with code/message set.
bool ReadPatchMemory(const std::wstring& key, std::wstring& patch, std::string& code, std::wstring& message) {
    const std::string k = HTP_WideToUtf8(key);
    // Trimming serves the emptiness test alone. The lookup below uses the key as sent, spaces
    // included.
    if (Trim(k).empty()) {
        code = "MISSING_PARAMETER";
        message = L"patch_memory_key is empty.";
        return false;
    }
    int32_t found = 0, isTemp = 0;
    std::string type;
    const std::string value = MCP_MemoryRecallEx(k, found, isTemp, type);
    // Existence is judged by `found`, not by the value, so a stored empty string succeeds and
    // gives an empty patch. What follows is up to the caller: ReadDiffPatch goes on to its
    // missing-patch error, while INT_Text_ReadPatchSource returns success.
    if (found == 0) {
        code = "PATCH_MEMORY_NOT_FOUND";
        message = L"Patch memory key not found.";
        return false;
    }
    patch = HTP_Utf8ToWide(value);
    return true;
}

// ApplyUnifiedDiff's patch reader: the first named source wins, even when it yields an empty patch.
bool INT_Text_ReadPatchSource(const ToolArgs& args,
                              std::wstring& patch,
                              std::string& kind,
                              std::string& code,
                              std::wstring& message) {
    // Outputs are reset first so that nothing left from reading the target, which shares `code`
    // and `message`, shows up in this result.
    patch.clear();
    kind.clear();
    code.clear();
    message.clear();
    std::wstring v = FirstArg(args, {"patch_text", "patch_content"});
    if (!v.empty()) {
        patch = INT_Text_UnescapeControls(v);
        kind = "text";
        return true;
    }
    v = FirstArg(args, {"patch_file_path", "patch.file_path"});
    if (!v.empty()) {
        if (!ReadPatchFile(HTP_WideToUtf8(v), patch)) {
            // A decode that fails part-way could leave text behind, so the patch is emptied before
            // the failure is reported.
            patch.clear();
            code = "PATCH_FILE_READ_FAILED";
            message = L"Failed to read patch_file_path.";
            return false;
        }
        kind = "file";
        return true;
    }
    v = FirstArg(args, {"patch_memory_key", "patch.memory_key"});
    if (!v.empty()) {
        if (!ReadPatchMemory(v, patch, code, message))
            return false;
        kind = "memory";
        return true;
    }
    code = "MISSING_PARAMETER";
    message = L"No patch specified (patch_text|patch_content|patch_file_path|patch_memory_key).";
    return false;
}

// CRLF is looked for first because it also contains LF. One CRLF anywhere decides it: "a\nb\r\nc"
// gives CRLF, "a\nb" gives LF. Text without a line break, empty text included, gives CRLF.
std::string DetectLineEnding(const std::wstring& text) {
    if (text.find(L"\r\n") != std::wstring::npos)
        return "CRLF";
    if (text.find(L'\n') != std::wstring::npos)
        return "LF";
    if (text.find(L'\r') != std::wstring::npos)
        return "CR";
    return "CRLF";
}

// Reads one value from an outcome pack, with "" for a missing key, so callers can test for
// emptiness alone.
std::string PackValue(const std::string& pack, const char* key) {
    std::string value;
    if (!INT_OutcomePack_Get(pack, key, value))
        value.clear();
    return value;
}

// Narrows down to exactly CRLF, LF or CR. The request comes first, then the ending recorded when
// the file was read, then a scan of the text; empty and AUTO both mean "ask the next one". So " lf
// " gives LF, and "auto" with a recorded "CRLF" gives CRLF.
std::string INT_Text_ResolveLineEnding(const std::wstring& source, const std::string& pack, const std::string& req) {
    std::string t = Upper(Trim(req));
    if (t.empty() || t == "AUTO")
        t = Upper(Trim(PackValue(pack, "file_line_ending")));
    if (t.empty() || t == "AUTO")
        t = DetectLineEnding(source);
    // A token outside the three, whether requested or recorded in the pack, becomes CRLF instead
    // of an error.
    if (t != "CRLF" && t != "LF" && t != "CR")
        t = "CRLF";
    return t;
}

// Any output target named with a non-empty string, in any spelling the output routing reads.
bool INT_Text_HasExplicitOutput(const ToolArgs& args) {
    return !FirstArg(args, kOutputTargetArgs).empty();
}

// Fills `payload` with its "info" members; false with code/message when it has no document.
bool BuildPayload(const ToolPayload& payload,
                  const char* tool,
                  const Target& t,
                  const std::string& patchKind,
                  const std::string& token,
                  int32_t strict,
                  int32_t changed,
                  int32_t window,
                  std::string& code,
                  std::string& message) {
    // Set in advance for the two failure exits below and cleared once the document and its root
    // node are known to exist.
    code = "JSON_BUILD_FAILED";
    if (!payload) {
        message = "Failed to create payload document.";
        return false;
    }
    if (payload.root() < 1) {
        message = "Failed to get payload root node.";
        return false;
    }
    code.clear();
    payload.SetText(L"info.tool", HTP_Utf8ToWide(tool));
    payload.SetText(L"info.source.kind", HTP_Utf8ToWide(SourceKindName(t)));
    payload.SetText(L"info.patch.kind", HTP_Utf8ToWide(patchKind));
    payload.SetText(L"info.options.line_ending", HTP_Utf8ToWide(token));
    payload.SetNumber(L"info.options.strict_mode", strict);
    // ApplyDiff passes 0 here, so its answer has no resync members; ApplyUnifiedDiff passes a
    // window of at least 1.
    if (window > 0) {
        payload.SetNumber(L"info.options.resync_window", window);
        payload.SetNumber(L"info.options.resync_window_requested", window);
    }
    payload.SetNumber(L"info.changed", changed);
    return true;
}

// The payload, indented, as the COMPLETED answer.
int32_t CompletedPayload(const ToolPayload& payload) {
    return payload.Respond("COMPLETED", true);
}

// Routes the patched text through the I/O layer (write-back to the source by default) and attaches its outcome to
// the payload. Returns the failure response, or 0 on success.
int32_t RouteThroughIo(const char* tool,
                       int32_t doc,
                       const ToolPayload& payload,
                       const Target& t,
                       const std::wstring& patched,
                       int32_t changed) {
    // The save call reports where the text went through these outputs. They are not read here,
    // since the outcome is attached below payload.root() by the call itself; just code and message
    // matter, on failure.
    int32_t outKind = 0, outcomeNode = 0;
    std::wstring outName, message;
    std::string outPack, code;
    if (!MCP_IO_SaveResultToResultNode(doc, payload.root(), t.kind, t.name, patched, t.pack, t.raw, "utf8", "crlf", 0,
                                       changed, outKind, outName, outPack, outcomeNode, code, message)) {
        return FailW(tool, code, message);
    }
    return 0;
}

// One row per tool: name, title, description, handler and parameters. The parameter lists are
// descriptions for the client; defaults and limits are enforced in the handlers, so a change there
// needs the matching text changed here.
const ToolRow kRows[] = {
    {L"TextTools::ApplyDiff",
     L"Apply Differential Edit",
     L"Applies a unified-diff patch to a target text source. Target supports file/memory/text via the new IO "
     L"model; patch can be provided as text/file/memory.",
     &FM_Text_ApplyDiff,
     {{L"file_path", L"string", 0, L"Target source (preferred): file path to patch."},
      {L"memory_key", L"string", 0, L"Target source: memory key to patch. Alias of source_memory_key."},
      {L"source_memory_key", L"string", 0,
       L"Target source: memory key to patch. Legacy compatibility alias of memory_key."},
      {L"text", L"string", 0, L"Target source (preferred): direct text to patch."},
      {L"patch_text", L"string", 0,
       L"Unified diff patch text (one-of patch_text / patch_file_path / patch_memory_key)."},
      {L"patch_file_path", L"string", 0,
       L"Unified diff patch loaded from a file path (one-of with patch_text / patch_memory_key)."},
      {L"patch_memory_key", L"string", 0,
       L"Unified diff patch loaded from a memory key (one-of with patch_text / patch_file_path)."},
      {L"patch_content", L"string", 0, L"Legacy alias for patch_text."},
      {L"strict_mode", L"integer", 0, L"Strict verification: 1=strict, 0=tolerant (default)."},
      {L"line_ending", L"string", 0, L"Line ending token for result normalization: CRLF|LF|CR|AUTO."},
      {L"output_kind", L"string", 0,
       L"Output routing: same|text|memory|file. Default: same. (Legacy also accepts 'clipboard' when using "
       L"target_type=clipboard)."},
      {L"output_file_path", L"string", 0, L"File path used when output_kind='file'."},
      {L"output_memory_key", L"string", 0, L"Memory key used when output_kind='memory'."},
      {L"output_overwrite", L"boolean", 0,
       L"If TRUE and output_kind='file': overwrite existing file. Default: TRUE for output_kind='same' on file "
       L"sources."},
      {L"persist_mode", L"string", 0, L"Memory persistence: temp|persistent|persist|perm. Default: temp."},
      {L"target_type", L"string", 0,
       L"Legacy target routing: file|memory|clipboard. Prefer file_path/source_memory_key/text instead."},
      {L"target_name", L"string", 0,
       L"Legacy: for target_type=file (path) or target_type=memory (key). Ignored for clipboard."}}},
    {L"TextTools::ApplyUnifiedDiff",
     L"Apply Unified Diff",
     L"Applies a unified-diff patch to a target text source. Designed for automated refactoring; defaults to "
     L"strict verification and returns structured diagnostics.",
     &FM_Text_ApplyUnifiedDiff,
     {{L"file_path", L"string", 0, L"Target source: file path to patch."},
      {L"memory_key", L"string", 0, L"Target source: memory key to patch. Preferred alias of source_memory_key."},
      {L"source_memory_key", L"string", 0,
       L"Target source: memory key to patch. Legacy compatibility alias of memory_key."},
      {L"text", L"string", 0, L"Target source: direct text to patch."},
      {L"patch_text", L"string", 0,
       L"Unified diff patch text (one-of patch_text / patch_file_path / patch_memory_key)."},
      {L"patch_file_path", L"string", 0, L"Unified diff patch loaded from a file path."},
      {L"patch_memory_key", L"string", 0, L"Unified diff patch loaded from a memory key."},
      {L"patch_content", L"string", 0, L"Legacy alias for patch_text."},
      {L"strict_mode", L"integer", 0, L"Strict verification: 1=strict (default), 0=tolerant (resync allowed)."},
      {L"line_ending", L"string", 0, L"Line ending token: CRLF|LF|CR|AUTO. Default: AUTO."},
      {L"resync_window", L"integer", 0, L"Tolerant mode only: look-ahead window for resync (lines). Default: 400."},
      {L"output_kind", L"string", 0, L"Output routing: text|memory|file|same. Default (if omitted): text."},
      {L"output_file_path", L"string", 0, L"Optional. File path for file output."},
      {L"output_memory_key", L"string", 0, L"Optional. Memory key for memory output."},
      {L"output_overwrite", L"boolean", 0, L"Optional. For file output: overwrite existing. Default=false."},
      {L"persist_mode", L"string", 0, L"Optional. For memory output: temp|persistent|persist|perm."}}},
};

// The row count is computed from the array, so a new tool needs just a new row. The table refers
// to kRows and must stay declared after it.
const ToolTable kTable{"TextTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

}  // namespace

// Turns typed \r\n, \n, \r and \t into the control characters. Used for direct target text and
// direct patch text, whose senders may have escaped the line breaks. Text without a backslash
// skips the replacements.
std::wstring INT_Text_UnescapeControls(const std::wstring& text) {
    std::string s = HTP_WideToUtf8(text);
    if (s.find('\\') == std::string::npos)
        return HTP_Utf8ToWide(s);
    // Pairs of backslashes are hidden behind a placeholder before the other replacements.
    // Otherwise the second backslash of \\n would join the n and turn into a line break. The last
    // replacement puts the pair back as two backslashes.
    s = UTL_ReplaceAll(s, "\\\\", "\x01");
    s = UTL_ReplaceAll(s, "\\r\\n", "\r\n");
    s = UTL_ReplaceAll(s, "\\n", "\n");
    s = UTL_ReplaceAll(s, "\\r", "\r");
    s = UTL_ReplaceAll(s, "\\t", "\t");
    s = UTL_ReplaceAll(s, "\x01", "\\\\");
    return HTP_Utf8ToWide(s);
}

// Registration, INT_TextToolTable and the dispatcher share kTable, so the tools announced and the
// tools routed cannot drift apart.
void INT_RegisterTools_Text(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}

const ToolTable& INT_TextToolTable() {
    return kTable;
}

// Hands the request to the table dispatcher, which has the handler pointers from kRows to choose
// from.
int32_t FM_Text_Dispatcher(int32_t doc) {
    return MCP_DispatchToolRow(kTable, doc);
}

namespace {

// ApplyDiff's patch: the first of text, file and memory sources that yields a non-empty patch. Returns the failure
// response, or 0 with `patch` and `kind` set.
int32_t ReadDiffPatch(const ToolArgs& args, std::wstring& patch, std::string& kind) {
    // Unlike INT_Text_ReadPatchSource, an empty result here falls through to the next source: with
    // an empty patch file and a patch_memory_key, the memory patch is used and `kind` becomes
    // "memory". A source that fails to read still ends the search at once.
    std::wstring v = FirstArg(args, {"patch_text", "patch_content"});
    if (!v.empty()) {
        patch = INT_Text_UnescapeControls(v);
        kind = "text";
    }
    if (patch.empty()) {
        v = FirstArg(args, {"patch_file_path", "patch.file_path"});
        if (!v.empty()) {
            if (!ReadPatchFile(HTP_WideToUtf8(v), patch))
                return Fail(kApplyDiff, "PATCH_FILE_READ_FAILED", "Failed to read patch_file_path.");
            kind = "file";
        }
    }
    if (patch.empty()) {
        v = FirstArg(args, {"patch_memory_key", "patch.memory_key"});
        if (!v.empty()) {
            std::string code;
            std::wstring message;
            if (!ReadPatchMemory(v, patch, code, message))
                return FailW(kApplyDiff, code, message);
            kind = "memory";
        }
    }
    // Catches both no patch argument at all and sources that were read but turned out empty.
    if (patch.empty())
        return Fail(kApplyDiff, "MISSING_PARAMETER",
                    "Missing patch (patch_text|patch_content|patch_file_path|patch_memory_key).");
    return 0;
}

// ApplyDiff's line ending: the request's token, else the source file's, else the one the text uses.
std::string DiffLineEnding(const ToolArgs& args, const Target& t) {
    std::string token = Trim(HTP_WideToUtf8(args.WideText("line_ending")));
    // The ending recorded at read time is consulted only when the request has no token. An
    // explicit AUTO skips it and goes straight to scanning the text.
    if (token.empty())
        token = PackValue(t.pack, "file_line_ending");
    if (token.empty() || Upper(token) == "AUTO")
        token = DetectLineEnding(t.source);
    return token;
}

// ApplyDiff's answer: the clipboard gets the text when it was the target (or is asked for), else the I/O layer
// routes it.
int32_t AnswerDiff(const ToolArgs& args,
                   const Target& t,
                   const ToolPayload& payload,
                   const std::wstring& patched,
                   int32_t changed) {
    // Accepts the flat name first, then the dotted spelling.
    std::wstring kindArg = args.WideText("output_kind");
    if (kindArg.empty())
        kindArg = args.WideText("output.kind");
    const std::string outKind = Upper(Trim(HTP_WideToUtf8(kindArg)));
    // A clipboard target goes back to the clipboard unless another destination is named: with
    // output_kind "file" it takes the I/O route below. "clipboard" may also be asked for with a
    // file or memory target, and then that source is not written.
    if (outKind == "CLIPBOARD" || (t.clipboard && (outKind.empty() || outKind == "SAME"))) {
        INT_ClipboardSetText(patched);
        payload.SetText(L"message", L"Edit applied to clipboard.");
        payload.SetText(L"result_text", patched);
        return CompletedPayload(payload);
    }
    // The success message is added after routing, so a failed save returns its own error response
    // and this payload is dropped.
    if (const int32_t failed = RouteThroughIo(kApplyDiff, args.doc(), payload, t, patched, changed))
        return failed;
    payload.SetText(L"message", L"Edit applied successfully.");
    return CompletedPayload(payload);
}

}  // namespace

// Tolerant by default, accepts the legacy target_type arguments and, without other output
// arguments, hands the result to routing that defaults to the source. Everything up to AnswerDiff
// works in memory, so each earlier return leaves the target unwritten.
int32_t FM_Text_ApplyDiff(int32_t doc) {
    if (!MCP_GetCapability("TEXTTOOLS"))
        return Fail(kApplyDiff, "TOOL_DISABLED", "Tool is disabled by server configuration.");
    const ToolArgs args(doc);
    Target t;
    std::string code;
    std::wstring message;
    if (!ReadTarget(args, true, t, code, message))
        return FailW(kApplyDiff, code, message);
    std::wstring patch;
    std::string patchKind;
    if (const int32_t failed = ReadDiffPatch(args, patch, patchKind))
        return failed;
    int32_t strict = args.LeadingInt("strict_mode", 0);
    // Values other than 0 and 1 mean tolerant here, so 2 gives 0. ApplyUnifiedDiff reads the same
    // argument the other way and turns 2 into strict.
    if (strict != 0 && strict != 1)
        strict = 0;
    const std::string token = DiffLineEnding(args, t);

    std::wstring error;
    const std::wstring patched = INT_Diff_ApplyUnifiedW(t.source, patch, token, strict, error, 0);
    // Failure is signalled by the error text, not by the returned string, because an empty result
    // is legitimate when a patch deletes all the content.
    if (!error.empty())
        return FailW(kApplyDiff, "PATCH_APPLY_FAILED", error);
    // Compares the complete text, so a difference in line endings alone also counts as a change.
    const int32_t changed = patched != t.source ? 1 : 0;

    const ToolPayload payload;
    std::string buildCode, buildMessage;
    if (!BuildPayload(payload, kApplyDiff, t, patchKind, token, strict, changed, 0, buildCode, buildMessage))
        return Fail(kApplyDiff, buildCode, buildMessage);
    return AnswerDiff(args, t, payload, patched, changed);
}

// The stricter sibling of ApplyDiff: no legacy target, one patch source without fallback, the
// patch validated before use, and strict mode by default. Without an output argument it returns
// the patched text and writes nothing.
int32_t FM_Text_ApplyUnifiedDiff(int32_t doc) {
    if (!MCP_GetCapability("TEXTTOOLS"))
        return Fail(kApplyUnified, "TOOL_DISABLED", "Tool is disabled by server configuration.");
    const ToolArgs args(doc);
    Target t;
    std::string code;
    std::wstring message;
    if (!ReadTarget(args, false, t, code, message))
        return FailW(kApplyUnified, code, message);
    std::wstring patch;
    std::string patchKind;
    if (!INT_Text_ReadPatchSource(args, patch, patchKind, code, message))
        return FailW(kApplyUnified, code, message);
    std::wstring vcode;
    // Runs before the engine so that a malformed patch, including an empty one let through by the
    // patch reader, can be reported with the validator's own code.
    if (!INT_Diff_ValidatePatch(patch, vcode, message))
        return FailW(kApplyUnified, HTP_WideToUtf8(vcode), message);

    const int32_t strict = args.LeadingInt("strict_mode", 1) != 0 ? 1 : 0;
    int32_t window = args.LeadingInt("resync_window", kDiffDefaultWindow);
    // Zero and negative windows fall back to the default instead of being raised to 1; values that
    // are too large are cut to the maximum. The engine therefore receives 1 to kDiffMaxWindow.
    if (window < 1)
        window = kDiffDefaultWindow;
    if (window > kDiffMaxWindow)
        window = kDiffMaxWindow;
    // A missing line_ending is read as AUTO, which lets the ending recorded for the file, or else
    // the one found in the text, carry over to the result.
    const std::string token =
        INT_Text_ResolveLineEnding(t.source, t.pack, HTP_WideToUtf8(args.WideText("line_ending", L"AUTO")));

    std::wstring error;
    const std::wstring patched = INT_Diff_ApplyUnifiedW(t.source, patch, token, strict, error, window);
    if (!error.empty())
        return FailW(kApplyUnified, "PATCH_APPLY_FAILED", error);
    const int32_t changed = patched != t.source ? 1 : 0;

    const ToolPayload payload;
    std::string buildCode, buildMessage;
    if (!BuildPayload(payload, kApplyUnified, t, patchKind, token, strict, changed, window, buildCode, buildMessage))
        return Fail(kApplyUnified, buildCode, buildMessage);
    // The source is written back only on request, such as an output_kind of "same". This differs
    // from ApplyDiff, which goes to the routing even when no output is named.
    if (!INT_Text_HasExplicitOutput(args)) {
        payload.SetText(L"message", L"Patch applied successfully.");
        payload.SetText(L"result_text", patched);
        return CompletedPayload(payload);
    }
    if (const int32_t failed = RouteThroughIo(kApplyUnified, doc, payload, t, patched, changed))
        return failed;
    payload.SetText(L"message", L"Patch applied successfully.");
    return CompletedPayload(payload);
}
