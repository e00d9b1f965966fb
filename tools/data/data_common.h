// Helpers shared by the DataTools handlers (folder-internal): the choice and loading of the one input source, output
// routing with "io.outcome", and the answer documents.
//
// Arguments are read through ToolArgs (tools/registry/tool_args.h); texts crossing JSON are UTF-8, tool texts are
// UTF-16. Stateless; every function runs on the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/plain_text.h"

namespace datatools {

using plain::Lower;
using plain::Trim;
using plain::Upper;

// Upper bound of one source or result text in UTF-16 code units. The JSON text of a request is already capped by
// the server; memory values and files are not, so a larger source is refused (INPUT_TOO_LARGE) instead of
// building results several times its size.
constexpr size_t kMaxDataTextChars = 16u * 1024u * 1024u;

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& text);
std::wstring ToLf(const std::wstring& text);  // CR LF and lone CR become LF
// "text", "memory" or "file" for a source kind; "unknown" for none or any other value.
std::string SourceKindWord(int32_t kind);
std::string Num(int64_t value);  // decimal, no leading blank

// True when the request names an output kind or target (not only overwrite or persistence flags). A tool whose
// default is to answer inline writes a source back only when this holds.
bool NamesOutput(int32_t doc);

// `base`, or the first of base_2, base_3, ... that equals none of `taken` (compared without regard to ASCII case
// when `ignoreCase`). Keeps the member names of one generated JSON object apart.
std::string UniqueName(const std::string& base, const std::vector<std::string>& taken, bool ignoreCase);

// One loaded input source.
struct Source {
    int32_t kind = 0;   // 1 text, 2 memory, 3 file
    std::wstring name;  // memory key or path as the client gave it
    std::wstring directText;
    std::wstring text;  // the loaded text
    std::string pack;   // OutcomePack of the source
    std::string raw;    // the file's bytes (file sources)
};
// MCP_IO_SelectSource with `textArg` (empty: "text"), then MCP_IO_ReadSourceTextW (automatic decoding, line
// endings kept unless `normalizeEol`). Texts above kMaxDataTextChars fail with INPUT_TOO_LARGE.
bool SelectAndRead(int32_t doc,
                   const std::string& textArg,
                   Source& src,
                   std::string& code,
                   std::wstring& message,
                   int32_t normalizeEol = 0);
// Loads a source whose kind and name the caller chose itself.
bool ReadSource(Source& src, std::string& code, std::wstring& message, int32_t normalizeEol = 0);
// Number of source groups (file, memory, direct text, legacy) that the request names.
int32_t CountSourceGroups(int32_t doc, const std::string& textArg);

// --- answers (new documents; 0 only when the JSON library refuses)
int32_t Respond(const std::string& status, const std::wstring& text);  // ClientResponse
// ClientResponse with "Error executing tool '<tool>' (Code: <code>): <message>".
int32_t FormattedError(const std::string& tool,
                       const std::string& code,
                       const std::wstring& message,
                       const std::string& status = "ERROR");
// The error payload {"error_code","error_message"} serialised into a ClientResponse with the status.
int32_t PayloadError(const std::string& code, const std::wstring& message, const std::string& status = "ERROR");

// MCP_IO_SaveResultToResultNode on the root of `response`: routes `output` (to the source's channel when no
// output argument names another) and attaches "io.outcome". On failure the response is left unchanged and code
// and message say why (never empty: OUTPUT_SAVE_FAILED "Failed to store output." when the layer gave none).
bool RouteOutput(int32_t doc,
                 int32_t response,
                 const Source& src,
                 const std::wstring& output,
                 const std::string& defaultEncoding,
                 const std::string& defaultLineEnding,
                 int32_t changedHint,
                 int32_t& outKind,
                 std::string& code,
                 std::wstring& message);
// Attaches an "io" object with "outcome" built from `srcPack` and `outPack` to the node (the root when < 1).
bool AttachOutcome(int32_t doc,
                   int32_t node,
                   const std::string& srcPack,
                   const std::string& outPack,
                   const std::wstring& resultText);
// AttachOutcome for an answer that routes nothing: output kind text, nothing written. A failure leaves the answer
// as it is.
void AttachInlineOutcome(int32_t doc,
                         int32_t node,
                         const std::string& srcPack,
                         const std::wstring& resultText = std::wstring());

}  // namespace datatools
